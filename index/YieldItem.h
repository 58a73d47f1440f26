// SYieldItem: one simulated day of the custom index, identical in memory and
// in the index file.
#pragma once

#include <cstddef>
#include <cstdint>

struct SYieldItem {
    int32_t nDate;      // trading day, yyyymmdd
    int32_t nReserved;  // always 0
    double dEquity;     // equity total of the day, yuan
    double dFixIncome;  // fixed-income amount of the day, yuan
    float fOpen;        // index value (all four price fields alike)
    float fHigh;
    float fLow;
    float fClose;
};
static_assert(sizeof(SYieldItem) == 40);
static_assert(offsetof(SYieldItem, nDate) == 0);
static_assert(offsetof(SYieldItem, nReserved) == 4);
static_assert(offsetof(SYieldItem, dEquity) == 8);
static_assert(offsetof(SYieldItem, dFixIncome) == 16);
static_assert(offsetof(SYieldItem, fOpen) == 24);
static_assert(offsetof(SYieldItem, fHigh) == 28);
static_assert(offsetof(SYieldItem, fLow) == 32);
static_assert(offsetof(SYieldItem, fClose) == 36);

// The index file below the host directory.
inline constexpr const char* kIndexFileRelPath = "Quantor\\External\\AtvIdx900001.dat";
