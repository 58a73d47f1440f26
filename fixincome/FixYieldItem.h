// SFixYieldItem: one fixed-income product of the liquidity ladder, identical
// in memory and in the products file.
#pragma once

#include <cstddef>
#include <cstdint>

struct SFixYieldItem {
    int32_t nDays;          // term in days; 1 for the next-day product
    uint8_t reserved1[4];
    double dFund;           // amount invested, 万
    float fYield;           // annual yield, fraction
    int32_t nEndDate;       // maturity yyyymmdd, 0 for none
    float fRedeemRate;      // annual rate paid on early redemption, fraction
    uint8_t reserved2[4];
    // Results of the last cost comparison; cleared whenever the file is read.
    double dRedeem;         // amount suggested for early redemption, 万
    double dEndIncome;      // income at maturity, yuan
    double dRedeemIncome;   // income on early redemption, yuan
    double dRedeemLoss;     // loss by early redemption, yuan
    uint8_t bRedeem;        // 1 when suggested for early redemption
    uint8_t reserved3[7];
};
static_assert(sizeof(SFixYieldItem) == 72);
static_assert(offsetof(SFixYieldItem, nDays) == 0);
static_assert(offsetof(SFixYieldItem, reserved1) == 4);
static_assert(offsetof(SFixYieldItem, dFund) == 8);
static_assert(offsetof(SFixYieldItem, fYield) == 16);
static_assert(offsetof(SFixYieldItem, nEndDate) == 20);
static_assert(offsetof(SFixYieldItem, fRedeemRate) == 24);
static_assert(offsetof(SFixYieldItem, reserved2) == 28);
static_assert(offsetof(SFixYieldItem, dRedeem) == 32);
static_assert(offsetof(SFixYieldItem, dEndIncome) == 40);
static_assert(offsetof(SFixYieldItem, dRedeemIncome) == 48);
static_assert(offsetof(SFixYieldItem, dRedeemLoss) == 56);
static_assert(offsetof(SFixYieldItem, bRedeem) == 64);
static_assert(offsetof(SFixYieldItem, reserved3) == 65);

// The page has one row per product; the file must carry exactly this many.
inline constexpr int kFixItemCount = 5;

// The products file below the host directory.
inline constexpr const char* kFixItemsFileRelPath = "Quantor\\External\\FixCalc.dat";
inline constexpr int32_t kFixItemsMagic = 0x013416CD;
