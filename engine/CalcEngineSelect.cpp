// Switch periods and stock selection: which days start a new period, and the
// ranked target list of a switch day.
#include "common/CivilDate.h"
#include "engine/CalcEngine.h"
#include "engine/SelectAhead.h"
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

struct SCandidate {
    SCalcTmpItem item;
    host::IKlineChain* series;
    const float* closes; // the series' close array, or null
    int32_t pos;
};

void FillMA(SCandidate& cand)
{
    CCalcEngine::CalcMAs(cand.pos, cand.series, cand.closes, cand.item.ma10, cand.item.ma60,
                         cand.item.ma240);
}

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

// A candidate with a bar at pos: its averages when method 2 needs them and
// its value on each row, valueAt(row, field) reading the series at pos.
// False when a technical condition or a row's range turns it away.
template <class ValueAt>
bool Evaluate(SCandidate& cand, host::IGoodsInfo* goods, host::IKlineChain* series,
              const float* closes, int32_t pos, const SCalcCondition& condition, int32_t rows,
              ValueAt valueAt)
{
    cand = SCandidate{};
    cand.item.goods = goods;
    cand.series = series;
    cand.closes = closes;
    cand.pos = pos;
    // The averages only decide here for method 2; method 3 needs them for
    // the survivors of the ranking only and fills them there.
    if (condition.selectMethod == kSelectTechThenValue) {
        FillMA(cand);
        if (FailsTech(cand.item, condition.techFlags))
            return false;
    }
    for (int32_t k = 0; k < rows; ++k) {
        const SValueIndicatorItem& row = condition.valueIndicators[k];
        const float v = valueAt(k, row.indicatorId);
        if (!(row.lowBound <= v && v <= row.highBound))
            return false;
        cand.item.values[k] = v;
    }
    return true;
}

