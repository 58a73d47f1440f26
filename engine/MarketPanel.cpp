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
                 request.goodsCount, request.fieldCount);
    for (std::size_t g = 0; g < request.goodsCount; ++g) {
        host::IKlineChain* series = request.series[g];
        if (!series)
            continue;
        const int32_t count = series->GetCount();
        for (std::size_t row = 0; row < request.dayCount; ++row) {
            const int32_t day = request.days[row];
            const int32_t p = series->IndexOfDate(day);
            if (p < 0 || p >= count || series->GetDate(p) != day)
                continue;
            const std::size_t cell = panel->Cell(row, g);
            panel->bars[cell] = p;
            panel->closes[cell] = series->GetValue(p, host::kFieldClose);
            panel->prevCloses[cell] = p > 0 ? series->GetValue(p - 1, host::kFieldClose) : 0.0f;
            for (int32_t k = 0; k < request.fieldCount; ++k)
                panel->MutableValuesOf(row, k)[g] = series->GetValue(p, request.fields[k]);
        }
    }
    return panel;
}

namespace {

template <class T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

} // namespace

bool SamePanels(const host::SMarketPanel& a, const host::SMarketPanel& b)
{
    return a.days == b.days && a.goodsCount == b.goodsCount && a.fieldCount == b.fieldCount &&
           SameBytes(a.bars, b.bars) && SameBytes(a.closes, b.closes) &&
           SameBytes(a.prevCloses, b.prevCloses) && SameBytes(a.values, b.values);
}

} // namespace engine
