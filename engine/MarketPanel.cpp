// The market panel from the series' calls.
#include "engine/MarketPanel.h"

#include "common/Text.h"

#include <cstring>

namespace engine {

bool DatesRise(host::IKlineChain* series)
{
    if (!series)
        return true;
    const int32_t count = series->GetCount();
    uint32_t previous = 0;
    for (int32_t i = 0; i < count; ++i) {
        const auto date = static_cast<uint32_t>(series->GetDate(i));
        if (i > 0 && date <= previous)
            return false;
        previous = date;
    }
    return true;
}

std::string FallingDatesMessage(host::IGoodsInfo* goods)
{
    const char* code = goods ? goods->GetFullCode() : nullptr;
    const char* name = goods ? goods->GetName() : nullptr;
    std::string text = "日线日期不是逐日递增的，无法回测：";
    text += code ? common::GbkToUtf8(code) : std::string("?");
    if (name && *name)
        text += " " + common::GbkToUtf8(name);
    return text;
}

std::shared_ptr<host::SMarketPanel> PanelFromCalls(const host::SPanelRequest& request)
{
    auto panel = std::make_shared<host::SMarketPanel>();
    panel->Reset(std::vector<int32_t>(request.days, request.days + request.dayCount),
                 request.places ? std::vector<int32_t>(request.places, request.places + request.dayCount)
                                : std::vector<int32_t>(),
                 request.goodsCount, request.fieldCount);
    host::CPanelEncoder encoder(*panel);
    float values[host::kPanelFields] = {};
    for (std::size_t g = 0; g < request.goodsCount; ++g) {
        encoder.StartGoods(static_cast<uint32_t>(g));
        host::IKlineChain* series = request.series[g];
        if (!series)
            continue;
        const int32_t count = series->GetCount();
        for (std::size_t row = 0; row < request.dayCount; ++row) {
            const int32_t day = request.days[row];
            const int32_t p = series->IndexOfDate(day);
            if (p < 0 || p >= count || series->GetDate(p) != day)
                continue;
            for (int32_t k = 0; k < request.fieldCount; ++k)
                values[k] = series->GetValue(p, request.fields[k]);
            encoder.Cells(row, p, values);
        }
    }
    encoder.Finish();
    return panel;
}

bool SamePanels(const host::SMarketPanel& a, const host::SMarketPanel& b)
{
    if (a.days != b.days || a.places != b.places || a.goodsCount != b.goodsCount ||
        a.fieldCount != b.fieldCount || a.changes.size() != b.changes.size())
        return false;
    for (std::size_t r = 0; r < a.changes.size(); ++r) {
        const auto& x = a.changes[r];
        const auto& y = b.changes[r];
        if (x.size() != y.size() ||
            (!x.empty() && std::memcmp(x.data(), y.data(), x.size() * sizeof(host::SPanelChange)) != 0))
            return false;
    }
    return true;
}

} // namespace engine
