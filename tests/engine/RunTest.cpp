// Whole runs of the engine over small markets: the days simulated, the run
// messages, the index file (and that a cancelled or failed run keeps the
// previous one), the holdings and funds reports and their exact formats, and
// a delisted holding that passes through the fallback fund.
#include "common/Text.h"
#include "engine/CalcEngine.h"
#include "engine/RunLock.h"
#include "index/IndexFile.h"
#include "index/YieldItem.h"
#include "tests/support/Builders.h"
#include "tests/support/CountedGoods.h"
#include "tests/support/EngineTestMarket.h"
#include "tests/support/NoTableFinance.h"
#include "tests/support/SmallDisk.h"
#include "work/SafeMessageHelper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using enginetest::CCountedGoods;
using enginetest::CEngineTestMarket;
using enginetest::CNoTableFinance;
using enginetest::kNoBar;

// Hands out one goods through a counter, so a test can act on a read of its
// series while a run is in progress (the host's series have no such hook).
class CHookedDirectory final : public host::IGoodsDirectory {
public:
    CHookedDirectory(host::IGoodsDirectory* inner, const char* code, CCountedGoods& hooked)
        : m_inner(inner), m_code(code), m_hooked(hooked)
    {
    }
    host::IGoodsInfo* FindGoods(const char* fullCode) override
    {
        if (fullCode != nullptr && m_code == fullCode)
            return &m_hooked;
        return m_inner->FindGoods(fullCode);
    }

private:
    host::IGoodsDirectory* m_inner;
    std::string m_code;
    CCountedGoods& m_hooked;
};

struct SMessage {
    int32_t id, data, value;
    bool operator==(const SMessage&) const = default;
};

class CCollector final : public ISafeMessageEvent {
public:
    std::vector<SMessage> messages;
    void OnSafeMessage(int32_t, int32_t id, int32_t data, int32_t value) override
    {
        messages.push_back({id, data, value});
    }
};

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Temporary files of reports or index files in folder (".part-" names).
int TempFilesIn(const fs::path& folder)
{
    int n = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        n += entry.path().filename().string().find(".part-") != std::string::npos ? 1 : 0;
    return n;
}

// A funds report row split as {row, date, then five amounts}, each amount
// with exactly two decimals; empty when the row has another form.
std::vector<std::string> FundsFields(const std::string& row)
{
    std::vector<std::string> fields{row};
    std::size_t from = 0;
    while (from <= row.size()) {
        const std::size_t comma = std::min(row.find(',', from), row.size());
        fields.push_back(row.substr(from, comma - from));
        from = comma + 1;
    }
    if (fields.size() != 7 || fields[1].size() != 8 ||
        fields[1].find_first_not_of("0123456789") != std::string::npos)
        return {};
    for (std::size_t i = 2; i < fields.size(); ++i) {
        const std::string& f = fields[i];
        const std::size_t dot = f.find('.');
        if (dot == std::string::npos || dot == 0 || f.size() - dot != 3 ||
            f.find_first_not_of("-0123456789.") != std::string::npos)
            return {};
    }
    return fields;
}

class RunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() /
              ("veltrum_run_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        market.SetHomeDir(dir.string());
        relay.SetReceiver(&collector);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path IndexFile() const { return dir / "Quantor" / "External" / "AtvIdx900001.dat"; }

    std::vector<SYieldItem> ReadIndex() const
    {
        const std::string bytes = ReadFile(IndexFile());
        std::vector<SYieldItem> items(bytes.size() / sizeof(SYieldItem));
        if (!items.empty())
            std::memcpy(items.data(), bytes.data(), items.size() * sizeof(SYieldItem));
        EXPECT_EQ(bytes.size() % sizeof(SYieldItem), 0u);
        return items;
    }

    // A flat stock on every calendar day, ranked by its value field.
    static void BoardStock(CEngineTestMarket& on, const std::string& code,
                           const std::string& name, float close, float value, std::size_t days)
    {
        on.Stock(code, name, std::vector<float>(days, close));
        on.Values(code, builders::kValueField, std::vector<float>(days, value));
        on.AddToBoard(code);
    }
    void BoardStock(const std::string& code, const std::string& name, float close, float value,
                    std::size_t days)
    {
        BoardStock(market, code, name, close, value, days);
    }

    void Run(const SCalcSettings& settings, const std::atomic<uint8_t>* stop = nullptr)
    {
        RunOn(market.Services(), market.Board(), settings, stop);
    }
    void RunOn(const SEngineHost& services, host::IBoard* board, const SCalcSettings& settings,
               const std::atomic<uint8_t>* stop = nullptr)
    {
        CCalcEngine engine(services);
        engine.SetSettings(settings);
        engine.SetBoard(board);
        engine.SetRelay(&relay);
        engine.RunSimulation(stop);
        relay.Dispatch();
        summary = engine.LastRun();
    }

    // The value of the run's 103 message, -1 when none came.
    int32_t SavedValue() const
    {
        for (const SMessage& m : collector.messages)
            if (m.id == kMsgRunSaved)
                return m.value;
        return -1;
    }

    int Count(int32_t id) const
    {
        int n = 0;
        for (const SMessage& m : collector.messages)
            n += m.id == id ? 1 : 0;
        return n;
    }

    fs::path dir;
    CEngineTestMarket market;
    CCollector collector;
    CSafeMessageHelper relay;
    SRunSummary summary;
};

