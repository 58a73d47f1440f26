// Builders for engine tests: a settings record for a plain fixed-benchmark
// run with one value row, which each test then changes where it matters, and
// the holdings and target entries the trading and rebalancing tests start from.
#pragma once

#include "engine/CalcSettings.h"
#include "engine/HoldItem.h"

#include <cstring>

namespace builders {

// The indicator id tests rank by: the first one the host serves from reports.
inline constexpr int32_t kValueField = 100;

inline SCalcSettings BasicSettings(int32_t beginDate, uint32_t positions)
{
    SCalcSettings s{};
    s.beginDate = beginDate;
    s.configure.totalCapital = 1000000.0;
    s.configure.configMode = kConfigFixed;
    s.configure.positionCount = positions;
    s.configure.fixedEquityPct = 100.0f;
    SCalcCondition& c = s.condition;
    c.selectMethod = kSelectValueOnly;
    c.valueIndicatorCount = 1;
    c.valueIndicators[0].indicatorId = kValueField;
    std::strcpy(c.valueIndicators[0].indicatorName, "value");
    c.valueIndicators[0].lowBound = -1e9f;
    c.valueIndicators[0].highBound = 1e9f;
    c.valueIndicators[0].ascending = 0;
    c.valueIndicators[0].topCount = static_cast<int32_t>(positions);
    c.switchPeriod = kPeriodMonthly;
    c.equityFeeBp = 10;
    c.rebalanceFlags = kRebalanceSingle;
    c.rebalancePeriod = kPeriodMonthly;
    c.stockDeviationPct = 50.0f;
    c.totalDeviationPct = 50.0f;
    return s;
}

// A holding kept from the day before.
inline SHoldItem Holding(host::IGoodsInfo* goods, int32_t slot, int32_t shares)
{
    SHoldItem h;
    h.goods = goods;
    h.slot = slot;
    h.shares = shares;
    h.state = kHoldKept;
    return h;
}

// An entry of a target list: only its goods and rank.
inline SHoldItem Target(host::IGoodsInfo* goods, int32_t slot)
{
    SHoldItem t;
    t.goods = goods;
    t.slot = slot;
    return t;
}

} // namespace builders
