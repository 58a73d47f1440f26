// Switch periods and stock selection: which days start a new period, and the
// ranked target list of a switch day.
#include "common/CivilDate.h"
#include "engine/CalcEngine.h"

#include <algorithm>
#include <cstring>
#include <cstdint>

bool CCalcEngine::IsSamePeriod(int32_t beginDate, int32_t lastDate, int32_t day,
                               host::IKlineChain* calendar, uint8_t periodCode,
                               uint32_t n)
{
    if (lastDate == 0)
        return false;
    const int32_t lastYear = lastDate / 10000, lastMonth = (lastDate / 100) % 100;
    const int32_t dayYear = day / 10000, dayMonth = (day / 100) % 100;
    switch (periodCode) {
    case kPeriodDaily:
        return day == lastDate;
    case kPeriodWeekly: {
        // Weeks run Sunday to Saturday.
        const int32_t saturday = common::AddDays(lastDate, 6 - common::WeekdayOf(lastDate));
        return static_cast<uint32_t>(day) <= static_cast<uint32_t>(saturday);
    }
    case kPeriodMonthly:
        return dayYear == lastYear && dayMonth == lastMonth;
    case kPeriodQuarterly:
        // Months 1-3, 4-7, 8-11 and 12 form the periods.
        return dayYear == lastYear && dayMonth / 4 == lastMonth / 4;
    case kPeriodCustom: {
        if (n == 0 || !calendar)
            return false;
        const int64_t p0 = calendar->IndexOfDate(beginDate);
        const int64_t pl = calendar->IndexOfDate(lastDate);
        const int64_t pd = calendar->IndexOfDate(day);
        const auto blocks = static_cast<int64_t>(n);
        return (pd - p0) / blocks == (pl - p0) / blocks;
    }
    default:
        return false;
    }
}

namespace {

// The technical conditions: every chosen one must hold.
bool FailsTech(const SCalcTmpItem& item, uint8_t techFlags)
{
    if ((techFlags & kTechMa10AboveMa240) && item.ma240 >= item.ma10)
        return true;
    if ((techFlags & kTechMa10AboveMa60) && item.ma60 >= item.ma10)
        return true;
    return false;
}

bool Better(float x, float y, uint8_t ascending)
{
    return ascending == 1 ? x < y : x > y;
}

// Ranking by rows 0..k one after another, each stable: the later row first,
// an equal value then decided by the row before, and so on to the place.
// Every two candidates compare unequal.
struct SRowsBefore {
    const SCalcCondition& condition;
    int32_t k;
    bool operator()(const SSelectKey& a, const SSelectKey& b) const
    {
        for (int32_t j = k; j >= 0; --j) {
            const float x = a.values[j], y = b.values[j];
            if (x != y)
                return Better(x, y, condition.valueIndicators[j].ascending);
        }
        return a.order < b.order;
    }
};

// A row value as an integer that is larger the better the value ranks:
// equal values (0 and -0 too) give equal integers. Values are never NaN (a
// row's range turns NaN away).
uint32_t RankBits(float v, uint8_t ascending)
{
    v += 0.0f; // -0 becomes 0
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    u = (u & 0x80000000u) ? ~u : (u | 0x80000000u); // increasing with v
    return ascending == 1 ? ~u : u;
}

// Moves the keep best items of [0, size) by row 0 (value, then place) to
// the front, in their order: every item better than the keep-th best value,
// then as many of those equal to it as fit, first placed first. items are in
// place order; valueOf gives an item's row 0 value. The keep-th best value
// is found digit by digit of RankBits (most significant first, a count per
// digit): no comparisons to guess.
template <class Item, class ValueOf>
void CutByFirstRow(std::vector<Item>& items, std::size_t size, std::size_t keep,
                   uint8_t ascending, ValueOf valueOf, std::vector<uint32_t>& bits,
                   std::vector<uint32_t>& left)
{
    if (keep == 0)
        return;
    bits.resize(size);
    for (std::size_t i = 0; i < size; ++i)
        bits[i] = RankBits(valueOf(items[i]), ascending);
    left.assign(bits.begin(), bits.end());
    uint32_t bound = 0;
    std::size_t need = keep; // the rank sought among left, from the best
    constexpr struct {
        int shift, width;
    } kDigits[] = {{21, 11}, {10, 11}, {0, 10}};
    for (const auto digit : kDigits) {
        uint32_t count[1u << 11] = {};
        const uint32_t mask = (1u << digit.width) - 1;
        for (const uint32_t b : left)
            ++count[(b >> digit.shift) & mask];
        uint32_t chosen = mask;
        while (count[chosen] < need) {
            need -= count[chosen];
            --chosen;
        }
        bound |= chosen << digit.shift;
        std::size_t kept = 0;
        for (const uint32_t b : left)
            if (((b >> digit.shift) & mask) == chosen)
                left[kept++] = b;
        left.resize(kept);
    }
    std::size_t better = 0;
    for (std::size_t i = 0; i < size; ++i)
        better += bits[i] > bound ? 1 : 0;
    std::size_t ties = keep - better, out = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const uint32_t b = bits[i];
        if (b > bound || (b == bound && ties > 0 && ties--))
            items[out++] = items[i];
    }
}

