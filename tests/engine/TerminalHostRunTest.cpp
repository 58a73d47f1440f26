// A whole run over the terminal's own host: its goods, series, indicators,
// board directory and host directory serve the engine as they serve the
// module; a run reads the same whether its market panels are the host's or
// made from the series' calls.
#include "common/Text.h"
#include "engine/CalcEngine.h"
#include "index/YieldItem.h"
#include "terminal/host/EngineServices.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/model/MarketBuilder.h"
#include "tests/support/CapturedRun.h"
#include "tests/support/Builders.h"
#include "tests/support/CommandStreams.h"
#include "tests/support/EngineTestMarket.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(TerminalHostRun, RanksByTheHostsIndicatorsAndSavesUnderItsDirectory)
{
    std::vector<int32_t> dates;
    std::vector<float> a, b, c;
    for (int32_t d : {20240102, 20240103, 20240104, 20240105, 20240108, 20240109, 20240110,
                      20240111, 20240112, 20240115, 20240116, 20240117}) {
        dates.push_back(d);
        const float i = static_cast<float>(dates.size());
        a.push_back(10.0f + 0.1f * i);
        b.push_back(20.0f - 0.1f * i);
        c.push_back(5.0f + 0.05f * i);
    }
    const int roe = terminal::CMarketBuilder::IndicatorIndex("净资产收益率");
    ASSERT_GE(roe, 0);
    terminal::CMarketBuilder builder;
    builder.Calendar(dates)
        .Stock("SHHQ600000", "浦发银行", a)
        .Stock("SHHQ600001", "甲股份", b)
        .Stock("SZHQ000001", "乙股份", c)
        .Goods("SHHQ510050", "50ETF", terminal::EGoodsKind::Fund, a)
        .ReportByName("SHHQ600000", 20231231, 20240101, {{"净资产收益率", 12.0f}})
        .ReportByName("SHHQ600001", 20231231, 20240101, {{"净资产收益率", 15.0f}})
        .ReportByName("SZHQ000001", 20231231, 20240101, {{"净资产收益率", 3.0f}})
        .Board("沪深A股", {"内地股市"}, {"SHHQ600000", "SHHQ600001", "SZHQ000001"});
    auto host = terminal::CTerminalHost::Create(builder.Build());

    SEngineHost services;
    services.goodsDirectory = host->GoodsDirectory();
    services.goodsById = host->GoodsById();
    services.boardHistory = host->BoardHistory();
    services.finance = host->FinanceIndicators();
    services.root = host.get();
    services.messages = host->MessageService();
    host::IBoard* board =
        host->BoardDirectory()->FindBoard(common::Utf8ToGbk("内地股市\\沪深A股").c_str());
    ASSERT_NE(board, nullptr);

    SCalcSettings s = builders::BasicSettings(dates[1], 2);
    s.condition.valueIndicators[0].indicatorId = terminal::kFirstIndicatorId + roe;
    s.condition.switchPeriod = kPeriodWeekly;
    s.condition.writeHoldingsReport = 1;
    const std::string report = host->HomeDir() + "Quantor/External/Pool.csv";
    std::strcpy(s.condition.holdingsReportPath, report.c_str());

    CCalcEngine engine(services);
    engine.SetSettings(s);
    engine.SetBoard(board);
    engine.RunSimulation(nullptr);
    const SRunSummary& run = engine.LastRun();
    EXPECT_TRUE(run.saved);
    EXPECT_EQ(run.days, 10);
    EXPECT_EQ(fs::file_size(fs::path(host->HomeDir()) / "Quantor" / "External" / "AtvIdx900001.dat"),
              10 * sizeof(SYieldItem));

    std::ifstream in(report, std::ios::binary);
    std::string header, first, second;
    std::getline(in, header);
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(first.substr(0, 16), "20240103,600001,");
    EXPECT_EQ(second.substr(0, 16), "20240103,600000,");
    EXPECT_NE(first.find(common::Utf8ToGbk("甲股份")), std::string::npos);
}

// A board whose goods break the plain case of bars that follow the calendar
// one for one: suspensions, a bar on a Saturday, a late listing, a
// delisting, ties and -0 on the first row, and values the first row's range
// turns away; on request also a date twice or a date that falls, which no
// run may read.
enum class EDates { rising, repeated, falling, calendarFalls };

