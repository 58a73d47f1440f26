// Market data access of the engine: the cached day series, moving averages,
// the board goods and the constituent history of the index boards.
#include "engine/CalcEngine.h"
#include "engine/SelectAhead.h"
#include "engine/SelectWorkers.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace {

// Boards whose constituent history the host can supply, in lookup order.
constexpr std::array<const char*, 13> kIndexBoards = {
    "BR01B00001", "BR01B00002", "BR01B00003", "BR01B00005", "BR01B00012",
    "BR01B00013", "BR01B00024", "BR01B00038", "BR01B00039", "BR01B00040",
    "BR01B00041", "BR01B00042", "BR01B00043"};

void CopyCut(char* dst, std::size_t dstSize, const char* src, std::size_t maxBytes)
{
    std::memset(dst, 0, dstSize);
    if (!src)
        return;
    std::size_t n = 0;
    while (n < maxBytes && src[n] != '\0')
        ++n;
    std::memcpy(dst, src, n);
}

// The position search of PositionOf over dateAt, the series' dates; hint
// is the slot's.
template <class DateAt>
int32_t FindPosition(host::IKlineChain* series, int32_t count, DateAt dateAt, int32_t& hintSlot,
                     int32_t day, bool& onDay, int32_t step)
{
    const int32_t hint = hintSlot;
    const auto u = static_cast<uint32_t>(day);
    onDay = true;
    if (step > 1 && hint >= 0 && hint < count - step && dateAt(hint + step) == day) {
        hintSlot = hint + step;
        return hint + step;
    }
    // The series' own search takes the last bar dated on or before day, so
    // a day found at, or bracketed by, the bars around the hint gets exactly
    // the position that search would give. Hint -1 stands before the first
    // bar.
    if (hint >= -1 && hint < count) {
        bool belowNext = true;
        if (hint + 1 < count) {
            const int32_t next = dateAt(hint + 1);
            if (next == day) {
                hintSlot = hint + 1;
                return hint + 1;
            }
            belowNext = u < static_cast<uint32_t>(next);
        }
        if (hint >= 0) {
            const int32_t here = dateAt(hint);
            if (here == day)
                return hint;
            if (belowNext && static_cast<uint32_t>(here) < u) {
                onDay = false;
                return hint;
            }
        } else if (belowNext) {
            onDay = false;
            return -1;
        }
        // Later than the bar after the hint: days go forward, usually by a
        // few bars, so gallop from there before halving.
        if (!belowNext) {
            int32_t low = hint + 1; // dated before day
            int32_t step = 1;
            int32_t high = low + step;
            while (high < count && static_cast<uint32_t>(dateAt(high)) < u) {
                low = high;
                step *= 2;
                high = low + step;
            }
            // The first bar dated on or after day lies in (low, min(high, count)].
            int32_t first = std::min(high, count);
            while (first - low > 1) {
                const int32_t mid = low + (first - low) / 2;
                if (static_cast<uint32_t>(dateAt(mid)) < u)
                    low = mid;
                else
                    first = mid;
            }
            if (first < count && dateAt(first) == day) {
                hintSlot = first;
                return first;
            }
            // Not held: the host decides the position of such a day.
        }
    }
    const int32_t pos = series->IndexOfDate(day);
    onDay = pos >= 0 && pos < count && dateAt(pos) == day;
    if (onDay)
        hintSlot = pos;
    return pos;
}

// The averages of CalcMAs over closeAt, the closes of bars pos and before;
// left as they are without such bars.
template <class CloseAt>
void AveragesOver(CloseAt closeAt, int32_t pos, float& ma10, float& ma60, float& ma240)
{
    // Each shorter window's running sum is the first additions of the
    // longer one, in the same order, so one walk gives all three exactly.
    float sum = 0.0f, sum10 = 0.0f, sum60 = 0.0f;
    int32_t added = 0;
    for (int32_t i = pos; i > pos - 240 && i >= 0; --i) {
        sum = sum + closeAt(i);
        ++added;
        if (added == 10)
            sum10 = sum;
        if (added == 60)
            sum60 = sum;
    }
    if (added == 0)
        return;
    const int32_t added10 = std::min(added, 10), added60 = std::min(added, 60);
    ma10 = (added < 10 ? sum : sum10) / static_cast<float>(added10);
    ma60 = (added < 60 ? sum : sum60) / static_cast<float>(added60);
    ma240 = sum / static_cast<float>(added);
}

} // namespace

