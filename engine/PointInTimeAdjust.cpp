// Closes adjusted as of a day.
#include "engine/PointInTimeAdjust.h"

#include "engine/HoldingActions.h"

#include <algorithm>

namespace engine {

std::vector<SPriceStep> PriceSteps(host::IKlineChain* series,
                                   std::span<const host::SCorporateActionItem> actions)
{
    std::vector<SPriceStep> steps;
    if (!series)
        return steps;
    const int32_t count = series->GetCount();
    for (const host::SCorporateActionItem& a : actions) {
        int32_t bar = series->IndexOfDate(a.exDate);
        if (bar < 0 || series->GetDate(bar) != a.exDate)
            ++bar; // the first bar after it
        if (bar <= 0 || bar >= count)
            continue;
        // A second ex-date before the same bar starts from the first's price.
        const bool same = !steps.empty() && steps.back().bar == bar;
        const double close = series->GetValue(bar - 1, host::kFieldClose);
        const double before = same ? close * steps.back().scale : close;
        const double reference = ExRightsReferencePrice(a, before);
        if (!(before > 0) || !(reference > 0))
            continue;
        if (same)
            steps.back().scale *= reference / before;
        else
            steps.push_back({bar, reference / before});
    }
    return steps;
}

bool AdjustAsOf(float* close, int32_t from, int32_t pos, std::span<const SPriceStep> steps)
{
    // The steps in (from, pos], latest first: each scales every bar before it.
    auto first = std::upper_bound(steps.begin(), steps.end(), from,
                                  [](int32_t bar, const SPriceStep& s) { return bar < s.bar; });
    auto end = std::upper_bound(steps.begin(), steps.end(), pos,
                                [](int32_t bar, const SPriceStep& s) { return bar < s.bar; });
    if (first == end)
        return false;
    double factor = 1;
    auto step = end;
    for (int32_t bar = pos; bar >= from; --bar) {
        while (step != first && std::prev(step)->bar > bar)
            factor *= (--step)->scale;
        close[bar - from] = static_cast<float>(double(close[bar - from]) * factor);
    }
    return true;
}

void CPointInTimeCloses::Reset(ActionsOf actionsOf)
{
    m_actionsOf = std::move(actionsOf);
    m_steps.clear();
}

const std::vector<SPriceStep>& CPointInTimeCloses::StepsOf(host::IGoodsInfo* goods,
                                                          host::IKlineChain* series)
{
    auto found = m_steps.find(goods);
    if (found == m_steps.end()) {
        std::vector<SPriceStep> steps;
        if (m_actionsOf)
            steps = PriceSteps(series, m_actionsOf(goods));
        found = m_steps.emplace(goods, std::move(steps)).first;
    }
    return found->second;
}

bool CPointInTimeCloses::Adjust(host::IGoodsInfo* goods, host::IKlineChain* series, int32_t from,
                                int32_t pos, float* close)
{
    if (!goods || !series || pos < from)
        return false;
    return AdjustAsOf(close, from, pos, StepsOf(goods, series));
}

const float* CPointInTimeCloses::Window(host::IGoodsInfo* goods, host::IKlineChain* series,
                                        const float* closes, int32_t pos, int32_t window,
                                        int32_t& relPos)
{
    if (!goods || !series || pos < 0 || window <= 0)
        return nullptr;
    const std::vector<SPriceStep>& steps = StepsOf(goods, series);
    const int32_t from = std::max(pos - window + 1, 0);
    // Most windows hold no ex-date: looked at before any close is copied.
    auto after = std::upper_bound(steps.begin(), steps.end(), from,
                                  [](int32_t bar, const SPriceStep& s) { return bar < s.bar; });
    if (after == steps.end() || after->bar > pos)
        return nullptr;
    m_window.resize(static_cast<std::size_t>(pos - from + 1));
    for (int32_t bar = from; bar <= pos; ++bar)
        m_window[bar - from] = closes ? closes[bar] : series->GetValue(bar, host::kFieldClose);
    AdjustAsOf(m_window.data(), from, pos, steps);
    relPos = pos - from;
    return m_window.data();
}

} // namespace engine