// The ranking of the evaluated candidates (in candidate order), method 3's
// conditions on the survivors, and the targets appended to out.
void Finish(std::vector<SCandidate>& list, const SCalcCondition& condition, int32_t rows,
            std::vector<SRankKey>& keys, std::vector<SCandidate>& scratch,
            CCalcEngine::HoldList& out)
{
    for (int32_t k = 0; k < rows; ++k) {
        const SValueIndicatorItem& row = condition.valueIndicators[k];
        RankAndCut(list, keys, scratch, k, row.ascending == 1, row.topCount);
    }
    if (condition.selectMethod == kSelectValueThenTech) {
        for (std::size_t i = list.size(); i-- > 0;) {
            FillMA(list[i]);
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

// What one worker of the selections ahead keeps from chunk to chunk: its
// own position and value runs in every board goods' series and its scratch
// lists.
template <class Slot>
struct SAheadWorker {
    std::vector<Slot> slots;
    std::vector<std::vector<SCandidate>> days; // the candidates kept, per day of a chunk
    std::vector<SCandidate> scratch;
    std::vector<SRankKey> keys;
};

// How many probes ahead of the one evaluated the bar to be looked at is
// fetched.
constexpr std::size_t kPrefetchProbes = 8;

// Switch days together with this many board goods are worth working ahead.
constexpr std::size_t kAheadCandidateDays = 100000;
// Candidates of one worker's run of days at most, where the board allows.
constexpr std::size_t kAheadChunkCandidates = 32768;

} // namespace

// The lists SelectStocks fills on every call, kept for the next one.
struct CCalcEngine::SSelectScratch {
    struct SProbe {
        host::IGoodsInfo* goods;
        SSeriesSlot* slot; // null: passed over
    };
    std::vector<SProbe> probes;
    std::vector<SCandidate> found, list, scratch;
    std::vector<uint8_t> kept;
    std::vector<SSeriesSlot> slots; // copies of the probes' slots, when shared out
    std::vector<SRankKey> keys;
};

void CCalcEngine::SScratchDeleter::operator()(SSelectScratch* scratch) const
{
    delete scratch;
}

void CCalcEngine::SetSelectHelpers(unsigned helpers)
{
    m_bWorkersTried = true;
    m_bHelpersSet = true;
    m_nHelpers = helpers;
    m_nParallelFrom = 1;
    m_pWorkers = helpers ? std::make_unique<CSelectWorkers>(helpers) : nullptr;
}

void CCalcEngine::SelectStocks(int32_t day, const SCalcCondition& condition,
                               const GoodsList& candidates, HoldList& out)
{
    const int32_t rows = std::clamp(condition.valueIndicatorCount, 0, kMaxValueIndicators);
    const auto d = static_cast<uint32_t>(day);
    // The board's own list keeps its series, positions and delisting dates
    // at hand across days, side by side in the order they are read.
    const bool boardList = &candidates == &m_arrBoardGoods &&
                           m_boardEntries.size() == m_arrBoardGoods.size();

    // The cache is only filled here, on this thread; a goods met for the
    // first time is looked up only when it is still listed.
    if (!m_pScratch)
        m_pScratch.reset(new SSelectScratch);
    SSelectScratch& work = *m_pScratch;
    std::vector<SSelectScratch::SProbe>& probes = work.probes;
    probes.assign(candidates.size(), SSelectScratch::SProbe{nullptr, nullptr});
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        host::IGoodsInfo* goods = candidates[index];
        if (!goods)
            continue;
        if (boardList) {
            if (KnowBoardEntry(index, d))
                probes[index] = {goods, &m_boardEntries[index].slot};
            continue;
        }
        if (static_cast<uint32_t>(goods->GetDelistDate()) <= d)
            continue;
        probes[index] = {goods, &SlotOf(goods)};
    }

    // Each probe's listing, bar, averages and values; a range of probes
    // writes only its own entries, so the outcome is the same however it is
    // shared out.
    // found needs no clearing: Evaluate starts each entry afresh.
    std::vector<SCandidate>& found = work.found;
    if (found.size() < probes.size())
        found.resize(probes.size());
    std::vector<uint8_t>& kept = work.kept;
    kept.assign(probes.size(), 0);
    if (probes.size() >= m_nParallelFrom && !m_bWorkersTried) {
        m_bWorkersTried = true;
        if (const unsigned helpers = CSelectWorkers::DefaultHelpers())
            m_pWorkers = std::make_unique<CSelectWorkers>(helpers);
    }
    const bool shared = m_pWorkers && probes.size() >= m_nParallelFrom;
    // Shared out, a goods listed twice must not have its slot written by two
    // threads: each probe then reads a copy, put back afterwards. The board's
    // entries are the board goods' own.
    const bool inPlace = boardList || !shared;
    std::vector<SSeriesSlot>& slots = work.slots;
    if (!inPlace && slots.size() < probes.size())
        slots.resize(probes.size());
    ISeriesColumns* columns = m_host.columns;
    // The board's positions are those of the last board selection: during a
    // run its bars lie as many trading days on, but for suspensions.
    int32_t step = 1;
    if (boardList && m_calendarSlot.series) {
        bool onCalendar = false;
        const int32_t now = PositionOf(m_calendarSlot, day, onCalendar);
        if (onCalendar && m_nLastBoardSelect >= 0 && now > m_nLastBoardSelect)
            step = now - m_nLastBoardSelect;
        m_nLastBoardSelect = onCalendar ? now : -1;
    }
    auto evaluate = [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            // The bar looked at first, fetched while the probes before it
            // are evaluated: it is where a day's time would go otherwise.
            if (i + kPrefetchProbes < end)
                PrefetchBar(probes[i + kPrefetchProbes].slot, step);
            if (!probes[i].slot || !probes[i].slot->series)
                continue;
            SSeriesSlot& slot = inPlace ? *probes[i].slot : (slots[i] = *probes[i].slot);
            bool onDay = false;
            const int32_t pos = PositionOf(slot, day, onDay, step);
            if (onDay)
                kept[i] = Evaluate(found[i], probes[i].goods, slot.series, slot.closes, pos,
                                   condition, rows, [&slot, pos, columns](int32_t k, int32_t field) {
                                       return ValueOf(slot, pos, k, field, columns);
                                   });
        }
    };
    if (shared)
        m_pWorkers->Run(probes.size(), evaluate);
    else
        evaluate(0, probes.size());

    std::vector<SCandidate>& list = work.list;
    list.clear();
    for (std::size_t i = 0; i < probes.size(); ++i) {
        if (!inPlace && probes[i].slot && probes[i].slot->series)
            *probes[i].slot = slots[i];
        if (kept[i])
            list.push_back(found[i]);
    }

    Finish(list, condition, rows, work.keys, work.scratch, out);
}

bool CCalcEngine::KnowBoardEntry(std::size_t index, uint32_t day)
{
    SBoardEntry& entry = m_boardEntries[index];
    if (!entry.known) {
        host::IGoodsInfo* goods = m_arrBoardGoods[index];
        const int32_t delistDate = goods->GetDelistDate();
        if (static_cast<uint32_t>(delistDate) <= day)
            return false;
        entry.slot = SlotOf(goods);
        entry.delistDate = delistDate;
        entry.known = true;
    }
    return static_cast<uint32_t>(entry.delistDate) > day && entry.slot.series;
}