class CBoardRunMarket {
public:
    // dates: whether one stock's dates stop rising; twice: the board lists
    // its first stock twice.
    explicit CBoardRunMarket(EDates dates = EDates::rising, bool twice = false)
        : m_days(enginetest::Weekdays(20240102, 90))
    {
        const float x = terminal::CMarketBuilder::kNoBar;
        terminal::CMarketBuilder builder;
        builder.Calendar(m_days);
        auto closes = [this](float base, float phase) {
            std::vector<float> out;
            for (std::size_t i = 0; i < m_days.size(); ++i) {
                const float t = static_cast<float>(i);
                out.push_back(base + 0.03f * base * std::sin(0.21f * t + phase) + 0.002f * base * t);
            }
            return out;
        };
        auto stock = [&](const std::string& code, std::vector<float> c) {
            builder.Stock(code, "股" + code.substr(8), c);
            m_codes.push_back(code);
        };
        stock("SHHQ600000", closes(10, 0.0f)); // every day
        std::vector<float> suspended = closes(12, 1.0f);
        for (const std::size_t day : {5u, 20u, 21u, 22u, 23u, 24u, 25u, 26u, 27u, 28u, 29u, 61u})
            suspended[day] = x;
        stock("SHHQ600001", suspended);
        // Every calendar day and two Saturdays.
        std::vector<terminal::SBarSpec> bars;
        const std::vector<float> saturdayStock = closes(8, 2.0f);
        for (std::size_t i = 0; i < m_days.size(); ++i) {
            const float c = saturdayStock[i];
            bars.push_back({m_days[i], c, c, c, c, 10000.0f, 10000.0f * c});
            if (m_days[i] == 20240105 || m_days[i] == 20240216)
                bars.push_back({m_days[i] + 1, c, c, c, c, 10000.0f, 10000.0f * c});
        }
        builder.GoodsBars("SHHQ600002", "周六股", terminal::EGoodsKind::Stock, bars);
        m_codes.push_back("SHHQ600002");
        std::vector<float> late = closes(20, 3.0f);
        std::fill(late.begin(), late.begin() + 31, x);
        stock("SHHQ600003", late);
        std::vector<float> delisted = closes(15, 4.0f);
        delisted.resize(45);
        stock("SHHQ600004", delisted);
        builder.Delist("SHHQ600004", m_days[45]);
        stock("SHHQ600005", closes(9, 5.0f));  // a date twice, if asked, set below
        stock("SHHQ600006", closes(11, 6.0f)); // a date that falls, if asked, set below
        for (int k = 7; k < 14; ++k)
            stock((k < 10 ? "SHHQ60000" : "SHHQ6000") + std::to_string(k),
                  closes(5.0f + static_cast<float>(k), static_cast<float>(k)));

        // The first row (净资产收益率): reports every three weeks, with ties
        // among the goods, -0 against 0, and values above the row's range.
        // The goods with unordered dates rank first on both rows, so that a
        // bar read other than by the search shows in the holdings.
        const float values[][5] = {
            {9.0f, 9.0f, 4.0f, 9.0f, 7.0f},       // 600000
            {7.0f, 9.0f, 9.0f, 0.0f, -0.0f},      // 600001
            {9.0f, 500.0f, 7.0f, 7.0f, 9.0f},     // 600002
            {0.0f, 0.0f, 12.0f, 12.0f, 3.0f},     // 600003 (no bar before day 31)
            {12.0f, 12.0f, 12.0f, 0.0f, 0.0f},    // 600004 (delisted on day 45)
            {40.0f, 40.0f, 40.0f, 40.0f, 40.0f},  // 600005, always on top
            {45.0f, 45.0f, 45.0f, 45.0f, 45.0f},  // 600006, always on top
            {-0.0f, -0.0f, 0.0f, 7.0f, -0.0f},    // 600007
            {0.0f, 0.0f, -0.0f, 7.0f, 0.0f},      // 600008
            {-0.0f, 9.0f, 0.0f, 250.0f, -0.0f},   // 600009
            {7.0f, -0.0f, -3.0f, 9.0f, 0.0f},     // the rest
        };
        const std::size_t publish[] = {0, 15, 30, 45, 60};
        for (std::size_t g = 0; g < m_codes.size(); ++g) {
            const float* row = values[std::min<std::size_t>(g, 10)];
            for (std::size_t r = 0; r < 5; ++r) {
                // Earnings per share: the ratio row is the close over it.
                const float eps = g == 5 || g == 6
                                      ? 20.0f
                                      : 0.5f + 0.1f * static_cast<float>((g * 7 + r * 3) % 11);
                builder.ReportByName(m_codes[g], m_days[publish[r]] - 100, m_days[publish[r]],
                                     {{"净资产收益率", row[r]}, {"市盈率", eps}});
            }
        }
        std::vector<std::string> listed = m_codes;
        if (twice)
            listed.push_back(m_codes.front());
        builder.Board("沪深A股", {"内地股市"}, listed);
        auto market = builder.Build();
        for (auto& goods : market->goods) {
            if (dates == EDates::repeated && goods->fullCode() == "SHHQ600005") {
                // The second bar of the day trades far from the first.
                goods->bars.dates[40] = goods->bars.dates[39];
                for (auto* column : {&goods->bars.open, &goods->bars.high, &goods->bars.low,
                                     &goods->bars.close})
                    (*column)[40] *= 1.5f;
            }
            if (dates == EDates::calendarFalls && goods->fullCode() == "SHHQ000001")
                std::swap(goods->bars.dates[60], goods->bars.dates[61]);
            if (dates == EDates::falling && goods->fullCode() == "SHHQ600006")
                std::swap(goods->bars.dates[50], goods->bars.dates[51]);
        }
        m_host = terminal::CTerminalHost::Create(std::move(market));
    }