TEST_F(RunTest, TwoHundredFiftyBarsSimulateTwoHundredFortyNineDays)
{
    const auto dates = enginetest::Weekdays(20230102, 250);
    market.Calendar(dates);
    BoardStock("SHHQ600000", "浦发银行", 10.0f, 1.0f, 250);
    Run(builders::BasicSettings(dates[0], 1));

    const auto& msgs = collector.messages;
    ASSERT_GE(msgs.size(), 4u);
    EXPECT_EQ(msgs.front(), (SMessage{kMsgRunState, kRunStateShow, 249}));
    for (int day = 1; day <= 249; ++day)
        EXPECT_EQ(msgs[static_cast<std::size_t>(day)], (SMessage{kMsgRunProgress, 0, day}));
    ASSERT_EQ(msgs.size(), 253u);
    EXPECT_EQ(msgs[250], (SMessage{kMsgRunState, 0, 0}));
    EXPECT_EQ(msgs[251], (SMessage{kMsgRunSaved, 0, 1}));
    EXPECT_EQ(msgs[252], (SMessage{kMsgRunEnded, 0, 1}));

    const auto items = ReadIndex();
    ASSERT_EQ(items.size(), 249u);
    for (std::size_t i = 0; i < items.size(); ++i)
        ASSERT_EQ(items[i].nDate, dates[i]);
    EXPECT_TRUE(summary.saved);
    EXPECT_EQ(summary.days, 249);
    EXPECT_EQ(summary.indexFile, market.HostDirectory() + "Quantor\\External\\AtvIdx900001.dat");
}

// The host root with its directory given without the trailing separator
// (the host's contract has one; a host that leaves it off must not make
// the run write where the module cannot read).
class CBareDirectoryRoot final : public host::IHostRoot {
public:
    explicit CBareDirectoryRoot(host::IHostRoot& inner) : m_inner(inner) {}
    void GetHostDirectory(char* buffer256) override
    {
        m_inner.GetHostDirectory(buffer256);
        const std::size_t n = std::strlen(buffer256);
        if (n > 0 && (buffer256[n - 1] == '/' || buffer256[n - 1] == '\\'))
            buffer256[n - 1] = '\0';
    }
    int32_t QueryService(int32_t id, void** out) override { return m_inner.QueryService(id, out); }
    host::ICommandSite* GetCommandSite(int32_t id) override { return m_inner.GetCommandSite(id); }
    host::IHostTooltip* CreateTooltip(host::HostWnd owner, int32_t reserved) override
    {
        return m_inner.CreateTooltip(owner, reserved);
    }
    host::HostWnd GetMainWindow() override { return m_inner.GetMainWindow(); }
    int32_t GetScreenDpi() override { return m_inner.GetScreenDpi(); }

private:
    host::IHostRoot& m_inner;
};

TEST_F(RunTest, IndexFileGoesWhereTheModuleReadsItWithoutATrailingSeparator)
{
    const auto dates = enginetest::Weekdays(20230102, 10);
    market.Calendar(dates);
    BoardStock("SHHQ600000", "浦发银行", 10.0f, 1.0f, 10);
    SEngineHost services = market.Services();
    CBareDirectoryRoot bare(market.Host());
    services.root = &bare;
    const std::string hostDir = HostDirectory(&bare);
    ASSERT_FALSE(hostDir.empty());
    ASSERT_NE(hostDir.back(), '/');
    RunOn(services, market.Board(), builders::BasicSettings(dates[0], 1));

    EXPECT_TRUE(summary.saved);
    EXPECT_EQ(summary.indexFile, IndexFilePath(hostDir));
    EXPECT_EQ(ReadIndex().size(), 9u);
}