void CCalcEngine::StartSelectAhead(host::IKlineChain* calendar, int32_t start, int32_t last)
{
    m_pAhead.reset();
    m_aheadDays.clear();
    m_aheadIndex.clear();
    m_aheadTargets.clear();
    m_nAheadNext = 0;
    // Alone, the loop selects day by day: the runs' lists of kept
    // candidates cost it more than their reads save.
    const unsigned helpers = m_bHelpersSet ? m_nHelpers : CSelectWorkers::UsableCores() - 1;
    if (helpers == 0 || m_arrBoardGoods.empty())
        return;
    // Every day a switch day: too little work to share out even then.
    if (!m_bHelpersSet && static_cast<std::size_t>(std::max(last - start, 0)) *
                                  m_arrBoardGoods.size() < kAheadCandidateDays)
        return;
    // The regular switch days follow from the calendar alone, as the day
    // loop finds them.
    const SCalcCondition& condition = m_settings.condition;
    int32_t lastSwitch = 0;
    for (int32_t i = start; i < last; ++i) {
        const int32_t day = calendar->GetDate(i);
        if (!IsSamePeriod(m_settings.beginDate, lastSwitch, day, calendar, condition.switchPeriod,
                          condition.customSwitchDays)) {
            m_aheadDays.push_back(day);
            m_aheadIndex.push_back(i);
            lastSwitch = day;
        }
    }
    if (m_aheadDays.empty() ||
        (!m_bHelpersSet && m_aheadDays.size() * m_arrBoardGoods.size() < kAheadCandidateDays))
        return;
    // Every board goods the loop would look up, looked up here on its first
    // switch day, the earliest: one delisted by then stays so and is never
    // asked for its series.
    const auto first = static_cast<uint32_t>(m_aheadDays.front());
    for (std::size_t index = 0; index < m_arrBoardGoods.size(); ++index)
        if (m_arrBoardGoods[index])
            KnowBoardEntry(index, first);
    m_aheadEntries = m_boardEntries;
    m_aheadTargets.assign(m_aheadDays.size(), HoldList{});

    using SWorker = SAheadWorker<SSeriesSlot>;
    auto workers = std::make_shared<std::vector<SWorker>>(helpers + 1);
    for (SWorker& w : *workers) {
        w.slots.resize(m_aheadEntries.size());
        for (std::size_t i = 0; i < m_aheadEntries.size(); ++i)
            w.slots[i] = m_aheadEntries[i].slot;
    }
    const int32_t rows = std::clamp(condition.valueIndicatorCount, 0, kMaxValueIndicators);
    // A chunk's days goods by goods: each goods' series is read for all of
    // them while it is at hand, and each day's list still comes out in
    // board order.
    ISeriesColumns* columns = m_host.columns;
    auto work = [this, workers, rows, columns](unsigned worker, std::size_t begin, std::size_t end) {
        SWorker& w = (*workers)[worker];
        const SCalcCondition& condition = m_settings.condition;
        const std::size_t n = end - begin;
        w.days.resize(std::max(w.days.size(), n));
        for (std::size_t k = 0; k < n; ++k)
            w.days[k].clear();
        for (std::size_t i = 0; i < m_aheadEntries.size(); ++i) {
            if (i + kPrefetchProbes < m_aheadEntries.size())
                PrefetchBar(&w.slots[i + kPrefetchProbes], 1);
            const SBoardEntry& entry = m_aheadEntries[i];
            if (!entry.known || !entry.slot.series)
                continue;
            SSeriesSlot& slot = w.slots[i];
            int32_t lastFound = -1; // day index of the last bar found
            for (std::size_t k = 0; k < n; ++k) {
                const int32_t day = m_aheadDays[begin + k];
                if (static_cast<uint32_t>(entry.delistDate) <= static_cast<uint32_t>(day))
                    break; // and so on every later day
                // Bars follow the calendar but for suspensions: the bar as
                // many trading days on is tried first.
                const int32_t step =
                    lastFound >= 0 ? m_aheadIndex[begin + k] - m_aheadIndex[begin + lastFound] : 1;
                bool onDay = false;
                const int32_t pos = PositionOf(slot, day, onDay, step);
                if (!onDay)
                    continue;
                lastFound = static_cast<int32_t>(k);
                std::vector<SCandidate>& list = w.days[k];
                list.emplace_back();
                if (!Evaluate(list.back(), m_arrBoardGoods[i], slot.series, slot.closes, pos,
                              condition, rows, [&slot, pos, columns](int32_t k, int32_t field) {
                                  return ValueOf(slot, pos, k, field, columns);
                              }))
                    list.pop_back();
            }
        }
        for (std::size_t k = 0; k < n; ++k)
            Finish(w.days[k], condition, rows, w.keys, w.scratch, m_aheadTargets[begin + k]);
    };
    // Runs of days short enough that every helper gets several and that a
    // run's kept candidates stay small (about kAheadChunkCandidates), long
    // enough that neighbouring days share their reads.
    const std::size_t chunk = std::clamp<std::size_t>(
        std::min(m_aheadDays.size() / (4 * (helpers + 1)),
                 kAheadChunkCandidates / m_arrBoardGoods.size()),
        1, 16);
    m_pAhead = std::make_unique<CSelectAhead>(helpers, m_aheadDays.size(), chunk, work);
}

bool CCalcEngine::TakeAheadTargets(int32_t day, HoldList& targets)
{
    if (!m_pAhead || m_nAheadNext >= m_aheadDays.size() || m_aheadDays[m_nAheadNext] != day)
        return false;
    m_pAhead->Wait(m_nAheadNext);
    targets = std::move(m_aheadTargets[m_nAheadNext]);
    ++m_nAheadNext;
    return true;
}

void CCalcEngine::StopSelectAhead()
{
    m_pAhead.reset();
    m_aheadTargets.clear();
    m_aheadEntries.clear();
}
