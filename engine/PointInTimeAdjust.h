// Closes adjusted as of a day for the selection's moving averages and the
// more technical conditions in the A-share mode. On day D a reader sees the
// closes of a window up to D in D's terms: every close before an ex-date
// that falls inside the window (on or before D) is scaled by the ratio of
// that ex-date's reference price to the close before it, so an average never
// straddles the ex-rights gap. Only actions up to D are known on D: the
// scaling of a bar depends on the ex-dates between it and D, never on a
// later one (no look-ahead). The same ratios as the chart's 前复权, taken
// as of each day.
#pragma once

#include "host/ICorporateActions.h"
#include "host/IGoodsInfo.h"

#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>
#include <vector>

namespace engine {

// Where a stock's prices step: the first bar on or after an ex-date, and
// the factor the closes before it take for a reader on that bar or later
// (reference price / the close before; several ex-dates between the same
// two bars multiply).
struct SPriceStep {
    int32_t bar = 0;
    double scale = 1;
};

// The steps of a series (dates rising) from the stock's actions. An action
// with no bar before it or none on or after it, or whose prices are not
// positive, makes no step.
std::vector<SPriceStep> PriceSteps(host::IKlineChain* series,
                                   std::span<const host::SCorporateActionItem> actions);

// close[0..pos-from] are the closes of bars from..pos; each is scaled in
// place by the steps after its bar up to and including pos. False (nothing
// touched) when no step falls in (from, pos].
bool AdjustAsOf(float* close, int32_t from, int32_t pos, std::span<const SPriceStep> steps);

// The run's view of every goods' adjusted closes: the steps made once per
// goods, a window of closes adjusted on demand.
class CPointInTimeCloses {
public:
    using ActionsOf = std::function<std::span<const host::SCorporateActionItem>(host::IGoodsInfo*)>;

    void Reset(ActionsOf actionsOf);

    // The closes of the window bars (at most) up to pos adjusted as of pos,
    // the first at the returned pointer and bar pos at relPos; null when no
    // ex-date falls inside the window (read the closes as they are).
    // closes: the goods' closes bar by bar, or null to read the series. The
    // window stays valid until the next call.
    const float* Window(host::IGoodsInfo* goods, host::IKlineChain* series, const float* closes,
                        int32_t pos, int32_t window, int32_t& relPos);
    // Adjusts close[0..pos-from] (bars from..pos) in place; false when
    // nothing was to adjust.
    bool Adjust(host::IGoodsInfo* goods, host::IKlineChain* series, int32_t from, int32_t pos,
                float* close);

private:
    const std::vector<SPriceStep>& StepsOf(host::IGoodsInfo* goods, host::IKlineChain* series);

    ActionsOf m_actionsOf;
    std::unordered_map<host::IGoodsInfo*, std::vector<SPriceStep>> m_steps;
    std::vector<float> m_window;
};

} // namespace engine