TEST_F(RunTest, ASecondRunInTheSameEngineGivesTheSameIndex)
{
    // Daily switching over stocks that trade, pause and come back, so the
    // cached series, their remembered positions and the rebalancers' state
    // are all exercised, then reused by the second run.
    const auto dates = enginetest::Weekdays(20240101, 60);
    market.Calendar(dates);
    for (int i = 0; i < 6; ++i) {
        const std::string code = "SHHQ60000" + std::to_string(i);
        std::vector<float> closes;
        for (int d = 0; d < 60; ++d)
            closes.push_back((d + i) % 9 == 0 ? kNoBar : 10.0f + float((d * (i + 3)) % 7));
        market.Stock(code, "股", closes);
        std::vector<float> values;
        for (int d = 0; d < 60; ++d)
            values.push_back(float((d * 7 + i * 3) % 11));
        market.Values(code, builders::kValueField, values);
        market.AddToBoard(code);
    }
    SCalcSettings s = builders::BasicSettings(dates[1], 3);
    s.condition.switchPeriod = kPeriodDaily;
    s.condition.rebalanceFlags = kRebalancePeriodic | kRebalanceTotal | kRebalanceSingle;
    s.condition.stockDeviationPct = 5.0f;
    s.condition.fixedIncomeRate = 0.02f;
    s.configure.fixedEquityPct = 60.0f;

    CCalcEngine engine(market.Services());
    engine.SetSettings(s);
    engine.SetBoard(market.Board());
    engine.RunSimulation(nullptr);
    const std::string first = ReadFile(IndexFile());
    engine.RunSimulation(nullptr);
    EXPECT_EQ(ReadFile(IndexFile()), first);
    EXPECT_EQ(first.size(), 58 * sizeof(SYieldItem));
    EXPECT_GT(engine.LastRun().feesPaid, 0.0);
}

TEST_F(RunTest, StartPositions)
{
    const auto dates = enginetest::Weekdays(20240101, 10);
    struct SCase {
        int32_t begin;
        int32_t days;
    };
    const SCase cases[] = {
        {20200101, 9},  // before the first bar: from bar 0
        {dates[3], 6},
        {dates[8], 1},  // the second-to-last bar: its own day only
    };
    market.Calendar(dates);
    for (const SCase& c : cases) {
        collector.messages.clear();
        Run(builders::BasicSettings(c.begin, 1));
        EXPECT_EQ(summary.refusedLastDay, 0) << c.begin;
        EXPECT_EQ(collector.messages.front(), (SMessage{kMsgRunState, kRunStateShow, c.days}))
            << c.begin;
        EXPECT_EQ(Count(kMsgRunProgress), c.days) << c.begin;
        EXPECT_EQ(ReadIndex().size(), static_cast<std::size_t>(c.days)) << c.begin;
        EXPECT_EQ(collector.messages.back(), (SMessage{kMsgRunEnded, 0, 1}));
        EXPECT_EQ(Count(kMsgRunSaved), 1);
    }
}

TEST_F(RunTest, AStartWithoutADayToSimulateIsRefusedBeforeAnythingIsWritten)
{
    const auto dates = enginetest::Weekdays(20240101, 10);
    market.Calendar(dates);
    BoardStock("SHHQ600000", "浦发银行", 10.0f, 1.0f, 10);
    fs::create_directories(IndexFile().parent_path());
    std::ofstream(IndexFile(), std::ios::binary) << "previous";
    std::ofstream(dir / "a.csv") << "old holdings";
    std::ofstream(dir / "900001资金状况.txt") << "old funds";

    // The last bar is never simulated: a start on it or later has no day.
    for (const int32_t begin : {dates[9], dates[9] + 1, 20300101}) {
        collector.messages.clear();
        SCalcSettings s = builders::BasicSettings(begin, 1);
        s.condition.writeHoldingsReport = 1;
        std::strcpy(s.condition.holdingsReportPath, (dir / "a.csv").string().c_str());
        Run(s);
        EXPECT_EQ(collector.messages, (std::vector<SMessage>{{kMsgRunEnded, 0, 1}})) << begin;
        EXPECT_FALSE(summary.started) << begin;
        EXPECT_EQ(summary.refusedLastDay, dates[9]) << begin;
        EXPECT_NE(summary.failure.find("2024-01-12"), std::string::npos) << summary.failure;
        EXPECT_EQ(ReadFile(IndexFile()), "previous") << begin;
        EXPECT_EQ(ReadFile(dir / "a.csv"), "old holdings") << begin;
        EXPECT_EQ(ReadFile(dir / "900001资金状况.txt"), "old funds") << begin;
        EXPECT_TRUE(market.Messages().empty());
    }
}

