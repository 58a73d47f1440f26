// The more technical conditions on a switch day's ranked stocks: each
// stock's closes and turnover amounts up to its bar (the panel's arrays, or
// its series), only the window the conditions need, judged by
// MoreConditions.h.
#include "engine/CalcEngine.h"
#include "engine/MoreConditions.h"

#include <algorithm>
#include <vector>

bool CCalcEngine::UsesMoreConditions() const
{
    // They belong to the technical row, which "仅价值选股" does not use.
    return engine::HasMoreConditions(m_settings.more) &&
           m_settings.condition.selectMethod != kSelectValueOnly;
}

bool CCalcEngine::MeetsMoreConditions(host::IGoodsInfo* goods, host::IKlineChain* series,
                                      const float* closes, const float* amounts, int32_t pos,
                                      int32_t day)
{
    const SMoreConditions& more = m_settings.more;
    if (!series || pos < 0)
        return false;
    bool limitUps = false;
    for (int32_t i = 0; i < more.count; ++i)
        limitUps = limitUps || more.items[i].kind == kMoreLimitUps;
    const int32_t from = std::max(pos - engine::MoreConditionsWindow(more) + 1, 0);
    std::vector<float> close(static_cast<std::size_t>(pos - from + 1));
    std::vector<float> amount(close.size());
    for (int32_t p = from; p <= pos; ++p) {
        close[p - from] = closes ? closes[p] : series->GetValue(p, host::kFieldClose);
        amount[p - from] = amounts ? amounts[p] : series->GetValue(p, host::kFieldAmount);
    }
    if (engine::CPointInTimeCloses* adjust = PointInTime())
        adjust->Adjust(goods, series, from, pos, close.data());
    engine::SBarsToDay bars;
    bars.close = close.data();
    bars.amount = amount.data();
    bars.count = static_cast<int32_t>(close.size());
    bars.st = limitUps && IsSTStock(goods, day);
    return engine::PassesMoreConditions(more, bars);
}
