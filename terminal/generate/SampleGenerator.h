// CSampleGenerator: builds a deterministic sample market from a seed: the
// trading calendar, stocks with limit-bounded daily moves, suspensions,
// listings, delistings and ST periods, quarterly reports, the index
// "SHHQ000001" computed from its stocks, the fund "SHHQ510050", the board
// tree and the thirteen index boards with changing constituents.
#pragma once

#include "terminal/model/Market.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace terminal {

struct SGenerateOptions {
    int32_t stocks = 300;
    int32_t from = 20150105;
    int32_t to = 20251231;
    uint64_t seed = 1;
    // Corporate actions for about one stock in four (a cash dividend most
    // years, now and then a bonus or capitalisation issue), with the prices
    // falling to the ex-rights price on each ex-date. Off: the market is the
    // same as before the option existed.
    bool actions = false;
};

class CSampleGenerator {
public:
    static constexpr int32_t kMaxStocks = 8000;
    // Receives (stocks done, stocks in all) while prices are generated.
    using FProgress = std::function<void(int32_t, int32_t)>;

    // False with a reason when the options cannot make a market.
    static bool Check(const SGenerateOptions& options, std::string& error);
    // Null (with error) when Check fails. The same options always give the
    // same market.
    static std::unique_ptr<CMarket> Generate(const SGenerateOptions& options, std::string& error,
                                             const FProgress& progress = {});
};

} // namespace terminal
