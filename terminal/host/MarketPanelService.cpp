// The terminal's market panels.
#include "terminal/host/MarketPanelService.h"

#include "terminal/model/DayKline.h"

#include <algorithm>

namespace terminal {

namespace {

// One goods' column of the panel: its bars on the days, walking its dates
// forward, and its values read again only where a report's ends.
void FillGoods(const host::SPanelRequest& request, std::size_t g, const CDayKline& kline,
               host::SMarketPanel& panel)
{
    const int32_t* dates = kline.Dates();
    const float* closes = kline.Closes();
    const int32_t count = kline.Count();
    panel.barCloses[g] = closes;
    panel.barCounts[g] = count;
    const auto* begin = reinterpret_cast<const uint32_t*>(dates);
    const int32_t n = request.fieldCount;
    int32_t j = static_cast<int32_t>(
        std::lower_bound(begin, begin + count, static_cast<uint32_t>(request.days[0])) - begin);
    float values[4] = {};
    int32_t from = 0, until = 0, place = 0;
    for (std::size_t row = 0; row < request.dayCount; ++row) {
        const auto day = static_cast<uint32_t>(request.days[row]);
        while (j < count && begin[j] < day)
            ++j;
        if (j >= count)
            break;
        if (begin[j] != day)
            continue;
        const std::size_t cell = panel.Cell(row, g);
        panel.bars[cell] = j;
        panel.closes[cell] = closes[j];
        panel.prevCloses[cell] = j > 0 ? closes[j - 1] : 0.0f;
        if (n > 0 && !(from <= j && j < until))
            kline.RowValues(j, request.fields, n, values, from, until, place);
        for (int32_t k = 0; k < n; ++k)
            panel.MutableValuesOf(row, k)[g] = values[k];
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
    if (request.dayCount == 0)
        return panel;
    for (std::size_t g = 0; g < request.goodsCount; ++g)
        if (klines[g])
            FillGoods(request, g, *klines[g], *panel);
    return panel;
}

std::shared_ptr<const host::SMarketPanel> CMarketPanelService::Panel(
    const host::SPanelRequest& request, std::size_t& notRising)
{
    notRising = host::kEveryDateRises;
    SKey key{{request.days, request.days + request.dayCount},
             {request.series, request.series + request.goodsCount},
             {request.fields, request.fields + std::max(request.fieldCount, 0)}};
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