CCalcEngine::CCalcEngine(const SEngineHost& host) : m_host(host) {}

CCalcEngine::~CCalcEngine()
{
    StopSelectAhead();
    for (auto& entry : m_mapKline)
        if (entry.second.series)
            entry.second.series->Release();
    m_mapKline.clear();
    m_recentSlots.fill(SRecentSlot{});
}

CCalcEngine::SSeriesSlot& CCalcEngine::SlotOf(host::IGoodsInfo* goods)
{
    // The holdings are looked up several times a day: a few recent ones are
    // kept in front of the map, whose entries never move.
    // Goods objects lie at regular strides: their addresses are mixed
    // (Fibonacci hashing) so that they spread over the slots.
    const uint64_t mixed = static_cast<uint64_t>(reinterpret_cast<std::uintptr_t>(goods)) *
                           0x9E3779B97F4A7C15ull;
    static_assert(std::tuple_size_v<decltype(m_recentSlots)> == 64);
    SRecentSlot& recent = m_recentSlots[mixed >> 58];
    if (recent.goods == goods && recent.slot)
        return *recent.slot;
    auto found = m_mapKline.find(goods);
    // A null series is kept too, so the host is asked once per goods.
    if (found == m_mapKline.end())
        found = m_mapKline.emplace(goods, SlotOver(goods->GetDayKline(0, -1))).first;
    recent = {goods, &found->second};
    return found->second;
}

CCalcEngine::SSeriesSlot CCalcEngine::SlotOver(host::IKlineChain* series) const
{
    SSeriesSlot slot;
    slot.series = series;
    SDayColumns columns;
    if (series && m_host.columns && m_host.columns->DayColumns(series, columns)) {
        slot.dates = columns.dates;
        slot.closes = columns.closes;
        slot.count = columns.count;
        slot.ascending = columns.ascending;
        slot.reader = columns.reader;
    }
    return slot;
}

int32_t CCalcEngine::PositionOf(SSeriesSlot& slot, int32_t day, bool& onDay, int32_t step)
{
    // Dates that do not rise have no one answer near a hint: the series' own
    // search decides, so that every thread and every run finds the same bar.
    // (Read through its calls, a series is not checked: that would read
    // every date of it.)
    if (slot.dates && !slot.ascending) {
        host::IKlineChain* series = slot.series;
        const int32_t pos = series->IndexOfDate(day);
        onDay = pos >= 0 && pos < series->GetCount() && series->GetDate(pos) == day;
        if (onDay)
            slot.hint = pos;
        return pos;
    }
    if (const int32_t* dates = slot.dates)
        return FindPosition(slot.series, slot.count, [dates](int32_t i) { return dates[i]; },
                            slot.hint, day, onDay, step);
    host::IKlineChain* series = slot.series;
    return FindPosition(series, series->GetCount(), [series](int32_t i) { return series->GetDate(i); },
                        slot.hint, day, onDay, step);
}

int32_t CCalcEngine::HostPosition(host::IGoodsInfo* goods, int32_t day)
{
    SSeriesSlot& slot = SlotOf(goods);
    if (!slot.series)
        return -1;
    bool onDay = false;
    const int32_t pos = PositionOf(slot, day, onDay);
    return onDay ? pos : slot.series->IndexOfDate(day);
}

host::IKlineChain* CCalcEngine::GetKline(host::IGoodsInfo* goods)
{
    if (!goods)
        return nullptr;
    return SlotOf(goods).series;
}

void CCalcEngine::CalcMAs(int32_t pos, host::IKlineChain* series, float& ma10, float& ma60,
                          float& ma240)
{
    ma10 = ma60 = ma240 = 0.0f;
    if (series)
        AveragesOver([series](int32_t i) { return series->GetValue(i, host::kFieldClose); }, pos,
                     ma10, ma60, ma240);
}

void CCalcEngine::CalcMAs(int32_t pos, host::IKlineChain* series, const float* closes, float& ma10,
                          float& ma60, float& ma240)
{
    if (!closes) {
        CalcMAs(pos, series, ma10, ma60, ma240);
        return;
    }
    ma10 = ma60 = ma240 = 0.0f;
    AveragesOver([closes](int32_t i) { return closes[i]; }, pos, ma10, ma60, ma240);
}