    const std::vector<int32_t>& Days() const { return m_days; }
    terminal::CTerminalHost& Host() { return *m_host; }
    host::IBoard* Board()
    {
        return m_host->BoardDirectory()->FindBoard(
            common::Utf8ToGbk("内地股市\\沪深A股").c_str());
    }

private:
    std::vector<int32_t> m_days;
    std::vector<std::string> m_codes;
    std::unique_ptr<terminal::CTerminalHost> m_host;
};

// What a run gives: its index series and both reports, byte for byte.
struct SRunBytes {
    std::string series, holdings, funds;
    bool operator==(const SRunBytes&) const = default;
};

SRunBytes RunOnce(CBoardRunMarket& market, const SCalcSettings& settings, bool hostPanels,
                  std::string* failure = nullptr)
{
    SEngineHost services = terminal::EngineServicesOf(market.Host());
    if (!hostPanels)
        services.panels = nullptr;
    CCalcEngine engine(services);
    engine.SetSettings(settings);
    engine.SetBoard(market.Board());
    const support::SCapturedRun run = support::RunCapturing(engine);
    if (failure)
        *failure = engine.LastRun().failure;
    SRunBytes bytes;
    bytes.series.assign(reinterpret_cast<const char*>(run.series.data()),
                        run.series.size() * sizeof(SYieldItem));
    bytes.holdings = run.holdings;
    bytes.funds = run.funds;
    return bytes;
}

// The runs each variant is compared over: every selection method, a switch
// every day and every month.
std::vector<std::pair<std::string, SCalcSettings>> RunCases(CBoardRunMarket& market)
{
    struct SCase {
        const char* name;
        uint8_t method;
        uint8_t period;
    };
    const SCase cases[] = {
        {"value, daily", kSelectValueOnly, kPeriodDaily},
        {"value, monthly", kSelectValueOnly, kPeriodMonthly},
        {"tech then value, daily", kSelectTechThenValue, kPeriodDaily},
        {"tech then value, monthly", kSelectTechThenValue, kPeriodMonthly},
        {"value then tech, daily", kSelectValueThenTech, kPeriodDaily},
        {"value then tech, monthly", kSelectValueThenTech, kPeriodMonthly},
    };
    std::vector<std::pair<std::string, SCalcSettings>> out;
    for (const SCase& c : cases) {
        SCalcSettings s = builders::BasicSettings(market.Days()[1], 4);
        SCalcCondition& cond = s.condition;
        cond.selectMethod = c.method;
        cond.techFlags = kTechMa10AboveMa60;
        cond.switchPeriod = c.period;
        cond.valueIndicatorCount = 2;
        // First row: 净资产收益率, best 6 within [-100, 100]; second: 市盈率
        // (a ratio to the close, read bar by bar), lowest 4.
        cond.valueIndicators[0].indicatorId = terminal::kFirstIndicatorId +
                                              terminal::CMarketBuilder::IndicatorIndex("净资产收益率");
        cond.valueIndicators[0].lowBound = -100.0f;
        cond.valueIndicators[0].highBound = 100.0f;
        cond.valueIndicators[0].topCount = 6;
        cond.valueIndicators[1] = cond.valueIndicators[0];
        cond.valueIndicators[1].indicatorId = terminal::kFirstIndicatorId +
                                              terminal::CMarketBuilder::IndicatorIndex("市盈率");
        cond.valueIndicators[1].lowBound = 0.0f;
        cond.valueIndicators[1].highBound = 1e9f;
        cond.valueIndicators[1].ascending = 1;
        cond.valueIndicators[1].topCount = 4;
        cond.writeHoldingsReport = 1;
        std::strcpy(cond.holdingsReportPath, (market.Host().HomeDir() + "pool.csv").c_str());
        out.emplace_back(c.name, s);
    }
    return out;
}