TEST_F(RunTest, DaysWithSelectedStocksAreCounted)
{
    const auto dates = enginetest::Weekdays(20240101, 10);
    market.Calendar(dates);
    BoardStock("SHHQ600000", "浦发银行", 10.0f, 5.0f, 10);
    SCalcSettings s = builders::BasicSettings(dates[0], 1);
    Run(s);
    EXPECT_EQ(summary.selectionDays, 1); // the month's one switch day
    s.condition.switchPeriod = kPeriodDaily;
    Run(s);
    EXPECT_EQ(summary.selectionDays, 9);
    // A value range no stock lies in: the run goes on with nothing selected.
    s.condition.valueIndicators[0].lowBound = 0.0f;
    s.condition.valueIndicators[0].highBound = 0.0f;
    Run(s);
    EXPECT_TRUE(summary.saved);
    EXPECT_EQ(summary.days, 9);
    EXPECT_EQ(summary.selectionDays, 0);
}

TEST_F(RunTest, RunsThatDoNotStart)
{
    struct SCase {
        const char* name;
        std::vector<int32_t> calendar; // empty: no calendar goods
        bool financeTable;
        std::vector<SMessage> expected;
    };
    const SCase cases[] = {
        {"no calendar", {}, true, {}},
        {"single bar", {20240102}, true, {{kMsgRunEnded, 0, 1}}},
        {"no indicator table", {20240102, 20240103}, false, {{kMsgRunEnded, 0, 1}}},
    };
    for (const SCase& c : cases) {
        CEngineTestMarket h;
        h.SetHomeDir(dir.string());
        if (!c.calendar.empty())
            h.Calendar(c.calendar);
        SEngineHost services = h.Services();
        CNoTableFinance noTable(services.finance);
        if (!c.financeTable)
            services.finance = &noTable;
        CCollector seen;
        CSafeMessageHelper r;
        r.SetReceiver(&seen);
        CCalcEngine engine(services);
        engine.SetSettings(builders::BasicSettings(20240102, 1));
        engine.SetRelay(&r);
        engine.RunSimulation(nullptr);
        r.Dispatch();
        EXPECT_EQ(seen.messages, c.expected) << c.name;
        EXPECT_FALSE(engine.LastRun().started) << c.name;
        EXPECT_FALSE(fs::exists(IndexFile())) << c.name;
    }
}

TEST_F(RunTest, FirstIndexValueLosesOnlyTheFees)
{
    const auto dates = enginetest::Weekdays(20240101, 3);
    market.Calendar(dates);
    Run(builders::BasicSettings(dates[0], 1)); // an empty board buys nothing
    auto items = ReadIndex();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].fClose, 1000.0f);

    // A stock's first bar has no previous close and counts as limit-up, so
    // the run starts a day later. (The same market with the stock added.)
    CEngineTestMarket withStock;
    withStock.SetHomeDir(dir.string());
    withStock.Calendar(dates);
    BoardStock(withStock, "SHHQ600000", "浦发银行", 12.34f, 1.0f, 3);
    RunOn(withStock.Services(), withStock.Board(), builders::BasicSettings(dates[1], 1));
    items = ReadIndex();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_LT(items[0].fClose, 1000.0f);
    EXPECT_GT(items[0].fClose, 999.0f);
    EXPECT_GT(summary.feesPaid, 0.0);
}

TEST_F(RunTest, IndexFileAndReportsHaveTheirExactFormats)
{
    const auto dates = enginetest::Weekdays(20240101, 5);
    market.Calendar(dates);
    BoardStock("SHHQ600000", "浦发银行", 12.34f, 1.0f, 5);
    SCalcSettings s = builders::BasicSettings(dates[1], 1);
    s.configure.fixedEquityPct = 50.0f;
    s.condition.fixedIncomeRate = 0.03f;
    s.condition.writeHoldingsReport = 1;
    const std::string report = dir.string() + "\\rep\\a.csv";
    std::strcpy(s.condition.holdingsReportPath, report.c_str());
    Run(s);

    // Holdings: GBK text, one row per holding of every simulated day.
    const auto hold = Lines(ReadFile(dir / "rep" / "a.csv"));
    ASSERT_EQ(hold.size(), 4u);
    EXPECT_EQ(hold[0], common::Utf8ToGbk("调仓日期,股票代码,股票代码,持股数量,市值"));
    // 500 000 at 12.34 plus fees buys 404 lots.
    EXPECT_EQ(hold[1], common::Utf8ToGbk("20240102,600000,浦发银行,40400,498536.000000"));
    EXPECT_EQ(hold[3], common::Utf8ToGbk("20240104,600000,浦发银行,40400,498536.000000"));

    // Funds: beside the holdings report, two decimals, 市值 = 权益 - 机动资金.
    const auto funds = Lines(ReadFile(dir / "rep" / "900001资金状况.txt"));
    ASSERT_EQ(funds.size(), 4u);
    EXPECT_EQ(funds[0], common::Utf8ToGbk("日期,权益,市值,机动资金,固收,总资金"));
    std::vector<std::string> m = FundsFields(funds[1]);
    ASSERT_EQ(m.size(), 7u) << funds[1];
    EXPECT_EQ(m[1], "20240102");
    EXPECT_EQ(m[5], "500000.00"); // no interest on the first day
    const double equity = std::stod(m[2]), cash = std::stod(m[4]);
    EXPECT_NEAR(std::stod(m[3]), equity - cash, 0.011);
    EXPECT_NEAR(std::stod(m[6]), equity + 500000.0, 0.011);
    EXPECT_NEAR(equity, 498536.0 + cash, 0.011);
    m = FundsFields(funds[2]);
    ASSERT_EQ(m.size(), 7u) << funds[2];
    EXPECT_NEAR(std::stod(m[5]), 500000.0 * std::pow(1.03, 1.0 / 365), 0.05); // one calendar day

    // Index: 40-byte records, date, zero, equity, fixed income, value x4.
    const auto items = ReadIndex();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].nDate, 20240102);
    EXPECT_EQ(items[0].nReserved, 0);
    EXPECT_NEAR(items[0].dEquity, equity, 0.006);
    EXPECT_DOUBLE_EQ(items[0].dFixIncome, 500000.0);
    EXPECT_EQ(items[0].fOpen, items[0].fClose);
    EXPECT_EQ(items[0].fHigh, items[0].fClose);
    EXPECT_EQ(items[0].fLow, items[0].fClose);
    const float expected =
        1000.0f * static_cast<float>((items[0].dEquity + items[0].dFixIncome) / 1000000.0);
    EXPECT_EQ(items[0].fClose, expected);
    EXPECT_EQ(summary.holdingsReport, report);
    EXPECT_TRUE(market.Messages().empty());
}