float CCalcEngine::CalcMA(int32_t pos, host::IKlineChain* series, int32_t n)
{
    if (!series)
        return 0.0f;
    float sum = 0.0f;
    int32_t added = 0;
    for (int32_t i = pos; i > pos - n && i >= 0; --i) {
        sum = sum + series->GetValue(i, host::kFieldClose);
        ++added;
    }
    if (added == 0)
        return 0.0f;
    return sum / static_cast<float>(added);
}

void CCalcEngine::LoadBoardGoods()
{
    m_arrBoardGoods.clear();
    m_boardEntries.clear();
    m_boardGoods.clear();
    if (!m_pBoard)
        return;
    host::IGoodsInfo** list = nullptr;
    const int32_t count = m_pBoard->GetGoodsList(0, &list);
    if (list) {
        m_arrBoardGoods.assign(list, list + std::max(count, 0));
        m_pBoard->ReleaseGoodsList(list);
    }
    m_boardEntries.assign(m_arrBoardGoods.size(), SBoardEntry{});
    m_boardGoods.assign(m_arrBoardGoods.size(), SBoardGoods{});
}

bool CCalcEngine::IsHistoryBoard(const char* boardName)
{
    if (!boardName || !m_host.goodsDirectory)
        return false;
    for (const char* code : kIndexBoards) {
        host::IGoodsInfo* goods = m_host.goodsDirectory->FindGoods(code);
        if (goods && goods->GetName() && std::strcmp(goods->GetName(), boardName) == 0)
            return true;
    }
    return false;
}

void CCalcEngine::LoadBoardHistory(const char* boardName, History& out)
{
    out.clear();
    if (!m_host.boardHistory)
        return;
    int32_t boardNo = 0;
    if (boardName && m_host.goodsDirectory) {
        for (const char* code : kIndexBoards) {
            host::IGoodsInfo* goods = m_host.goodsDirectory->FindGoods(code);
            if (!goods || !goods->GetName() || std::strcmp(goods->GetName(), boardName) != 0)
                continue;
            // The number is the five characters after the first of the short
            // code: "B00012" is board 12.
            const char* shortCode = goods->GetShortCode();
            char digits[6] = {0};
            if (shortCode && std::strlen(shortCode) >= 1)
                std::strncpy(digits, shortCode + 1, 5);
            boardNo = std::atoi(digits);
            break;
        }
    }
    int32_t count = 0;
    const host::SBoardHistoryRecord* records = m_host.boardHistory->GetRecords(boardNo, &count);
    if (!records)
        return;
    out.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i) {
        SBoardHisItem item{};
        CopyCut(item.boardName, sizeof item.boardName, boardName, 63);
        CopyCut(item.goodsCode, sizeof item.goodsCode, records[i].szCode, 10);
        item.firstDate = records[i].nFirstDate;
        item.lastDate = records[i].nLastDate;
        out.push_back(item);
    }
    m_host.boardHistory->ReleaseRecords(records);
}

void CCalcEngine::GetBoardMembers(int32_t date, const History& history, GoodsList& out)
{
    out.clear();
    if (!m_host.goodsDirectory)
        return;
    const auto d = static_cast<uint32_t>(date);
    for (const SBoardHisItem& item : history) {
        if (static_cast<uint32_t>(item.firstDate) <= d && d <= static_cast<uint32_t>(item.lastDate)) {
            host::IGoodsInfo* goods = m_host.goodsDirectory->FindGoods(item.goodsCode);
            if (goods)
                out.push_back(goods);
        }
    }
}

bool CCalcEngine::IsConstituentChanged(int32_t date, host::IKlineChain* calendar,
                                       const History& history)
{
    if (!calendar)
        return false;
    const int32_t p = calendar->IndexOfDate(date);
    if (p <= 0)
        return false;
    const int32_t count = calendar->GetCount();
    for (const SBoardHisItem& item : history) {
        if (calendar->IndexOfDate(item.firstDate) == p)
            return true;
        const int32_t after = calendar->IndexOfDate(item.lastDate) + 1;
        if (after >= 0 && after < count && calendar->GetDate(after) == date)
            return true;
    }
    return false;
}