TEST(TerminalHostRun, BoardReadsTheSameThroughTheHostsPanelsOrTheSeriesCalls)
{
    CBoardRunMarket market;
    for (const auto& [name, s] : RunCases(market)) {
        SCOPED_TRACE(name);
        const SRunBytes first = RunOnce(market, s, true);
        // From the second day to the one before the last, as every run.
        ASSERT_EQ(first.series.size(), (market.Days().size() - 2) * sizeof(SYieldItem));
        // More than the headers: the run held stocks.
        ASSERT_GT(std::count(first.holdings.begin(), first.holdings.end(), '\n'), 10);
        EXPECT_EQ(RunOnce(market, s, false), first) << "the host's calls";
    }
}

// A series whose dates do not rise has no one bar for a day: a run over it
// is refused before it writes anything, naming the goods, whether the host
// makes the panels or the engine makes them from the calls.
TEST(TerminalHostRun, ASeriesWhoseDatesDoNotRiseIsRefusedNamingTheGoods)
{
    const struct {
        EDates dates;
        const char* code;
    } cases[] = {{EDates::repeated, "SHHQ600005"},
                 {EDates::falling, "SHHQ600006"},
                 {EDates::calendarFalls, "SHHQ000001"}};
    for (const auto& c : cases) {
        CBoardRunMarket market(c.dates);
        for (const auto& [name, s] : RunCases(market)) {
            for (bool hostPanels : {true, false}) {
                SCOPED_TRACE(name + (hostPanels ? ", host panels" : ", calls"));
                market.Host().ClearMessages();
                std::string failure;
                const SRunBytes run = RunOnce(market, s, hostPanels, &failure);
                EXPECT_TRUE(run.series.empty());
                EXPECT_TRUE(run.holdings.empty());
                EXPECT_NE(failure.find(c.code), std::string::npos) << failure;
                EXPECT_NE(failure.find("日线日期不是逐日递增的"), std::string::npos) << failure;
                const std::vector<std::string> shown = market.Host().Messages();
                ASSERT_EQ(shown.size(), 1u);
                EXPECT_EQ(shown.front(), failure);
            }
        }
    }
}

} // namespace

namespace {

// After a run has read the board through its panel, a selection with other
// rows (a caller's own condition) reads those rows' values, not the ones the
// run's panel holds.
TEST(TerminalHostRun, ASelectionWithOtherRowsAfterARunReadsThoseRows)
{
    CBoardRunMarket market;
    // The run ranks by 净资产收益率 alone, whose values hold for a report's
    // bars; the later selection by 资产负债率, which no report gives (0 for
    // every stock: board order).
    SCalcSettings run = RunCases(market).front().second;
    run.condition.valueIndicatorCount = 1;
    SCalcCondition other = run.condition;
    other.valueIndicators[0].indicatorId =
        terminal::kFirstIndicatorId + terminal::CMarketBuilder::IndicatorIndex("资产负债率");
    auto codes = [](const CCalcEngine::HoldList& list) {
        std::vector<std::string> out;
        for (const SHoldItem& h : list)
            out.push_back(h.goods->GetFullCode());
        return out;
    };
    // Every day, by an engine that ran first and by a fresh one (which reads
    // by search: no run, no cursors).
    SEngineHost services = terminal::EngineServicesOf(market.Host());
    CCalcEngine ran(services);
    ran.SetSettings(run);
    ran.SetBoard(market.Board());
    ran.RunSimulation(nullptr);
    CCalcEngine fresh(services);
    fresh.SetBoard(market.Board());
    fresh.LoadBoardGoods();
    // Backwards: the first day asked lies in the stretch the run read last.
    for (std::size_t i = market.Days().size() - 2; i >= 1; --i) {
        CCalcEngine::HoldList afterRun, alone;
        ran.SelectStocks(market.Days()[i], other, ran.BoardGoods(), afterRun);
        fresh.SelectStocks(market.Days()[i], other, fresh.BoardGoods(), alone);
        EXPECT_EQ(codes(afterRun), codes(alone)) << "day " << market.Days()[i];
    }
}

} // namespace

namespace {

// A board that lists a goods twice runs the same with the host's panels or
// panels made from the series' calls.
TEST(TerminalHostRun, ABoardListingAGoodsTwiceRunsAlikeThroughPanelsOrCalls)
{
    CBoardRunMarket market(EDates::rising, true);
    for (const auto& [name, s] : RunCases(market)) {
        SCOPED_TRACE(name);
        EXPECT_EQ(RunOnce(market, s, true), RunOnce(market, s, false));
    }
}

} // namespace
