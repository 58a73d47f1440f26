// The terminal's market panels.
#include "terminal/host/MarketPanelService.h"

#include "terminal/model/DayKline.h"

#include <algorithm>

namespace terminal {

namespace {

// One goods' cells on every row, walking its dates forward: a bar where the
// calendar's move predicts it is taken at once, and values are read again
// only where a report's bars end.
void EncodeGoods(const host::SPanelRequest& request, const CDayKline& kline, host::CPanelEncoder& encoder)
{
    const auto* dates = reinterpret_cast<const uint32_t*>(kline.Dates());
    const int32_t count = kline.Count();
    const int32_t n = request.fieldCount;
    float values[host::kPanelFields] = {};
    int32_t from = 0, until = 0, place = 0;
    int32_t next = 0; // no bar before it is on a later row
    int32_t last = -1; // the bar of the row before, -1 none
    for (std::size_t row = 0; row < request.dayCount; ++row) {
        const auto day = static_cast<uint32_t>(request.days[row]);
        int32_t j = -1;
        if (last >= 0) {
            const int32_t moved = request.places ? request.places[row] - request.places[row - 1] : 1;
            const int32_t predicted = last + moved;
            if (predicted >= next && predicted < count && dates[predicted] == day)
                j = predicted;
        }
        if (j < 0) {
            next = static_cast<int32_t>(std::lower_bound(dates + next, dates + count, day) - dates);
            if (next < count && dates[next] == day)
                j = next;
        }
        last = j;
        if (j < 0)
            continue;
        next = j + 1;
        if (n > 0 && !(from <= j && j < until)) {
            kline.RowValues(j, request.fields, n, values, from, until, place);
            encoder.Cells(row, j, values);
        } else if (encoder.Carries(row, j)) {
            encoder.Carry(row);
        } else {
            encoder.Cells(row, j, values);
        }
        // The rows after it on which the bar moves on with the calendar and
        // the values hold are carried as they stand.
        const std::size_t first = row;
        while (row + 1 < request.dayCount) {
            const int32_t moved = request.places ? request.places[row + 1] - request.places[row] : 1;
            const int32_t p = last + moved;
            if (p < next || p >= count || dates[p] != static_cast<uint32_t>(request.days[row + 1]) ||
                (n > 0 && !(from <= p && p < until)))
                break;
            last = p;
            ++row;
        }
        if (row != first) {
            encoder.Carry(row);
            next = last + 1;
        }
    }
}

} // namespace

std::shared_ptr<host::SMarketPanel> CMarketPanelService::Make(const host::SPanelRequest& request,
                                                              std::size_t& notRising)
{
    if (request.fieldCount < 0 || request.fieldCount > host::kPanelFields)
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
                 request.places ? std::vector<int32_t>(request.places, request.places + request.dayCount)
                                : std::vector<int32_t>(),
                 request.goodsCount, request.fieldCount);
    host::CPanelEncoder encoder(*panel);
    for (std::size_t g = 0; g < request.goodsCount; ++g) {
        encoder.StartGoods(static_cast<uint32_t>(g));
        if (!klines[g])
            continue;
        panel->barCloses[g] = klines[g]->Closes();
        panel->barAmounts[g] = klines[g]->Amounts();
        panel->barCounts[g] = klines[g]->Count();
        EncodeGoods(request, *klines[g], encoder);
    }
    encoder.Finish();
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
    if (request.places)
        key.places.assign(request.places, request.places + request.dayCount);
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
