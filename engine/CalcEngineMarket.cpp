// Market data access of the engine: the cached day series, moving averages,
// the board goods, the constituent history of the index boards and the
// market panels the selection reads.
#include "engine/CalcEngine.h"
#include "engine/AshareTrader.h"
#include "engine/MarketPanel.h"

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
    for (auto& entry : m_mapKline)
        if (entry.second.series)
            entry.second.series->Release();
    m_mapKline.clear();
}

host::IKlineChain* CCalcEngine::SeriesOnDay(host::IGoodsInfo* goods, int32_t day, int32_t& pos)
{
    // Open addressing by the goods' address; an entry of another day is free.
    constexpr std::size_t kSlots = std::tuple_size_v<decltype(m_dayPositions)>;
    const uint64_t mixed = static_cast<uint64_t>(reinterpret_cast<std::uintptr_t>(goods)) *
                           0x9E3779B97F4A7C15ull;
    SDayPosition* free = nullptr;
    for (std::size_t probe = 0, at = mixed >> 56; probe < kSlots; ++probe, at = (at + 1) % kSlots) {
        SDayPosition& slot = m_dayPositions[at];
        if (slot.day != day || !slot.goods) {
            free = &slot;
            break;
        }
        if (slot.goods == goods) {
            pos = slot.pos;
            return slot.series;
        }
    }
    host::IKlineChain* series = GetKline(goods);
    pos = series ? series->IndexOfDate(day) : -1;
    if (free)
        *free = {goods, series, pos, day};
    return series;
}

host::IKlineChain* CCalcEngine::GetKline(host::IGoodsInfo* goods)
{
    if (!goods)
        return nullptr;
    auto found = m_mapKline.find(goods);
    // A null series is kept too, so the host is asked once per goods.
    if (found == m_mapKline.end())
        found = m_mapKline.emplace(goods, SKlineEntry{goods->GetDayKline(0, -1), -1}).first;
    return found->second.series;
}