TEST_F(RunTest, FundsReportWithoutAFolderGoesToTheCurrentFolder)
{
    const auto dates = enginetest::Weekdays(20240101, 3);
    market.Calendar(dates);
    SCalcSettings s = builders::BasicSettings(dates[0], 1);
    s.condition.writeHoldingsReport = 1;
    std::strcpy(s.condition.holdingsReportPath, "pool_test.csv");
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    Run(s);
    fs::current_path(previous);
    EXPECT_TRUE(fs::exists(dir / "pool_test.csv"));
    EXPECT_TRUE(fs::exists(dir / "900001资金状况.txt"));
}

TEST_F(RunTest, UnopenableHoldingsReportStopsWithAMessage)
{
    const auto dates = enginetest::Weekdays(20240101, 3);
    market.Calendar(dates);
    fs::create_directories(dir / "taken.csv");
    SCalcSettings s = builders::BasicSettings(dates[0], 1);
    s.condition.writeHoldingsReport = 1;
    std::strcpy(s.condition.holdingsReportPath, (dir / "taken.csv").string().c_str());
    Run(s);
    EXPECT_EQ(market.Messages(),
              (std::vector<std::string>{"无法打开要生成的文件，请确认文件没有被占用"}));
    EXPECT_EQ(collector.messages, (std::vector<SMessage>{{kMsgRunEnded, 0, 1}}));
    EXPECT_FALSE(fs::exists(IndexFile()));
}

class PreviousIndexTest : public RunTest {
protected:
    void SetUp() override
    {
        RunTest::SetUp();
        dates = enginetest::Weekdays(20240101, 100);
        market.Calendar(dates);
        BoardStock("SHHQ600000", "浦发银行", 10.0f, 1.0f, 100);
        fs::create_directories(IndexFile().parent_path());
        std::ofstream(IndexFile(), std::ios::binary) << "previous";
    }
    std::vector<int32_t> dates;
};

TEST_F(PreviousIndexTest, CancellationKeepsThePreviousIndexFile)
{
    std::atomic<uint8_t> stop{0};
    // The user presses cancel while day 40 is being simulated: the run reads
    // each calendar date once before its first day, then once on the day.
    CCountedGoods calendar(market.Get("SHHQ000001"), true);
    int reads = 0;
    calendar.Series().onGetDate = [&stop, &reads](int32_t index) {
        if (index == 40 && ++reads == 2)
            stop = 1;
    };
    SEngineHost services = market.Services();
    CHookedDirectory directory(services.goodsDirectory, "SHHQ000001", calendar);
    services.goodsDirectory = &directory;
    SCalcSettings s = builders::BasicSettings(dates[0], 1);
    s.condition.writeHoldingsReport = 1;
    std::strcpy(s.condition.holdingsReportPath, (dir / "a.csv").string().c_str());
    RunOn(services, market.Board(), s, &stop);

    EXPECT_EQ(ReadFile(IndexFile()), "previous");
    EXPECT_EQ(Count(kMsgRunSaved), 0);
    EXPECT_EQ(Count(kMsgRunProgress), 41);
    ASSERT_GE(collector.messages.size(), 2u);
    EXPECT_EQ(collector.messages[collector.messages.size() - 2], (SMessage{kMsgRunState, 0, 0}));
    EXPECT_EQ(collector.messages.back(), (SMessage{kMsgRunEnded, 0, 1}));
    // The reports hold the days completed before the flag was seen.
    EXPECT_EQ(Lines(ReadFile(dir / "900001资金状况.txt")).size(), 1u + 41u);
    EXPECT_TRUE(summary.cancelled);
    EXPECT_FALSE(summary.saved);
}

