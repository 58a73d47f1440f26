// The liquidity-need file of `fixincome optimise`: JSON in the units the
// liquidity page shows (万, days, percent).
//   {"maxRedeem": 10, "total": 100,
//    "needs": [{"amount": 30, "days": 100, "probability": 100}]}
// "needs" is required (it may be empty); "probability" defaults to 100,
// "maxRedeem" (the most redeemed early over all needs) to 0 and "total" to
// the products' own total. A bad file is refused with the field it concerns.
#pragma once

#include "fixincome/LadderOptimiser.h"

#include <optional>
#include <string>

namespace terminal::fixincome {

struct SNeedFile {
    ::fixincome::SLadderRequest request; // total 0 when the file leaves it out
    bool hasTotal = false;
};

struct SNeedFileResult {
    bool ok = false;
    std::string message; // UTF-8: "field "x": why", empty when ok
    SNeedFile need;
};

// Reads the JSON text (UTF-8).
SNeedFileResult ReadNeedText(const std::string& jsonText);
// Reads the file; a missing, unreadable or oversized file is refused.
SNeedFileResult ReadNeedFile(const std::string& path);

} // namespace terminal::fixincome
