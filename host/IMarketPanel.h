// SMarketPanel: the market as a back-test's selection reads it on its days,
// one row per day across a list of goods: the bar each goods has that day
// (or none: not listed yet, suspended, delisted) and per requested field the
// value the series' own GetValue reads at that bar, with each goods' closes
// for the moving averages when the host keeps them in an array.
// IMarketPanelService is a host's optional way to make one from its own
// arrays; a host without it leaves the engine to make the same from the
// series' calls.
#pragma once

#include "host/IGoodsInfo.h"

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace host {

struct SMarketPanel {
    std::vector<int32_t> days; // the rows' dates, rising
    std::size_t goodsCount = 0;
    int32_t fieldCount = 0;
    // rows x goods, row after row: the bar dated the row's day, -1 none.
    std::unique_ptr<int32_t[]> bars;
    // fields x rows x goods: GetValue(bar, field) at the bar; 0 without one.
    std::unique_ptr<float[]> values;
    // Per goods, when the host has them in an array, its closes bar by bar
    // (barCounts of them) for moving averages; null: read the series.
    std::vector<const float*> barCloses;
    std::vector<int32_t> barCounts;

    // Sized for days x goods x fields; the cells are left for the maker to
    // write, every one of them (Clear: each without a bar).
    void Reset(std::vector<int32_t> rowDays, std::size_t goods, int32_t fields)
    {
        days = std::move(rowDays);
        goodsCount = goods;
        fieldCount = fields;
        bars.reset(new int32_t[Cells()]);
        values.reset(new float[Cells() * static_cast<std::size_t>(fields)]);
        barCloses.assign(goods, nullptr);
        barCounts.assign(goods, 0);
    }
    void Clear()
    {
        std::fill(bars.get(), bars.get() + Cells(), -1);
        std::fill(values.get(), values.get() + Cells() * static_cast<std::size_t>(fieldCount), 0.0f);
    }
    std::size_t Rows() const { return days.size(); }
    std::size_t Cells() const { return days.size() * goodsCount; }
    std::size_t Cell(std::size_t row, std::size_t goods) const { return row * goodsCount + goods; }
    const int32_t* BarsOf(std::size_t row) const { return bars.get() + row * goodsCount; }
    int32_t* MutableBarsOf(std::size_t row) { return bars.get() + row * goodsCount; }
    // Field k's values of a row.
    const float* ValuesOf(std::size_t row, int32_t k) const
    {
        return values.get() + (static_cast<std::size_t>(k) * days.size() + row) * goodsCount;
    }
    float* MutableValuesOf(std::size_t row, int32_t k)
    {
        return values.get() + (static_cast<std::size_t>(k) * days.size() + row) * goodsCount;
    }
    std::size_t Bytes() const
    {
        return Cells() * (4 + 4 * static_cast<std::size_t>(fieldCount)) +
               barCloses.size() * (sizeof(const float*) + 4);
    }
};

// What a panel is asked for: its rows' days (rising), its goods with their
// day series (null: no series) and the fields of its value columns.
struct SPanelRequest {
    const int32_t* days = nullptr;
    std::size_t dayCount = 0;
    IGoodsInfo* const* goods = nullptr;
    IKlineChain* const* series = nullptr;
    std::size_t goodsCount = 0;
    const int32_t* fields = nullptr;
    int32_t fieldCount = 0;
};

// No goods: what IMarketPanelService::Panel leaves in notRising when every
// series' dates rise.
inline constexpr std::size_t kEveryDateRises = static_cast<std::size_t>(-1);

class IMarketPanelService {
public:
    // The panel of the request, made once and kept for every later asker
    // while the market lasts. Null with notRising kEveryDateRises when a
    // series is not the host's own (the caller makes the panel from the
    // calls then); null with notRising the goods' place in the request when
    // that goods' series' dates do not rise.
    virtual std::shared_ptr<const SMarketPanel> Panel(const SPanelRequest& request,
                                                      std::size_t& notRising) = 0;

protected:
    ~IMarketPanelService() = default;
};

} // namespace host
