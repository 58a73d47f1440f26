// The benchmark split between equity and fixed income, and the interest the
// fixed-income part earns between trading days.
#include "common/CivilDate.h"
#include "engine/CalcEngine.h"

#include <cmath>

void CCalcEngine::CalcBenchmark(int32_t day)
{
    const SCalcConfigure& config = m_settings.configure;
    double equity = m_run.benchEquity;
    if (config.configMode == kConfigFixed) {
        equity = static_cast<double>(config.fixedEquityPct) * config.totalCapital / 100.0;
    } else if (config.configMode == kConfigVarying) {
        equity = 0;
        host::IGoodsInfo* index =
            m_host.goodsById ? m_host.goodsById->GetGoods(config.targetIndexId) : nullptr;
        host::IKlineChain* series = GetKline(index);
        if (series) {
            const int32_t p = series->IndexOfDate(day);
            const float m60 = CalcMA(p, series, 60);
            const float m120 = CalcMA(p, series, 120);
            const float m240 = CalcMA(p, series, 240);
            float pct;
            if (m120 >= m240)
                pct = config.upEquityPct;
            else if (m60 > m120)
                pct = config.midEquityPct;
            else
                pct = config.downEquityPct;
            equity = static_cast<double>(pct) * config.totalCapital / 100.0;
        }
    }
    m_run.benchEquity = equity;
    m_run.benchFixed = config.totalCapital - equity;
    if (m_run.lastSwitchDate == 0) {
        m_run.fixedIncome = m_run.benchFixed;
        m_run.budget = config.positionCount ? equity / config.positionCount : 0.0;
        if (AshareOn())
            AshareStartBudget(day, equity, config.positionCount);
    }
}

void CCalcEngine::AccrueFixedIncome(int32_t day, host::IKlineChain* calendar,
                                    double& fixedIncome)
{
    const float rate = m_settings.condition.fixedIncomeRate;
    if (!(rate > 0.0f) || !calendar)
        return;
    const int32_t p = calendar->IndexOfDate(day);
    if (p <= 0)
        return;
    const int32_t previous = calendar->GetDate(p - 1);
    const int64_t days = common::DaysFromCivil(day) - common::DaysFromCivil(previous);
    if (days <= 0)
        return;
    const float base = 1.0f + rate;
    const float years = static_cast<float>(days) / 365.0f;
    fixedIncome = fixedIncome + fixedIncome * (std::pow(static_cast<double>(base),
                                                        static_cast<double>(years)) - 1.0);
}