// Ranks the keys (in place order, already cut by row 0) by each later row
// in turn, keeping a row's first topCount before the next row ranks them:
// what a stable sort and a cut per row give. A cut keeps the same keys
// whatever their order, and each row's ranking breaks its ties by the rows
// before, so only the last row's kept keys need sorting, by all the rows at
// once. Returns how many are kept, first in rank order.
std::size_t RankLaterRows(std::vector<SSelectKey>& keys, const SCalcCondition& condition,
                          int32_t rows)
{
    std::size_t size = keys.size();
    for (int32_t k = 1; k < rows; ++k) {
        const auto top = static_cast<std::size_t>(std::max(condition.valueIndicators[k].topCount, 0));
        const std::size_t keep = std::min(top, size);
        if (keep < size) {
            std::nth_element(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(keep),
                             keys.begin() + static_cast<std::ptrdiff_t>(size),
                             SRowsBefore{condition, k});
            size = keep;
        }
    }
    if (rows > 0)
        std::sort(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(size),
                  SRowsBefore{condition, rows - 1});
    return size;
}

// A ranked candidate that method 3 still tests: its goods, its bar and its
// closes for the averages.
struct SSurvivor {
    host::IGoodsInfo* goods;
    int32_t pos;
    host::IKlineChain* series;
    const float* closes; // bar by bar, or null: the series is read
    const float* amounts = nullptr; // the same for the turnover amounts
};

// adjust: the A-share mode's closes as of the day, or null.
bool FailsTechAt(const SSurvivor& s, uint8_t techFlags, engine::CPointInTimeCloses* adjust)
{
    SCalcTmpItem item{};
    int32_t at = s.pos;
    if (const float* window = adjust ? adjust->Window(s.goods, s.series, s.closes, s.pos, 240, at) : nullptr)
        CCalcEngine::CalcMAs(at, nullptr, window, item.ma10, item.ma60, item.ma240);
    else
        CCalcEngine::CalcMAs(s.pos, s.series, s.closes, item.ma10, item.ma60, item.ma240);
    return FailsTech(item, techFlags);
}

} // namespace

// The lists SelectStocks fills on every call, kept for the next one.
struct CCalcEngine::SSelectScratch {
    std::vector<uint32_t> passed; // the goods through the filter, in place order
    std::vector<SSelectKey> keys;
    std::vector<uint32_t> bits, left; // CutByFirstRow's
    std::vector<SSurvivor> survivors;
    std::vector<uint32_t> delist;
};

void CCalcEngine::SScratchDeleter::operator()(SSelectScratch* scratch) const
{
    delete scratch;
}

