// Settings records for engine tests: a plain fixed-benchmark run with one
// value row, which each test then changes where it matters.
#pragma once

#include "engine/CalcSettings.h"

#include <cstring>

namespace fake {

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

} // namespace fake
