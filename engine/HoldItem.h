// SHoldItem: one position of the simulated portfolio; also one entry of a
// target list (only goods and slot set).
#pragma once

#include "host/IGoodsInfo.h"

#include <cstdint>

// Values of SHoldItem::state.
inline constexpr uint8_t kHoldKept = 1;     // held over from the day before
inline constexpr uint8_t kHoldReplaced = 2; // bought today in place of a sold holding
inline constexpr uint8_t kHoldNew = 3;      // bought today into a free position

struct SHoldItem {
    host::IGoodsInfo* goods = nullptr;
    int32_t buyDate = 0;  // day of the last purchase, yyyymmdd
    float buyPrice = 0;   // close paid at that purchase
    int32_t shares = 0;
    int32_t slot = 0;     // target rank, or the position a holding occupies
    uint8_t state = 0;
    float price = 0;      // close of the day's valuation
    double value = 0;     // shares x price (single precision) of the last valuation
    uint8_t adjusted = 0; // 1 when the single-stock rebalancer changed it today
};