void CCalcEngine::SelectStocks(int32_t day, const SCalcCondition& condition,
                               const GoodsList& candidates, HoldList& out)
{
    if (candidates.empty())
        return;
    if (!m_pScratch)
        m_pScratch.reset(new SSelectScratch);
    const auto d = static_cast<uint32_t>(day);
    std::size_t row = 0;
    if (&candidates == &m_arrBoardGoods && m_boardDelist.size() == candidates.size()) {
        if (const host::SMarketPanel* panel = BoardRow(day, condition, row)) {
            SelectOverRow(day, condition, candidates, m_boardDelist.data(), *panel, row, out);
            return;
        }
        if (!m_panelError.empty())
            return;
    }
    // Any other list, or a day that is not a regular switch day: a panel of
    // that day alone.
    std::vector<uint32_t>& delist = m_pScratch->delist;
    delist.assign(candidates.size(), 0);
    for (std::size_t g = 0; g < candidates.size(); ++g)
        if (candidates[g])
            delist[g] = static_cast<uint32_t>(candidates[g]->GetDelistDate());
    const auto panel = MakePanel({day}, candidates, delist.data(), condition, d);
    if (panel)
        SelectOverRow(day, condition, candidates, delist.data(), *panel, 0, out);
}

void CCalcEngine::SelectOverRow(int32_t day, const SCalcCondition& condition,
                                const GoodsList& candidates, const uint32_t* delist,
                                const host::SMarketPanel& panel, std::size_t row, HoldList& out)
{
    SSelectScratch& work = *m_pScratch;
    const auto d = static_cast<uint32_t>(day);
    const int32_t rows = std::clamp(condition.valueIndicatorCount, 0, kMaxValueIndicators);
    const bool techFirst = condition.selectMethod == kSelectTechThenValue;
    const int32_t* bars = panel.BarsOf(row);
    const float* values[kMaxValueIndicators] = {};
    for (int32_t k = 0; k < rows; ++k)
        values[k] = panel.ValuesOf(row, k);

    // Filter: listed, a bar on the day, the technical conditions of method
    // 2, every row's range.
    std::vector<uint32_t>& passed = work.passed;
    passed.clear();
    for (std::size_t g = 0; g < candidates.size(); ++g) {
        if (!candidates[g] || delist[g] <= d || bars[g] < 0)
            continue;
        bool kept = true;
        for (int32_t k = 0; k < rows && kept; ++k) {
            const SValueIndicatorItem& item = condition.valueIndicators[k];
            const float v = values[k][g];
            kept = item.lowBound <= v && v <= item.highBound;
        }
        if (kept && techFirst)
            kept = !FailsTechAt({candidates[g], bars[g], GetKline(candidates[g]), panel.barCloses[g]},
                                condition.techFlags, PointInTime());
        if (kept)
            passed.push_back(static_cast<uint32_t>(g));
    }

    // Rank and cut row by row (the first row's cut over the goods' places
    // alone), then method 3's conditions on what is left.
    if (rows > 0) {
        const auto top = static_cast<std::size_t>(std::max(condition.valueIndicators[0].topCount, 0));
        if (top < passed.size()) {
            CutByFirstRow(passed, passed.size(), top, condition.valueIndicators[0].ascending,
                          [first = values[0]](uint32_t g) { return first[g]; }, work.bits, work.left);
            passed.resize(top);
        }
    }
    std::vector<SSelectKey>& keys = work.keys;
    keys.clear();
    for (const uint32_t g : passed) {
        SSelectKey key{};
        for (int32_t k = 0; k < rows; ++k)
            key.values[k] = values[k][g];
        key.order = g;
        key.pos = bars[g];
        keys.push_back(key);
    }
    const std::size_t kept = RankLaterRows(keys, condition, rows);
    std::vector<SSurvivor>& list = work.survivors;
    list.clear();
    for (std::size_t i = 0; i < kept; ++i) {
        const uint32_t g = keys[i].order;
        list.push_back({candidates[g], keys[i].pos, nullptr, panel.barCloses[g], panel.barAmounts[g]});
    }
    if (condition.selectMethod == kSelectValueThenTech) {
        for (std::size_t i = list.size(); i-- > 0;) {
            list[i].series = GetKline(list[i].goods);
            if (FailsTechAt(list[i], condition.techFlags, PointInTime()))
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    // The more technical conditions come last in the chain (MoreConditions.h).
    if (UsesMoreConditions()) {
        for (std::size_t i = list.size(); i-- > 0;) {
            const SSurvivor& s = list[i];
            if (!MeetsMoreConditions(s.goods, GetKline(s.goods), s.closes, s.amounts, s.pos, day))
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        SHoldItem target;
        target.goods = list[i].goods;
        target.slot = static_cast<int32_t>(i);
        out.push_back(target);
    }
}