void CCalcEngine::CalcMAs(int32_t pos, host::IKlineChain* series, const float* closes, float& ma10,
                          float& ma60, float& ma240)
{
    ma10 = ma60 = ma240 = 0.0f;
    if (closes)
        AveragesOver([closes](int32_t i) { return closes[i]; }, pos, ma10, ma60, ma240);
    else if (series)
        AveragesOver([series](int32_t i) { return series->GetValue(i, host::kFieldClose); }, pos,
                     ma10, ma60, ma240);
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
    if (!m_pBoard)
        return;
    host::IGoodsInfo** list = nullptr;
    const int32_t count = m_pBoard->GetGoodsList(0, &list);
    if (list) {
        m_arrBoardGoods.assign(list, list + std::max(count, 0));
        m_pBoard->ReleaseGoodsList(list);
    }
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

std::shared_ptr<const host::SMarketPanel> CCalcEngine::MakePanel(const std::vector<int32_t>& days,
                                                                 const GoodsList& goods,
                                                                 const uint32_t* delist,
                                                                 const SCalcCondition& condition,
                                                                 uint32_t firstListed)
{
    m_panelError.clear();
    const int32_t rows = std::clamp(condition.valueIndicatorCount, 0, kMaxValueIndicators);
    int32_t fields[kMaxValueIndicators] = {};
    for (int32_t k = 0; k < rows; ++k)
        fields[k] = condition.valueIndicators[k].indicatorId;
    std::vector<host::IKlineChain*> series(goods.size(), nullptr);
    for (std::size_t g = 0; g < goods.size(); ++g)
        if (goods[g] && delist[g] > firstListed)
            series[g] = GetKline(goods[g]);
    host::SPanelRequest request;
    request.days = days.data();
    request.dayCount = days.size();
    request.goods = goods.data();
    request.series = series.data();
    request.goodsCount = goods.size();
    request.fields = fields;
    request.fieldCount = rows;
    if (m_host.panels) {
        std::size_t notRising = host::kEveryDateRises;
        auto panel = m_host.panels->Panel(request, notRising);
        if (notRising < goods.size())
            m_panelError = engine::FallingDatesMessage(goods[notRising]);
        if (panel || !m_panelError.empty())
            return panel;
    }
    // Each series is looked at once for the engine's life.
    for (std::size_t g = 0; g < goods.size(); ++g) {
        if (!series[g])
            continue;
        SKlineEntry& entry = m_mapKline[goods[g]];
        if (entry.rises < 0)
            entry.rises = engine::DatesRise(series[g]) ? 1 : 0;
        if (entry.rises == 0) {
            m_panelError = engine::FallingDatesMessage(goods[g]);
            return nullptr;
        }
    }
    return engine::PanelFromCalls(request);
}

void CCalcEngine::PlanBoardPanel(const std::vector<int32_t>& days, host::IKlineChain* calendar,
                                 int32_t start, int32_t last)
{
    m_switchDays.clear();
    m_boardPanel.reset();
    m_nPanelFirst = 0;
    const SCalcCondition& condition = m_settings.condition;
    const int32_t rows = std::clamp(condition.valueIndicatorCount, 0, kMaxValueIndicators);
    m_panelFields.clear();
    for (int32_t k = 0; k < rows; ++k)
        m_panelFields.push_back(condition.valueIndicators[k].indicatorId);
    m_boardDelist.assign(m_arrBoardGoods.size(), 0);
    m_nRunFirstDay = start < last ? static_cast<uint32_t>(days[static_cast<std::size_t>(start)]) : 0;
    for (std::size_t g = 0; g < m_arrBoardGoods.size(); ++g)
        if (host::IGoodsInfo* goods = m_arrBoardGoods[g])
            m_boardDelist[g] = static_cast<uint32_t>(goods->GetDelistDate());
    // The regular switch days follow from the calendar alone, as the day
    // loop finds them.
    int32_t lastSwitch = 0;
    for (int32_t i = start; i < last; ++i) {
        const int32_t day = days[static_cast<std::size_t>(i)];
        if (!IsSamePeriod(m_settings.beginDate, lastSwitch, day, calendar, condition.switchPeriod,
                          condition.customSwitchDays)) {
            m_switchDays.push_back(day);
            lastSwitch = day;
        }
    }
}

const host::SMarketPanel* CCalcEngine::BoardRow(int32_t day, const SCalcCondition& condition,
                                                std::size_t& row)
{
    // Rows of this many days at a time: the panel of a daily run over the
    // whole market would not fit in memory at once.
    constexpr std::size_t kBlockDays = 64;
    const int32_t rows = std::clamp(condition.valueIndicatorCount, 0, kMaxValueIndicators);
    std::vector<int32_t> fields(static_cast<std::size_t>(rows));
    for (int32_t k = 0; k < rows; ++k)
        fields[static_cast<std::size_t>(k)] = condition.valueIndicators[k].indicatorId;
    if (m_switchDays.empty() || fields != m_panelFields)
        return nullptr;
    const auto found = std::lower_bound(m_switchDays.begin(), m_switchDays.end(), day,
                                        [](int32_t a, int32_t b) {
                                            return static_cast<uint32_t>(a) < static_cast<uint32_t>(b);
                                        });
    if (found == m_switchDays.end() || *found != day)
        return nullptr;
    const auto index = static_cast<std::size_t>(found - m_switchDays.begin());
    if (!m_boardPanel || index < m_nPanelFirst || index >= m_nPanelFirst + m_boardPanel->Rows()) {
        const std::size_t end = std::min(index + kBlockDays, m_switchDays.size());
        const std::vector<int32_t> days(m_switchDays.begin() + static_cast<std::ptrdiff_t>(index),
                                        m_switchDays.begin() + static_cast<std::ptrdiff_t>(end));
        m_boardPanel.reset();
        m_boardPanel = MakePanel(days, m_arrBoardGoods, m_boardDelist.data(), condition, m_nRunFirstDay);
        m_nPanelFirst = index;
        if (!m_boardPanel)
            return nullptr;
    }
    row = index - m_nPanelFirst;
    return m_boardPanel.get();
}