TEST_F(PreviousIndexTest, FailedWriteKeepsThePreviousIndexFileAndReportsIt)
{
    // The index file's folder on a full disk: its 99 records cannot be written.
    const testsupport::CSmallDisk disk(IndexFile().parent_path(), 64 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    std::ofstream(IndexFile(), std::ios::binary) << "previous";
    disk.FillUpTo(0);
    Run(builders::BasicSettings(dates[0], 1));
    EXPECT_EQ(ReadFile(IndexFile()), "previous");
    EXPECT_EQ(Count(kMsgRunSaved), 1);
    EXPECT_EQ(SavedValue(), 0);
    EXPECT_EQ(collector.messages.back(), (SMessage{kMsgRunEnded, 0, 1}));
    EXPECT_FALSE(summary.saved);
    EXPECT_NE(summary.saveError.find("AtvIdx900001.dat: No space left on device"), std::string::npos)
        << summary.saveError;
    EXPECT_EQ(TempFilesIn(IndexFile().parent_path()), 0);
}

TEST_F(PreviousIndexTest, SuccessfulRunReplacesIt)
{
    Run(builders::BasicSettings(dates[0], 1));
    EXPECT_EQ(ReadIndex().size(), 99u);
    EXPECT_EQ(TempFilesIn(IndexFile().parent_path()), 0);
    EXPECT_TRUE(summary.saveError.empty()) << summary.saveError;
}

// The reports on a full disk are cut mid-line: the run fails with the reason,
// keeps the previous reports and the previous index file.
TEST_F(PreviousIndexTest, ReportsOnAFullDiskFailTheRunAndReplaceNothing)
{
    const fs::path reports = dir / "reports";
    const testsupport::CSmallDisk disk(reports, 64 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    std::ofstream(reports / "a.csv") << "previous holdings\n";
    std::ofstream(reports / "900001资金状况.txt") << "previous funds\n";
    // Room for a part of the funds report's 99 rows only.
    disk.FillUpTo(4096);
    SCalcSettings s = builders::BasicSettings(dates[0], 1);
    s.condition.writeHoldingsReport = 1;
    std::strcpy(s.condition.holdingsReportPath, (reports / "a.csv").string().c_str());
    Run(s);

    EXPECT_FALSE(summary.saved);
    EXPECT_NE(summary.saveError.find("No space left on device"), std::string::npos)
        << summary.saveError;
    EXPECT_TRUE(summary.holdingsReport.empty());
    EXPECT_TRUE(summary.fundsReport.empty());
    EXPECT_EQ(SavedValue(), 0);
    EXPECT_EQ(ReadFile(IndexFile()), "previous");
    EXPECT_EQ(ReadFile(reports / "a.csv"), "previous holdings\n");
    EXPECT_EQ(ReadFile(reports / "900001资金状况.txt"), "previous funds\n");
    EXPECT_EQ(TempFilesIn(reports), 0);
}

// A run killed at any moment leaves the previous reports and index file
// whole; its temporary files go at the next run.
TEST_F(PreviousIndexTest, KilledRunLeavesThePreviousReportsWhole)
{
    const fs::path report = dir / "a.csv";
    std::ofstream(report) << "previous holdings\n";
    std::ofstream(dir / "900001资金状况.txt") << "previous funds\n";
    SCalcSettings s = builders::BasicSettings(dates[0], 1);
    s.condition.writeHoldingsReport = 1;
    std::strcpy(s.condition.holdingsReportPath, report.string().c_str());

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Slow days, so that the kill lands in the middle of the run.
        CCountedGoods calendar(market.Get("SHHQ000001"), true);
        calendar.Series().onGetDate = [](int32_t) { ::usleep(2000); };
        SEngineHost services = market.Services();
        CHookedDirectory directory(services.goodsDirectory, "SHHQ000001", calendar);
        services.goodsDirectory = &directory;
        RunOn(services, market.Board(), s);
        ::_exit(0);
    }
    // Killed once its reports have begun.
    for (int i = 0; i < 2000 && TempFilesIn(dir) < 2; ++i)
        ::usleep(1000);
    ::usleep(20000);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it was killed";
    EXPECT_EQ(ReadFile(report), "previous holdings\n");
    EXPECT_EQ(ReadFile(dir / "900001资金状况.txt"), "previous funds\n");
    EXPECT_EQ(ReadFile(IndexFile()), "previous");
    EXPECT_EQ(TempFilesIn(dir), 2);

    Run(s);
    EXPECT_TRUE(summary.saved);
    EXPECT_EQ(Lines(ReadFile(dir / "900001资金状况.txt")).size(), 1u + 99u);
    EXPECT_EQ(TempFilesIn(dir), 0);
    EXPECT_EQ(TempFilesIn(IndexFile().parent_path()), 0);
}

// A market with a price near the float limit (or absurd settings that got
// past the rules) makes the index NaN: that run fails and replaces nothing.
TEST_F(RunTest, IndexThatIsNotFiniteFailsTheRun)
{
    const auto dates = enginetest::Weekdays(20240101, 20);
    market.Calendar(dates);
    std::vector<float> closes(20, 10.0f);
    closes[10] = 3.0e38f;
    market.Stock("SHHQ600000", "浦发银行", closes);
    market.Values("SHHQ600000", builders::kValueField, std::vector<float>(20, 1.0f));
    market.AddToBoard("SHHQ600000");
    fs::create_directories(IndexFile().parent_path());
    std::ofstream(IndexFile(), std::ios::binary) << "previous";
    std::ofstream(dir / "a.csv") << "previous holdings\n";
    // From the second bar: the first has no close before it to trade on.
    SCalcSettings s = builders::BasicSettings(dates[1], 1);
    s.condition.writeHoldingsReport = 1;
    std::strcpy(s.condition.holdingsReportPath, (dir / "a.csv").string().c_str());
    Run(s);
    EXPECT_FALSE(summary.saved);
    EXPECT_EQ(summary.saveError, "指数含有无效数值（NaN或无穷大），指数文件未替换");
    EXPECT_EQ(SavedValue(), 0);
    EXPECT_EQ(ReadFile(IndexFile()), "previous");
    EXPECT_EQ(ReadFile(dir / "a.csv"), "previous holdings\n");
}

// One run per home: while another holds the home's run lock a run refuses
// at once, before anything is written.
TEST_F(PreviousIndexTest, AnotherRunOnTheHomeIsRefused)
{
    engine::CRunLock other;
    ASSERT_EQ(other.TryLock(dir.string() + "/"), engine::CRunLock::EResult::Taken);
    SCalcSettings s = builders::BasicSettings(dates[0], 1);
    s.condition.writeHoldingsReport = 1;
    std::strcpy(s.condition.holdingsReportPath, (dir / "a.csv").string().c_str());
    Run(s);
    EXPECT_TRUE(summary.busy);
    EXPECT_FALSE(summary.started);
    EXPECT_EQ(market.Messages(),
              (std::vector<std::string>{"另一个回测正在使用这个主目录，请等它结束后再试！"}));
    EXPECT_EQ(collector.messages, (std::vector<SMessage>{{kMsgRunEnded, 0, 1}}));
    EXPECT_EQ(ReadFile(IndexFile()), "previous");
    EXPECT_FALSE(fs::exists(dir / "a.csv"));

    // Runs that write no file of the home need no lock.
    CCalcEngine engine(market.Services());
    std::vector<SYieldItem> series;
    SRunOutputs outputs;
    outputs.writeIndexFile = false;
    outputs.series = &series;
    engine.SetSettings(builders::BasicSettings(dates[0], 1));
    engine.SetBoard(market.Board());
    engine.SetOutputs(outputs);
    engine.RunSimulation(nullptr);
    EXPECT_EQ(series.size(), 99u);

    other.Unlock();
    collector.messages.clear();
    Run(s);
    EXPECT_TRUE(summary.saved);
}

// A report path naming one of the program's own files would overwrite it
// with CSV text.
TEST_F(PreviousIndexTest, ReportPathOfTheProgramsOwnFilesIsRefused)
{
    // The host's market store and the cache beside it, which the host knows
    // as its own, and the module's products file.
    const fs::path store = dir / "markets" / "sample.db";
    fs::create_directories(store.parent_path());
    std::ofstream(store, std::ios::binary) << std::string("SQLite format 3\0", 16) << "pages";
    market.Host().AddOwnFile(store.string());
    market.Host().AddOwnFile(store.string() + ".columns");
    const fs::path products = IndexFile().parent_path() / "FixCalc.dat";
    std::ofstream(products, std::ios::binary) << std::string("\xCD\x16\x34\x01\x05\0\0\0", 8);
    fs::create_symlink(IndexFile(), dir / "link.csv");
    const fs::path cases[] = {
        IndexFile(),
        dir / "Quantor" / "External" / ".." / "External" / "AtvIdx900001.dat",
        dir / "link.csv",
        store,
        dir / "markets" / "." / "sample.db.columns", // not made yet
        products,
        dir / "900001资金状况.txt", // the funds report itself
    };
    for (const fs::path& path : cases) {
        SCOPED_TRACE(path.string());
        market.ClearMessages();
        collector.messages.clear();
        SCalcSettings s = builders::BasicSettings(dates[0], 1);
        s.condition.writeHoldingsReport = 1;
        std::strcpy(s.condition.holdingsReportPath, common::Utf8ToGbk(path.string()).c_str());
        Run(s);
        EXPECT_EQ(market.Messages(), (std::vector<std::string>{
                                         "持仓报告路径指向本程序自己的文件（指数文件、行情库或配置库），请换一个路径！"}));
        EXPECT_EQ(collector.messages, (std::vector<SMessage>{{kMsgRunEnded, 0, 1}}));
        EXPECT_EQ(ReadFile(IndexFile()), "previous");
    }
    EXPECT_EQ(ReadFile(store).substr(0, 15), "SQLite format 3");
    EXPECT_EQ(fs::file_size(products), 8u);
}

TEST_F(RunTest, ConstituentChangeSwitchesBetweenRegularSwitchDays)
{
    const auto dates = enginetest::Weekdays(20240101, 23); // January 2024
    market.Calendar(dates);
    market.Goods("BR01B00012", "沪深300", terminal::EGoodsKind::BoardIndex, {});
    market.SetBoardName("沪深300");
    BoardStock("SHHQ600000", "甲", 10.0f, 1.0f, 23); // on the board's current list
    market.Stock("SHHQ600001", "乙", std::vector<float>(23, 10.0f));
    market.Values("SHHQ600001", builders::kValueField, std::vector<float>(23, 5.0f));
    market.BoardPeriod(12, 20230101, 20991231, "SHHQ600000");
    market.BoardPeriod(12, 20240115, 20991231, "SHHQ600001");

    struct SCase {
        int32_t rule;
        const char* heldOn15th;
    };
    for (const SCase& c : {SCase{1, "600001"}, SCase{0, "600000"}}) {
        SCalcSettings s = builders::BasicSettings(dates[1], 1);
        s.condition.switchOnConstituentChange = c.rule;
        s.condition.writeHoldingsReport = 1;
        std::strcpy(s.condition.holdingsReportPath, (dir / "pool.csv").string().c_str());
        Run(s);
        const auto rows = Lines(ReadFile(dir / "pool.csv"));
        ASSERT_EQ(rows.size(), 22u) << c.rule; // header + 21 days, one holding each
        EXPECT_EQ(rows[1].substr(0, 15), "20240102,600000");
        EXPECT_EQ(rows[9].substr(0, 15), "20240112,600000");
        EXPECT_EQ(rows[10].substr(0, 15), std::string("20240115,") + c.heldOn15th) << c.rule;
    }
}

TEST_F(RunTest, DelistedHoldingBecomesTheFundAndIsSwitchedOutLater)
{
    const auto dates = enginetest::Weekdays(20240101, 30); // January and part of February
    market.Calendar(dates);
    std::vector<float> closes(30, kNoBar);
    for (std::size_t i = 0; i <= 10; ++i)
        closes[i] = 10.0f;
    market.Stock("SHHQ600000", "退市股", closes).Delist("SHHQ600000", dates[10]);
    market.Values("SHHQ600000", builders::kValueField, std::vector<float>(30, 9.0f));
    market.AddToBoard("SHHQ600000");
    BoardStock("SHHQ600001", "后备股", 10.0f, 1.0f, 30);
    market.Goods("SHHQ510050", "50ETF", terminal::EGoodsKind::Fund, std::vector<float>(30, 2.5f));

    SCalcSettings s = builders::BasicSettings(dates[1], 1);
    s.condition.writeHoldingsReport = 1;
    std::strcpy(s.condition.holdingsReportPath, (dir / "pool.csv").string().c_str());
    Run(s);
    const auto rows = Lines(ReadFile(dir / "pool.csv"));
    auto codeOn = [&rows](int32_t day) {
        for (const std::string& row : rows)
            if (row.rfind(std::to_string(day) + ",", 0) == 0)
                return row.substr(9, 6);
        return std::string();
    };
    EXPECT_EQ(codeOn(dates[1]), "600000");
    EXPECT_EQ(codeOn(dates[9]), "600000");
    EXPECT_EQ(codeOn(dates[10]), "510050"); // delisted today
    EXPECT_EQ(codeOn(dates[22]), "510050"); // 20240131, still January
    EXPECT_EQ(codeOn(dates[23]), "600001"); // the February switch sells the fund
}

} // namespace
