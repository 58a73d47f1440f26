// The settings of the full-market benchmarks: three ranked value rows over
// the generated market's stored indicators, fixed 70 % equity in 20
// positions, every rebalancing rule; monthly method 1 and daily method 3.
// Shared so that every benchmark measures the same runs.
#pragma once

#include "common/Text.h"
#include "engine/CalcSettings.h"
#include "terminal/model/Market.h"

#include <cstdint>
#include <cstring>

namespace bench {

inline SValueIndicatorItem IndicatorRow(int32_t id, const char* name, uint8_t ascending,
                                        int32_t top)
{
    SValueIndicatorItem row{};
    row.indicatorId = id;
    std::strncpy(row.indicatorName, common::Utf8ToGbk(name).c_str(), sizeof row.indicatorName - 1);
    row.lowBound = -1.0e9f;
    row.highBound = 1.0e9f;
    row.ascending = ascending;
    row.topCount = top;
    return row;
}

inline SCalcSettings BaseSettings(int32_t begin)
{
    SCalcSettings s{};
    s.beginDate = begin;
    s.configure.totalCapital = 10000000.0;
    s.configure.configMode = kConfigFixed;
    s.configure.positionCount = 20;
    s.configure.fixedEquityPct = 70.0f;
    SCalcCondition& c = s.condition;
    c.valueIndicatorCount = 3;
    c.valueIndicators[0] = IndicatorRow(terminal::kFirstIndicatorId + 0, "净资产收益率", 0, 300);
    c.valueIndicators[1] = IndicatorRow(terminal::kFirstIndicatorId + 1, "资产负债率", 1, 100);
    c.valueIndicators[2] = IndicatorRow(terminal::kFirstIndicatorId + 2, "净利润率", 0, 20);
    c.equityFeeBp = 10;
    c.fixedIncomeRate = 0.03f;
    c.limitPriceRule = 1;
    c.rebalanceFlags = kRebalancePeriodic | kRebalanceTotal | kRebalanceSingle;
    c.rebalancePeriod = kPeriodMonthly;
    c.periodicMinDeviationPct = 5.0f;
    c.totalDeviationPct = 10.0f;
    c.stockDeviationPct = 30.0f;
    return s;
}

inline SCalcSettings MonthlySettings(int32_t begin)
{
    SCalcSettings s = BaseSettings(begin);
    s.condition.selectMethod = kSelectValueOnly;
    s.condition.switchPeriod = kPeriodMonthly;
    return s;
}

inline SCalcSettings DailySettings(int32_t begin)
{
    SCalcSettings s = BaseSettings(begin);
    s.condition.selectMethod = kSelectValueThenTech;
    s.condition.techFlags = kTechMa10AboveMa240 | kTechMa10AboveMa60;
    s.condition.switchPeriod = kPeriodDaily;
    return s;
}

} // namespace bench
