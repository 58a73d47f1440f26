// Switch periods and stock selection: which days start a new period, and the
// ranked target list of a switch day.
#include "common/CivilDate.h"
#include "engine/CalcEngine.h"
#include "engine/SelectWorkers.h"

#include <algorithm>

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

void FillMA(SCalcTmpItem& item, host::IKlineChain* series, int32_t pos)
{
    CCalcEngine::CalcMAs(pos, series, item.ma10, item.ma60, item.ma240);
}

struct SCandidate {
    SCalcTmpItem item;
    host::IKlineChain* series;
    int32_t pos;
};

// A candidate's value on the row being ranked and its place in the list
// before that ranking.
struct SRankKey {
    float value;
    uint32_t order;
};

// Ranks the list by row k and keeps its first topCount items. Equal values
// keep their previous order; with the place as the last key every two
// candidates compare unequal, so the kept part and its order are exactly
// what a stable sort and a cut give, whichever sorting method finds them.
void RankAndCut(std::vector<SCandidate>& list, std::vector<SRankKey>& keys,
                std::vector<SCandidate>& scratch, int32_t k, bool ascending, int32_t topCount)
{
    keys.resize(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        keys[i] = {list[i].item.values[k], static_cast<uint32_t>(i)};
    auto before = [ascending](const SRankKey& a, const SRankKey& b) {
        if (a.value != b.value)
            return ascending ? a.value < b.value : a.value > b.value;
        return a.order < b.order;
    };
    const auto keep = std::min(static_cast<std::size_t>(std::max(topCount, 0)), keys.size());
    const auto cut = keys.begin() + static_cast<std::ptrdiff_t>(keep);
    if (keep < keys.size())
        std::nth_element(keys.begin(), cut, keys.end(), before);
    std::sort(keys.begin(), cut, before);
    scratch.clear();
    for (std::size_t i = 0; i < keep; ++i)
        scratch.push_back(list[keys[i].order]);
    list.swap(scratch);
}

} // namespace

void CCalcEngine::SetSelectHelpers(unsigned helpers)
{
    m_bWorkersTried = true;
    m_nParallelFrom = 1;
    m_pWorkers = helpers ? std::make_unique<CSelectWorkers>(helpers) : nullptr;
}

void CCalcEngine::SelectStocks(int32_t day, const SCalcCondition& condition,
                               const GoodsList& candidates, HoldList& out)
{
    const int32_t rows = std::clamp(condition.valueIndicatorCount, 0, kMaxValueIndicators);
    const uint8_t method = condition.selectMethod;
    const auto d = static_cast<uint32_t>(day);
    // The board's own list keeps its series, positions and delisting dates
    // at hand across days, side by side in the order they are read.
    const bool boardList = &candidates == &m_arrBoardGoods &&
                           m_boardEntries.size() == m_arrBoardGoods.size();

    // The cache is only filled here, on this thread; a goods met for the
    // first time is looked up only when it is still listed.
    struct SProbe {
        host::IGoodsInfo* goods;
        SSeriesSlot* slot; // null: passed over
    };
    std::vector<SProbe> probes(candidates.size(), SProbe{nullptr, nullptr});
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        host::IGoodsInfo* goods = candidates[index];
        if (!goods)
            continue;
        if (boardList) {
            SBoardEntry& entry = m_boardEntries[index];
            if (!entry.known) {
                const int32_t delistDate = goods->GetDelistDate();
                if (static_cast<uint32_t>(delistDate) <= d)
                    continue;
                SSeriesSlot& cached = SlotOf(goods);
                entry.slot = cached;
                entry.delistDate = delistDate;
                entry.known = true;
            }
            if (static_cast<uint32_t>(entry.delistDate) <= d || !entry.slot.series)
                continue;
            probes[index] = {goods, &entry.slot};
            continue;
        }
        if (static_cast<uint32_t>(goods->GetDelistDate()) <= d)
            continue;
        probes[index] = {goods, &SlotOf(goods)};
    }

    // Each probe's listing, bar, averages and values; a range of probes
    // writes only its own entries, so the outcome is the same however it is
    // shared out.
    std::vector<SCandidate> found(probes.size());
    std::vector<uint8_t> kept(probes.size(), 0);
    std::vector<int32_t> hints(probes.size(), -1);
    auto evaluate = [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            if (!probes[i].slot || !probes[i].slot->series)
                continue;
            SSeriesSlot slot = *probes[i].slot;
            bool onDay = false;
            const int32_t pos = PositionOf(slot, day, onDay);
            hints[i] = slot.hint;
            if (!onDay)
                continue;
            // Filled in place: the entry is the candidate's own.
            SCandidate& cand = found[i];
            cand.item.goods = probes[i].goods;
            cand.series = slot.series;
            cand.pos = pos;
            // The averages only decide here for method 2; method 3 needs them
            // for the survivors of the ranking only and fills them there.
            if (method == kSelectTechThenValue) {
                FillMA(cand.item, slot.series, pos);
                if (FailsTech(cand.item, condition.techFlags))
                    continue;
            }
            bool inRange = true;
            for (int32_t k = 0; k < rows && inRange; ++k) {
                const SValueIndicatorItem& row = condition.valueIndicators[k];
                const float v = slot.series->GetValue(pos, row.indicatorId);
                if (!(row.lowBound <= v && v <= row.highBound))
                    inRange = false;
                else
                    cand.item.values[k] = v;
            }
            kept[i] = inRange ? 1 : 0;
        }
    };
    if (probes.size() >= m_nParallelFrom && !m_bWorkersTried) {
        m_bWorkersTried = true;
        if (const unsigned helpers = CSelectWorkers::DefaultHelpers())
            m_pWorkers = std::make_unique<CSelectWorkers>(helpers);
    }
    if (m_pWorkers && probes.size() >= m_nParallelFrom)
        m_pWorkers->Run(probes.size(), evaluate);
    else
        evaluate(0, probes.size());

    std::vector<SCandidate> list;
    list.reserve(probes.size());
    for (std::size_t i = 0; i < probes.size(); ++i) {
        if (hints[i] >= 0)
            probes[i].slot->hint = hints[i];
        if (kept[i])
            list.push_back(found[i]);
    }

    std::vector<SRankKey> keys;
    std::vector<SCandidate> scratch;
    for (int32_t k = 0; k < rows; ++k) {
        const SValueIndicatorItem& row = condition.valueIndicators[k];
        RankAndCut(list, keys, scratch, k, row.ascending == 1, row.topCount);
    }

    if (method == kSelectValueThenTech) {
        for (std::size_t i = list.size(); i-- > 0;) {
            FillMA(list[i].item, list[i].series, list[i].pos);
            if (FailsTech(list[i].item, condition.techFlags))
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }

    for (std::size_t i = 0; i < list.size(); ++i) {
        SHoldItem target;
        target.goods = list[i].item.goods;
        target.slot = static_cast<int32_t>(i);
        out.push_back(target);
    }
}
