// The terminal's market panels.
#include "terminal/host/MarketPanelService.h"

#include "terminal/model/DayKline.h"

#include <algorithm>

namespace terminal {

namespace {

// Goods filled side by side: a row's cells of a tile share cache lines.
constexpr std::size_t kTile = 16;

// Where one goods' walk along the days stands: its next bar, and the values
// read last with the bars they hold for.
struct SGoodsWalk {
    const CDayKline* kline = nullptr;
    const uint32_t* dates = nullptr;
    int32_t count = 0;
    int32_t next = 0;
    int32_t from = 0, until = 0, place = 0;
    float values[4] = {};
};

// The cells of goods [first, end) on every row, walking their dates
// forward; values are read again only where a report's bars end.
void FillTile(const host::SPanelRequest& request, std::size_t first, std::size_t end,
              const std::vector<const CDayKline*>& klines, host::SMarketPanel& panel)
{
    SGoodsWalk walks[kTile];
    for (std::size_t g = first; g < end; ++g) {
        SGoodsWalk& w = walks[g - first];
        if (!(w.kline = klines[g]))
            continue;
        w.dates = reinterpret_cast<const uint32_t*>(w.kline->Dates());
        w.count = w.kline->Count();
        w.next = static_cast<int32_t>(
            std::lower_bound(w.dates, w.dates + w.count, static_cast<uint32_t>(request.days[0])) -
            w.dates);
    }
    const int32_t n = request.fieldCount;
    for (std::size_t row = 0; row < request.dayCount; ++row) {
        const auto day = static_cast<uint32_t>(request.days[row]);
        int32_t* bars = panel.MutableBarsOf(row);
        float* values[4] = {};
        for (int32_t k = 0; k < n; ++k)
            values[k] = panel.MutableValuesOf(row, k);
        for (std::size_t g = first; g < end; ++g) {
            SGoodsWalk& w = walks[g - first];
            int32_t j = w.next;
            while (j < w.count && w.dates[j] < day)
                ++j;
            w.next = j;
            const bool onDay = w.kline && j < w.count && w.dates[j] == day;
            bars[g] = onDay ? j : -1;
            if (onDay && n > 0 && !(w.from <= j && j < w.until))
                w.kline->RowValues(j, request.fields, n, w.values, w.from, w.until, w.place);
            for (int32_t k = 0; k < n; ++k)
                values[k][g] = onDay ? w.values[k] : 0.0f;
        }
    }
}

} // namespace

std::shared_ptr<host::SMarketPanel> CMarketPanelService::Make(const host::SPanelRequest& request,
                                                              std::size_t& notRising)
{
    if (request.fieldCount < 0 || request.fieldCount > 4)
        return nullptr;
    std::vector<const CDayKline*> klines(request.goodsCount, nullptr);
    for (std::size_t g = 0; g < request.goodsCount; ++g) {
        if (!request.series[g])
            continue;
        // A caller's copy goes with its Release: nothing is kept for it.
        const auto* kline = dynamic_cast<const CDayKline*>(request.series[g]);
        if (!kline || kline->CallerOwned())
            return nullptr;
        if (!kline->Ascending()) {
            notRising = g;
            return nullptr;
        }
        klines[g] = kline;
    }
    auto panel = std::make_shared<host::SMarketPanel>();
    panel->Reset(std::vector<int32_t>(request.days, request.days + request.dayCount),
                 request.goodsCount, request.fieldCount);
    for (std::size_t g = 0; g < request.goodsCount; ++g) {
        if (klines[g]) {
            panel->barCloses[g] = klines[g]->Closes();
            panel->barCounts[g] = klines[g]->Count();
        }
    }
    if (request.dayCount == 0)
        return panel;
    for (std::size_t g = 0; g < request.goodsCount; g += kTile)
        FillTile(request, g, std::min(g + kTile, request.goodsCount), klines, *panel);
    return panel;
}

std::shared_ptr<const host::SMarketPanel> CMarketPanelService::Panel(
    const host::SPanelRequest& request, std::size_t& notRising)
{
    notRising = host::kEveryDateRises;
    // The iterator constructors: a braced list of two pointers would make a
    // list of the two addresses.
    SKey key;
    key.days.assign(request.days, request.days + request.dayCount);
    key.series.assign(request.series, request.series + request.goodsCount);
    key.fields.assign(request.fields, request.fields + std::max(request.fieldCount, 0));
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_panels.find(key);
        if (found != m_panels.end())
            return found->second;
    }
    // Made outside the lock: engines asking for the same at once each make
    // it rather than wait, and the first one kept serves later.
    std::shared_ptr<const host::SMarketPanel> panel = Make(request, notRising);
    if (panel)
        Keep(key, panel);
    return panel;
}

void CMarketPanelService::Keep(const SKey& key, std::shared_ptr<const host::SMarketPanel>& panel)
{
    const std::size_t bytes = panel->Bytes();
    if (bytes > m_keepBytes)
        return;
    std::lock_guard lock(m_mutex);
    const auto [at, made] = m_panels.emplace(key, panel);
    if (!made) {
        panel = at->second;
        return;
    }
    m_age.push_back(at);
    m_bytes += bytes;
    while (m_bytes > m_keepBytes && !m_age.empty()) {
        const auto oldest = m_age.front();
        m_age.pop_front();
        m_bytes -= oldest->second->Bytes();
        m_panels.erase(oldest);
    }
}

} // namespace terminal
