// SMarketPanel: the market as a back-test's selection reads it on its days,
// one row per day across a list of goods: the bar each goods has that day
// (or none: not listed yet, suspended, delisted) and per requested field the
// value the series' own GetValue reads at that bar, with each goods' closes
// (for the moving averages) and turnover amounts (for the conditions over
// windows of them) when the host keeps them in arrays.
//
// A row is kept as what changed since the row before: a goods' bar moves
// with the calendar while it trades day after day and its report values
// hold for months, so most rows change a few goods. CPanelRow reads the
// rows one after another into one running row; CPanelEncoder is how a maker
// writes them, so that every maker lays out the same bytes.
// IMarketPanelService is a host's optional way to make one from its own
// arrays; a host without it leaves the engine to make the same from the
// series' calls.
#pragma once

#include "host/IGoodsInfo.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace host {

// The most fields a panel holds values of.
inline constexpr int32_t kPanelFields = 4;

// One goods' cells from a row on: its bar (-1 none) and its values there (0
// without a bar, and beyond the panel's fields).
struct SPanelChange {
    uint32_t goods;
    int32_t bar;
    float values[kPanelFields];
};
static_assert(sizeof(SPanelChange) == 24 && offsetof(SPanelChange, values) == 8);

struct SMarketPanel {
    std::vector<int32_t> days;   // the rows' dates, rising
    std::vector<int32_t> places; // the rows' places in the asker's calendar, rising
    std::size_t goodsCount = 0;
    int32_t fieldCount = 0;
    // Per row its changes, by goods. A goods without a change keeps the row
    // before's cells, its bar moved as far as the calendar moved (places[r] -
    // places[r - 1]); before the first row every goods is without a bar.
    std::vector<std::vector<SPanelChange>> changes;
    // Per goods, when the host has them in an array, its closes bar by bar
    // (barCounts of them) for moving averages; null: read the series.
    std::vector<const float*> barCloses;
    // The same for the turnover amounts (成交额); null: read the series.
    std::vector<const float*> barAmounts;
    std::vector<int32_t> barCounts;

    // Sized for rows on days (at places; empty: 0, 1, 2, ...) over goods with
    // fields; the changes are left for the maker (CPanelEncoder).
    void Reset(std::vector<int32_t> rowDays, std::vector<int32_t> rowPlaces, std::size_t goods,
               int32_t fields)
    {
        days = std::move(rowDays);
        places = std::move(rowPlaces);
        if (places.empty())
            for (std::size_t r = 0; r < days.size(); ++r)
                places.push_back(static_cast<int32_t>(r));
        assert(places.size() == days.size() && fields >= 0 && fields <= kPanelFields);
        assert(std::is_sorted(days.begin(), days.end()) && std::is_sorted(places.begin(), places.end()));
        goodsCount = goods;
        fieldCount = fields;
        changes.assign(days.size(), {});
        barCloses.assign(goods, nullptr);
        barAmounts.assign(goods, nullptr);
        barCounts.assign(goods, 0);
    }
    std::size_t Rows() const { return days.size(); }
    std::size_t ChangeCount() const
    {
        std::size_t n = 0;
        for (const auto& row : changes)
            n += row.size();
        return n;
    }
    std::size_t Bytes() const
    {
        return ChangeCount() * sizeof(SPanelChange) +
               days.size() * (2 * sizeof(int32_t) + sizeof(std::vector<SPanelChange>)) +
               barCloses.size() * (2 * sizeof(const float*) + 4);
    }
};

// Writes a panel's changes goods after goods: for each goods (in order) its
// cells on the rows it has a bar, in row order (a row left out has none),
// then Finish.
class CPanelEncoder {
public:
    explicit CPanelEncoder(SMarketPanel& panel) : m_panel(panel) {}

