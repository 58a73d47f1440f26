// Switch periods and stock selection: which days start a new period, and the
// ranked target list of a switch day.
#include "common/CivilDate.h"
#include "engine/CalcEngine.h"
#include "engine/SelectAhead.h"
#include "engine/SelectWorkers.h"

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

// Moves the keep first keys of [0, size) by row 0 (value, then place) to
// the front, in their order: every key better than the keep-th best value,
// then as many of those equal to it as fit, first placed first. keys are in
// place order. The keep-th best value is found digit by digit of RankBits
// (most significant first, a count per digit): no comparisons to guess.
void CutByFirstRow(std::vector<SSelectKey>& keys, std::size_t size, std::size_t keep,
                   uint8_t ascending, std::vector<uint32_t>& bits, std::vector<uint32_t>& left)
{
    if (keep == 0)
        return;
    bits.resize(size);
    for (std::size_t i = 0; i < size; ++i)
        bits[i] = RankBits(keys[i].values[0], ascending);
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
            keys[out++] = keys[i];
    }
}

// Ranks the keys (in place order) by each row in turn, keeping a row's
// first topCount before the next row ranks them: what a stable sort and a
// cut per row give. A cut keeps the same keys whatever their order, and each
// row's ranking breaks its ties by the rows before, so only the last row's
// kept keys need sorting, by all the rows at once. Returns how many are
// kept, first in rank order.
std::size_t RankKeys(std::vector<SSelectKey>& keys, const SCalcCondition& condition, int32_t rows,
                     std::vector<uint32_t>& bits, std::vector<uint32_t>& left)
{
    std::size_t size = keys.size();
    for (int32_t k = 0; k < rows; ++k) {
        const auto top = static_cast<std::size_t>(std::max(condition.valueIndicators[k].topCount, 0));
        const std::size_t keep = std::min(top, size);
        if (keep < size) {
            if (k == 0)
                CutByFirstRow(keys, size, keep, condition.valueIndicators[0].ascending, bits, left);
            else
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

// The key of a candidate at place order.
SSelectKey KeyOf(const SCalcTmpItem& item, uint32_t order, int32_t pos, int32_t rows)
{
    SSelectKey key{};
    for (int32_t k = 0; k < rows; ++k)
        key.values[k] = item.values[k];
    key.order = order;
    key.pos = pos;
    return key;
}

// Method 3's conditions on the ranked list, and the targets appended to out.
void AppendTargets(std::vector<SCandidate>& list, const SCalcCondition& condition,
                   CCalcEngine::HoldList& out)
{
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

// The rows' indicator fields.
void RowFields(const SCalcCondition& condition, int32_t rows, int32_t* fields)
{
    for (int32_t k = 0; k < rows; ++k)
        fields[k] = condition.valueIndicators[k].indicatorId;
}

// Copies the rows' values to out when every one lies in its row's range.
bool WithinRanges(const SCalcCondition& condition, int32_t rows, const float* values, float* out)
{
    for (int32_t k = 0; k < rows; ++k) {
        const SValueIndicatorItem& row = condition.valueIndicators[k];
        if (!(row.lowBound <= values[k] && values[k] <= row.highBound))
            return false;
        out[k] = values[k];
    }
    return true;
}

// The lists a ranking of board keys works with.
struct SRankScratch {
    std::vector<SSelectKey> keys;
    std::vector<uint32_t> bits, left; // CutByFirstRow's
    std::vector<SCandidate> list;
};

// The ranking of a switch day's board keys (in board order) and its
// targets appended to out; slotOf(index) is board goods index's slot.
template <class SlotOf>
void FinishBoard(SRankScratch& work, const SCalcCondition& condition, int32_t rows,
                 const CCalcEngine::GoodsList& board, SlotOf slotOf, CCalcEngine::HoldList& out)
{
    const std::size_t kept = RankKeys(work.keys, condition, rows, work.bits, work.left);
    work.list.clear();
    for (std::size_t i = 0; i < kept; ++i) {
        const SSelectKey& key = work.keys[i];
        const auto& slot = slotOf(key.order);
        SCandidate cand{};
        cand.item.goods = board[key.order];
        for (int32_t k = 0; k < rows; ++k)
            cand.item.values[k] = key.values[k];
        cand.series = slot.series;
        cand.closes = slot.closes;
        cand.pos = key.pos;
        work.list.push_back(cand);
    }
    AppendTargets(work.list, condition, out);
}

// What one worker of the selections ahead keeps from chunk to chunk: its
// own positions, value runs and cursors in every board goods' series and
// its scratch lists.
template <class Slot, class Goods>
struct SAheadWorker {
    std::vector<Slot> slots;
    std::vector<Goods> goods;
    std::vector<int32_t> lastFound; // per goods, the chunk day of its last bar
    std::vector<SRowRead> pending;
    std::vector<uint32_t> pendingAt;
    SRankScratch rank;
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
    std::vector<SCandidate> found, list;
    std::vector<SSelectKey> foundKeys; // per board goods, when shared out
    std::vector<SRowRead> pending;      // value reads of the day's keys at pendingAt
    std::vector<uint32_t> pendingAt;
    std::vector<uint8_t> kept;
    std::vector<SSeriesSlot> slots; // copies of the probes' slots, when shared out
    SRankScratch rank;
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

CCalcEngine::EBoardKey CCalcEngine::ReadBoardGoods(SBoardGoods& goods, SSeriesSlot& slot,
                                                   uint32_t index, const SBoardDay& day,
                                                   const SCalcCondition& condition, int32_t rows,
                                                   bool& onDay, SSelectKey& key,
                                                   std::vector<SRowRead>* batch) const
{
    ISeriesColumns* columns = m_host.columns;
    SCandidate cand;
    if (goods.read == EBoardRead::search) {
        const int32_t pos = PositionOf(slot, day.day, onDay, day.step);
        if (!onDay || !Evaluate(cand, m_arrBoardGoods[index], slot.series, slot.closes, pos,
                                condition, rows, [&slot, pos, columns](int32_t k, int32_t field) {
                                    return ValueOf(slot, pos, k, field, columns);
                                }))
            return EBoardKey::rejected;
        key = KeyOf(cand.item, index, pos, rows);
        return EBoardKey::kept;
    }
    SBoardCursor& cursor = goods.cursor;
    int32_t pos = -1;
    if (day.at >= 0) {
        pos = cursor.BarAt(day.at);
    } else {
        const int32_t* found = std::lower_bound(slot.dates, slot.dates + slot.count, day.day);
        if (found != slot.dates + slot.count && *found == day.day)
            pos = static_cast<int32_t>(found - slot.dates);
    }
    onDay = pos >= 0;
    if (!onDay)
        return EBoardKey::rejected;
    if (condition.selectMethod == kSelectTechThenValue) {
        cand.series = slot.series;
        cand.closes = slot.closes;
        cand.pos = pos;
        FillMA(cand);
        if (FailsTech(cand.item, condition.techFlags))
            return EBoardKey::rejected;
    }
    key.order = index;
    key.pos = pos;
    if (!cursor.ValuesHold(pos) && !cursor.SeekValues(pos)) {
        const SRowRead read{slot.reader,         pos, cursor.values, &cursor.valuesFrom,
                            &cursor.valuesUntil, &cursor.valuesPlace};
        if (batch) {
            batch->push_back(read);
            return EBoardKey::pending;
        }
        int32_t fields[kMaxValueIndicators];
        RowFields(condition, rows, fields);
        columns->ReadRows(&read, 1, fields, rows);
    }
    return WithinRanges(condition, rows, cursor.values, key.values) ? EBoardKey::kept
                                                                    : EBoardKey::rejected;
}

void CCalcEngine::ReadPending(std::vector<SRowRead>& batch, const std::vector<uint32_t>& at,
                              std::vector<SSelectKey>& keys, const SCalcCondition& condition,
                              int32_t rows) const
{
    if (batch.empty())
        return;
    int32_t fields[kMaxValueIndicators];
    RowFields(condition, rows, fields);
    m_host.columns->ReadRows(batch.data(), batch.size(), fields, rows);
    bool dropped = false;
    for (std::size_t i = 0; i < batch.size(); ++i) {
        SSelectKey& key = keys[at[i]];
        if (!WithinRanges(condition, rows, batch[i].values, key.values)) {
            key.order = UINT32_MAX;
            dropped = true;
        }
    }
    if (dropped)
        keys.erase(std::remove_if(keys.begin(), keys.end(),
                                  [](const SSelectKey& key) { return key.order == UINT32_MAX; }),
                   keys.end());
    batch.clear();
}

void CCalcEngine::SelectStocks(int32_t day, const SCalcCondition& condition,
                               const GoodsList& candidates, HoldList& out)
{
    const std::size_t first = out.size();
    SelectRanked(day, condition, candidates, out);
    // The more technical conditions come last in the chain (MoreConditions.h).
    ApplyMoreConditions(day, out, first);
}

void CCalcEngine::SelectRanked(int32_t day, const SCalcCondition& condition,
                               const GoodsList& candidates, HoldList& out)
{
    const int32_t rows = std::clamp(condition.valueIndicatorCount, 0, kMaxValueIndicators);
    const auto d = static_cast<uint32_t>(day);
    // The board's own list keeps its series, positions, cursors and
    // delisting dates at hand across days, side by side in the order they
    // are read.
    const bool boardList = &candidates == &m_arrBoardGoods &&
                           m_boardEntries.size() == m_arrBoardGoods.size();

    if (!m_pScratch)
        m_pScratch.reset(new SSelectScratch);
    SSelectScratch& work = *m_pScratch;
    if (candidates.size() >= m_nParallelFrom && !m_bWorkersTried) {
        m_bWorkersTried = true;
        if (const unsigned helpers = CSelectWorkers::DefaultHelpers())
            m_pWorkers = std::make_unique<CSelectWorkers>(helpers);
    }
    const bool shared = m_pWorkers && candidates.size() >= m_nParallelFrom;

    if (boardList) {
        // The cursors' values are those of the rows' fields they were read
        // for: other rows (a caller's own condition) read them again.
        std::array<int32_t, kMaxValueIndicators> fields{};
        RowFields(condition, rows, fields.data());
        if (rows != m_cursorRows || fields != m_cursorFields) {
            for (SBoardGoods& goods : m_boardGoods)
                goods.cursor.DetachValues();
            m_cursorRows = rows;
            m_cursorFields = fields;
        }
        // The board's positions are those of the last board selection:
        // during a run its bars lie as many trading days on, but for
        // suspensions.
        SBoardDay at{day, -1, 1};
        if (m_calendarSlot.series) {
            bool onCalendar = false;
            const int32_t now = PositionOf(m_calendarSlot, day, onCalendar);
            if (onCalendar && m_nLastBoardSelect >= 0 && now > m_nLastBoardSelect)
                at.step = now - m_nLastBoardSelect;
            m_nLastBoardSelect = onCalendar ? now : -1;
            if (onCalendar && m_calendarDates.dates)
                at.at = now;
        }
        // Goods met for the first time are looked up here, on this thread,
        // and only while still listed.
        auto listed = [this, d](std::size_t index) {
            SBoardGoods& goods = m_boardGoods[index];
            if (goods.read == EBoardRead::unknown)
                return m_arrBoardGoods[index] && KnowBoardEntry(index, d);
            return goods.delistDate > d;
        };
        std::vector<SSelectKey>& keys = work.rank.keys;
        keys.clear();
        if (!shared) {
            SSelectKey key;
            work.pendingAt.clear();
            for (std::size_t index = 0; index < m_boardGoods.size(); ++index) {
                bool onDay = false;
                if (!listed(index))
                    continue;
                const EBoardKey read = ReadBoardGoods(m_boardGoods[index], m_boardEntries[index].slot,
                                                      static_cast<uint32_t>(index), at, condition, rows, onDay,
                                                      key, &work.pending);
                if (read == EBoardKey::pending)
                    work.pendingAt.push_back(static_cast<uint32_t>(keys.size()));
                if (read != EBoardKey::rejected)
                    keys.push_back(key);
            }
            ReadPending(work.pending, work.pendingAt, keys, condition, rows);
        } else {
            // Each range of goods writes only its own entries, so the
            // outcome is the same however it is shared out.
            const std::size_t n = m_boardGoods.size();
            std::vector<uint8_t>& kept = work.kept;
            kept.assign(n, 0);
            for (std::size_t index = 0; index < n; ++index)
                kept[index] = listed(index) ? 1 : 0;
            if (work.foundKeys.size() < n)
                work.foundKeys.resize(n);
            m_pWorkers->Run(n, [&](std::size_t begin, std::size_t end) {
                for (std::size_t index = begin; index < end; ++index) {
                    bool onDay = false;
                    kept[index] = kept[index] &&
                                  ReadBoardGoods(m_boardGoods[index], m_boardEntries[index].slot,
                                                 static_cast<uint32_t>(index), at, condition, rows, onDay,
                                                 work.foundKeys[index], nullptr) == EBoardKey::kept;
                }
            });
            for (std::size_t index = 0; index < n; ++index)
                if (kept[index])
                    keys.push_back(work.foundKeys[index]);
        }
        FinishBoard(work.rank, condition, rows, m_arrBoardGoods,
                    [this](uint32_t index) -> const SSeriesSlot& { return m_boardEntries[index].slot; },
                    out);
        return;
    }

    // Any other list: its goods' cached slots, each goods met for the first
    // time looked up only when it is still listed.
    std::vector<SSelectScratch::SProbe>& probes = work.probes;
    probes.assign(candidates.size(), SSelectScratch::SProbe{nullptr, nullptr});
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        host::IGoodsInfo* goods = candidates[index];
        if (!goods || static_cast<uint32_t>(goods->GetDelistDate()) <= d)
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
    // Shared out, a goods listed twice must not have its slot written by two
    // threads: each probe then reads a copy, put back afterwards.
    const bool inPlace = !shared;
    std::vector<SSeriesSlot>& slots = work.slots;
    if (!inPlace && slots.size() < probes.size())
        slots.resize(probes.size());
    ISeriesColumns* columns = m_host.columns;
    auto evaluate = [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            // The bar looked at first, fetched while the probes before it
            // are evaluated: it is where a day's time would go otherwise.
            if (i + kPrefetchProbes < end)
                PrefetchBar(probes[i + kPrefetchProbes].slot, 1);
            if (!probes[i].slot || !probes[i].slot->series)
                continue;
            SSeriesSlot& slot = inPlace ? *probes[i].slot : (slots[i] = *probes[i].slot);
            bool onDay = false;
            const int32_t pos = PositionOf(slot, day, onDay);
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
    // The ranking keys place candidates by their place in the list.
    std::vector<SSelectKey>& keys = work.rank.keys;
    keys.clear();
    for (std::size_t i = 0; i < list.size(); ++i)
        keys.push_back(KeyOf(list[i].item, static_cast<uint32_t>(i), list[i].pos, rows));
    const std::size_t rankKept = RankKeys(keys, condition, rows, work.rank.bits, work.rank.left);
    work.rank.list.clear();
    for (std::size_t i = 0; i < rankKept; ++i)
        work.rank.list.push_back(list[keys[i].order]);
    AppendTargets(work.rank.list, condition, out);
}

bool CCalcEngine::KnowBoardEntry(std::size_t index, uint32_t day)
{
    SBoardEntry& entry = m_boardEntries[index];
    if (!entry.known) {
        host::IGoodsInfo* goods = m_arrBoardGoods[index];
        const int32_t delistDate = goods->GetDelistDate();
        if (static_cast<uint32_t>(delistDate) <= day)
            return false;
        SSeriesSlot& cached = SlotOf(goods);
        // A cursor needs the series' dates, ascending like the calendar's,
        // and the host's reads of its report values.
        const bool cursor = m_calendarDates.dates && cached.dates && cached.ascending;
        if (cursor && (!cached.calendarRuns || cached.calendarRuns->calendar != m_calendarDates.dates)) {
            // The host's, made once for all its engines, or the engine's own.
            cached.calendarRuns = m_host.columns->CalendarRuns(cached.series, m_calendarSlot.series);
            if (!cached.calendarRuns || cached.calendarRuns->calendar != m_calendarDates.dates)
                cached.calendarRuns = std::make_shared<const SCalendarRuns>(
                    SCalendarRuns::Of(SDateArray{cached.dates, cached.count}, m_calendarDates));
        }
        entry.slot = cached;
        entry.delistDate = delistDate;
        entry.known = true;
        SBoardGoods& hot = m_boardGoods[index];
        hot = SBoardGoods{};
        hot.delistDate = static_cast<uint32_t>(delistDate);
        // Without a series the goods is never listed to the selection.
        if (!entry.slot.series)
            hot.delistDate = 0;
        hot.read = cursor ? EBoardRead::cursor : EBoardRead::search;
        if (cursor) {
            hot.cursor.Attach(*entry.slot.calendarRuns);
            // The run's rows' values laid out by the host, when it can.
            const SCalcCondition& condition = m_settings.condition;
            const int32_t rows = std::clamp(condition.valueIndicatorCount, 0, kMaxValueIndicators);
            int32_t fields[kMaxValueIndicators] = {};
            RowFields(condition, rows, fields);
            if (rows > 0)
                entry.valueRuns = m_host.columns->RowValueRuns(entry.slot.series, fields, rows);
            if (entry.valueRuns)
                hot.cursor.AttachValues(*entry.valueRuns);
        }
    }
    return static_cast<uint32_t>(entry.delistDate) > day && entry.slot.series;
}

void CCalcEngine::KnowBoard(uint32_t day)
{
    // The cursors made here read the run's rows.
    m_cursorRows = std::clamp(m_settings.condition.valueIndicatorCount, 0, kMaxValueIndicators);
    m_cursorFields.fill(0);
    RowFields(m_settings.condition, m_cursorRows, m_cursorFields.data());
    PrepareBoard(day);
    // Engines that start together (a sweep's) each begin at a place of their
    // own, so that they ask the host for different goods' runs first.
    const std::size_t n = m_arrBoardGoods.size();
    const std::size_t from = n ? (reinterpret_cast<std::uintptr_t>(this) >> 6) % n : 0;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t index = (from + k) % n;
        if (m_arrBoardGoods[index])
            KnowBoardEntry(index, day);
    }
}

void CCalcEngine::PrepareBoard(uint32_t day)
{
    const std::size_t n = m_arrBoardGoods.size();
    if (!m_host.columns || !m_calendarDates.dates || n == 0 || n < m_nParallelFrom)
        return;
    if (!m_bWorkersTried) {
        m_bWorkersTried = true;
        if (const unsigned helpers = CSelectWorkers::DefaultHelpers())
            m_pWorkers = std::make_unique<CSelectWorkers>(helpers);
    }
    if (!m_pWorkers)
        return;
    // The goods' own calls (which may reach a data source of the goods) on
    // this thread; the host's direct reads, which serve any thread, on all.
    std::vector<host::IKlineChain*> series(n, nullptr);
    std::vector<uint8_t> isFetched(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        host::IGoodsInfo* goods = m_arrBoardGoods[i];
        if (!goods || m_mapKline.count(goods) != 0 ||
            static_cast<uint32_t>(goods->GetDelistDate()) <= day)
            continue;
        series[i] = goods->GetDayKline(0, -1);
        isFetched[i] = 1;
    }
    // Each range of goods writes only its own entries.
    std::vector<SSeriesSlot> fetched(n);
    const int32_t rows = m_cursorRows;
    const std::array<int32_t, kMaxValueIndicators> fields = m_cursorFields;
    m_pWorkers->Run(n, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            if (!isFetched[i])
                continue;
            SSeriesSlot slot = SlotOver(series[i]);
            if (slot.series && slot.dates && slot.ascending) {
                slot.calendarRuns = m_host.columns->CalendarRuns(slot.series, m_calendarSlot.series);
                if (rows > 0)
                    m_host.columns->RowValueRuns(slot.series, fields.data(), rows);
            }
            fetched[i] = std::move(slot);
        }
    });
    for (std::size_t i = 0; i < n; ++i) {
        if (!isFetched[i])
            continue;
        // A goods listed twice was fetched twice: its second series goes back.
        if (!m_mapKline.try_emplace(m_arrBoardGoods[i], std::move(fetched[i])).second &&
            fetched[i].series)
            fetched[i].series->Release();
    }
}

void CCalcEngine::StartSelectAhead(host::IKlineChain* calendar, int32_t start, int32_t last)
{
    m_pAhead.reset();
    m_aheadDays.clear();
    m_aheadIndex.clear();
    m_aheadTargets.clear();
    m_nAheadNext = 0;
    // Alone, the loop selects day by day.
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
    // Every board goods the loop would look up is known from its first day
    // (KnowBoard).
    m_aheadEntries = m_boardEntries;
    m_aheadGoods = m_boardGoods;
    m_aheadTargets.assign(m_aheadDays.size(), HoldList{});

    using SWorker = SAheadWorker<SSeriesSlot, SBoardGoods>;
    auto workers = std::make_shared<std::vector<SWorker>>(helpers + 1);
    for (SWorker& w : *workers) {
        w.slots.resize(m_aheadEntries.size());
        for (std::size_t i = 0; i < m_aheadEntries.size(); ++i)
            w.slots[i] = m_aheadEntries[i].slot;
        w.goods = m_aheadGoods;
        w.lastFound.assign(m_aheadEntries.size(), -1);
    }
    const int32_t rows = std::clamp(condition.valueIndicatorCount, 0, kMaxValueIndicators);
    // A chunk's days one after another, each over the board in its order;
    // a worker's cursors and positions move on from chunk to chunk.
    auto work = [this, workers, rows](unsigned worker, std::size_t begin, std::size_t end) {
        SWorker& w = (*workers)[worker];
        const SCalcCondition& condition = m_settings.condition;
        std::fill(w.lastFound.begin(), w.lastFound.end(), -1);
        for (std::size_t k = begin; k < end; ++k) {
            const auto d = static_cast<uint32_t>(m_aheadDays[k]);
            w.rank.keys.clear();
            w.pendingAt.clear();
            SSelectKey key;
            for (std::size_t i = 0; i < m_aheadEntries.size(); ++i) {
                const SBoardEntry& entry = m_aheadEntries[i];
                SBoardGoods& goods = w.goods[i];
                if (!entry.known || goods.delistDate <= d)
                    continue;
                // Bars follow the calendar but for suspensions: a search
                // tries the bar as many trading days on first.
                SBoardDay at{m_aheadDays[k], m_calendarDates.dates ? m_aheadIndex[k] : -1, 1};
                if (w.lastFound[i] >= 0)
                    at.step = m_aheadIndex[k] - m_aheadIndex[static_cast<std::size_t>(w.lastFound[i])];
                bool onDay = false;
                const EBoardKey read = ReadBoardGoods(goods, w.slots[i], static_cast<uint32_t>(i), at,
                                                      condition, rows, onDay, key, &w.pending);
                if (read == EBoardKey::pending)
                    w.pendingAt.push_back(static_cast<uint32_t>(w.rank.keys.size()));
                if (read != EBoardKey::rejected)
                    w.rank.keys.push_back(key);
                if (onDay)
                    w.lastFound[i] = static_cast<int32_t>(k);
            }
            ReadPending(w.pending, w.pendingAt, w.rank.keys, condition, rows);
            w.pendingAt.clear();
            FinishBoard(w.rank, condition, rows, m_arrBoardGoods,
                        [&w](uint32_t index) -> const SSeriesSlot& { return w.slots[index]; },
                        m_aheadTargets[k]);
        }
    };
    // Runs of days short enough that every helper gets several, long enough
    // that a worker's cursors mostly move on by a few bars.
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
    // The more technical conditions come last in the chain (MoreConditions.h).
    ApplyMoreConditions(day, targets, 0);
    return true;
}

void CCalcEngine::StopSelectAhead()
{
    m_pAhead.reset();
    m_aheadTargets.clear();
    m_aheadEntries.clear();
    m_aheadGoods.clear();
}
