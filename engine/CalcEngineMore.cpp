// The more technical conditions on a switch day's targets: each target's
// closes and turnover amounts up to the day read from its series (only the
// window the conditions need) and judged by MoreConditions.h.
#include "engine/CalcEngine.h"
#include "engine/MoreConditions.h"

#include <algorithm>
#include <vector>

void CCalcEngine::ApplyMoreConditions(int32_t day, HoldList& targets, std::size_t first)
{
    const SMoreConditions& more = m_settings.more;
    // They belong to the technical row, which "仅价值选股" does not use.
    if (!engine::HasMoreConditions(more) || m_settings.condition.selectMethod == kSelectValueOnly)
        return;
    bool limitUps = false;
    for (int32_t i = 0; i < more.count; ++i)
        limitUps = limitUps || more.items[i].kind == kMoreLimitUps;
    const int32_t window = engine::MoreConditionsWindow(more);
    std::vector<float> close, amount;
    std::size_t kept = first;
    for (std::size_t i = first; i < targets.size(); ++i) {
        SHoldItem& target = targets[i];
        SSeriesSlot& slot = SlotOf(target.goods);
        bool onDay = false;
        const int32_t pos = slot.series ? PositionOf(slot, day, onDay) : -1;
        if (!onDay || pos < 0)
            continue;
        const int32_t from = std::max(pos - window + 1, 0);
        close.resize(static_cast<std::size_t>(pos - from + 1));
        amount.resize(close.size());
        for (int32_t p = from; p <= pos; ++p) {
            close[p - from] = slot.closes ? slot.closes[p] : slot.series->GetValue(p, host::kFieldClose);
            amount[p - from] = slot.series->GetValue(p, host::kFieldAmount);
        }
        engine::SBarsToDay bars;
        bars.close = close.data();
        bars.amount = amount.data();
        bars.count = static_cast<int32_t>(close.size());
        bars.st = limitUps && IsSTStock(target.goods, day);
        if (!engine::PassesMoreConditions(more, bars))
            continue;
        target.slot = static_cast<int32_t>(kept - first);
        targets[kept++] = target;
    }
    targets.resize(kept);
}