    void StartGoods(uint32_t goods)
    {
        assert(goods < m_panel.goodsCount);
        CloseGoods();
        m_goods = goods;
        m_present = false;
        m_lastRow = 0;
    }
    // The goods' bar (>= 0) on row (rows rising) and its values there.
    void Cells(std::size_t row, int32_t bar, const float* values)
    {
        assert(row < m_panel.Rows() && bar >= 0 && values != nullptr);
        assert(!m_present || row > m_lastRow); // rows rising within a goods
        const int32_t offset = bar - m_panel.places[row];
        const bool carried = m_present && m_lastRow + 1 == row && offset == m_offset &&
                             std::memcmp(values, m_values, sizeof(float) * Fields()) == 0;
        if (!carried) {
            if (m_present && m_lastRow + 1 < row)
                Emit(m_lastRow + 1, -1, nullptr); // gone on the rows between
            Emit(row, bar, values);
        }
        m_present = true;
        m_lastRow = row;
        m_offset = offset;
        std::memcpy(m_values, values, sizeof(float) * Fields());
    }
    // Whether the goods' next cells on row are the ones carried there from
    // the row before, at bar: Cells may then be left out.
    bool Carries(std::size_t row, int32_t bar) const
    {
        return m_present && m_lastRow + 1 == row && bar - m_panel.places[row] == m_offset;
    }
    // Cells(row, ...) when Carries(row, bar) holds and the values are the
    // ones carried; also for a run of such rows at once, up to row.
    void Carry(std::size_t row)
    {
        assert(m_present && row > m_lastRow && row < m_panel.Rows());
        m_lastRow = row;
    }

    void Finish()
    {
        CloseGoods();
        for (auto& row : m_panel.changes)
            row.shrink_to_fit();
    }

private:
    std::size_t Fields() const { return static_cast<std::size_t>(m_panel.fieldCount); }
    void CloseGoods()
    {
        // Gone after its last bar, unless that was on the last row.
        if (m_present && m_lastRow + 1 < m_panel.Rows())
            Emit(m_lastRow + 1, -1, nullptr);
        m_present = false;
    }
    void Emit(std::size_t row, int32_t bar, const float* values)
    {
        SPanelChange change{m_goods, bar, {}};
        if (values)
            std::memcpy(change.values, values, sizeof(float) * Fields());
        m_panel.changes[row].push_back(change);
    }

    SMarketPanel& m_panel;
    uint32_t m_goods = 0;
    bool m_present = false;
    std::size_t m_lastRow = 0;
    int32_t m_offset = 0;
    float m_values[kPanelFields] = {};
};

// One running row of a panel: Seek applies the rows' changes up to the row
// asked for (from the first row again when asked for an earlier one).
class CPanelRow {
public:
    void Seek(const std::shared_ptr<const SMarketPanel>& panel, std::size_t row)
    {
        if (panel != m_panel || row + 1 < m_next) {
            m_panel = panel;
            m_next = 0;
            m_offsets.assign(panel->goodsCount, kNone);
            m_values.assign(panel->goodsCount * kPanelFields, 0.0f);
        }
        const SMarketPanel& p = *m_panel;
        assert(row < p.Rows());
        for (; m_next <= row; ++m_next) {
            const int32_t place = p.places[m_next];
            for (const SPanelChange& c : p.changes[m_next]) {
                assert(c.goods < p.goodsCount);
                m_offsets[c.goods] = c.bar < 0 ? kNone : c.bar - place;
                for (int32_t k = 0; k < kPanelFields; ++k)
                    m_values[static_cast<std::size_t>(k) * p.goodsCount + c.goods] = c.values[k];
            }
        }
        m_place = p.places[row];
    }
    // Lets the panel go.
    void Release()
    {
        m_panel.reset();
        m_next = 0;
    }
    // The sought row's cells.
    bool HasBar(std::size_t goods) const { return m_offsets[goods] != kNone; }
    int32_t Bar(std::size_t goods) const { return HasBar(goods) ? m_offsets[goods] + m_place : -1; }
    // Field k's values across the goods.
    const float* Values(int32_t k) const
    {
        return m_values.data() + static_cast<std::size_t>(k) * m_panel->goodsCount;
    }

private:
    static constexpr int32_t kNone = std::numeric_limits<int32_t>::min();
    std::shared_ptr<const SMarketPanel> m_panel;
    std::size_t m_next = 0; // the row to apply next
    int32_t m_place = 0;
    std::vector<int32_t> m_offsets; // bar minus place; kNone without a bar
    std::vector<float> m_values;    // fields x goods
};

// What a panel is asked for: its rows' days (rising) and their places in
// the asker's calendar (rising; null: 0, 1, 2, ...), its goods with their
// day series (null: no series) and the fields of its value columns.
struct SPanelRequest {
    const int32_t* days = nullptr;
    const int32_t* places = nullptr;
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
