// The batch entry: a back-test without a window over the module's record of
// the host services, its progress callback, its stop flag and its result
// record; and the run service the module hands a host, whose runs in memory
// are the bytes the batch entry writes.
#include "engine/BatchEntry.h"

#include "engine/RunService.h"

#include "tests/support/Builders.h"
#include "tests/support/EngineTestMarket.h"
#include "tests/support/HostPointerScope.h"
#include "tests/support/NoTableFinance.h"
#include "tests/support/TerminalServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class BatchEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() /
              ("veltrum_batch_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        market.SetHomeDir(dir.string());
        dates = enginetest::Weekdays(20230102, 120);
        market.Calendar(dates);
        market.SetBoardName("沪深A股");
        for (int i = 0; i < 3; ++i) {
            const std::string code = "SHHQ60000" + std::to_string(i);
            market.Stock(code, "股" + std::to_string(i), std::vector<float>(120, 10.0f + float(i)));
            market.Values(code, builders::kValueField, std::vector<float>(120, float(i)));
            market.AddToBoard(code);
        }
        pointers = std::make_unique<CHostPointerScope>(support::ModuleHostOf(market.Host()));
    }
    void TearDown() override
    {
        pointers.reset();
        fs::remove_all(dir);
    }

    // Two positions from the second day, both reports, the holdings one at
    // report.
    SCalcSettings SettingsWithReports(const std::string& report) const
    {
        SCalcSettings s = builders::BasicSettings(dates[1], 2);
        s.condition.writeHoldingsReport = 1;
        std::strcpy(s.condition.holdingsReportPath, report.c_str());
        return s;
    }

    struct SProgress {
        std::vector<std::pair<int32_t, int32_t>> calls;
        std::atomic<uint8_t>* stopAt = nullptr;
        int32_t stopDay = 0;
        std::vector<SYieldItem> series;
    };
    static void OnSeries(void* user, const SYieldItem* items, int32_t count)
    {
        static_cast<SProgress*>(user)->series.assign(items, items + count);
    }
    static void OnProgress(void* user, int32_t done, int32_t total)
    {
        auto* p = static_cast<SProgress*>(user);
        p->calls.emplace_back(done, total);
        if (p->stopAt && done >= p->stopDay)
            *p->stopAt = 1;
    }

    const std::string boardPath = common::Utf8ToGbk("内地股市\\沪深A股");
    fs::path dir;
    enginetest::CEngineTestMarket market;
    std::vector<int32_t> dates;
    std::unique_ptr<CHostPointerScope> pointers;
};

TEST_F(BatchEntryTest, RunsAndReportsProgressAndResults)
{
    const std::string report = dir.string() + "/Pool.csv";
    SCalcSettings s = SettingsWithReports(report);
    SProgress progress;
    std::atomic<uint8_t> stop{0};
    SBatchResult result;
    EXPECT_EQ(VeltrumRunBacktest(&s, boardPath.c_str(), &BatchEntryTest::OnProgress, &progress,
                                 &stop, &result, &BatchEntryTest::OnSeries),
              1);
    EXPECT_EQ(result.saved, 1);
    EXPECT_EQ(result.cancelled, 0);
    EXPECT_EQ(result.days, 118);
    EXPECT_GT(result.feesPaid, 0.0);
    EXPECT_STREQ(result.holdingsReport, report.c_str());
    EXPECT_TRUE(fs::exists(common::GbkPathToFs(result.indexFile)));
    EXPECT_TRUE(fs::exists(common::GbkPathToFs(result.fundsReport)));
    EXPECT_STREQ(result.message, "");
    ASSERT_EQ(progress.calls.size(), 118u);
    EXPECT_EQ(progress.calls.front(), std::make_pair(1, 118));
    EXPECT_EQ(progress.calls.back(), std::make_pair(118, 118));
    // The caller is handed the series the run saved.
    ASSERT_EQ(progress.series.size(), 118u);
    std::ifstream in(common::GbkPathToFs(result.indexFile), std::ios::binary);
    std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, std::string(reinterpret_cast<const char*>(progress.series.data()),
                                 progress.series.size() * sizeof(SYieldItem)));
}

TEST_F(BatchEntryTest, StopFlagCancelsAndKeepsThePreviousIndexFile)
{
    SCalcSettings s = builders::BasicSettings(dates[1], 2);
    SBatchResult first;
    ASSERT_EQ(VeltrumRunBacktest(&s, boardPath.c_str(), nullptr, nullptr, nullptr, &first, nullptr), 1);
    const auto before = fs::file_size(common::GbkPathToFs(first.indexFile));

    s.beginDate = dates[60]; // a shorter run would replace it with fewer days
    std::atomic<uint8_t> stop{1};
    SBatchResult result;
    EXPECT_EQ(VeltrumRunBacktest(&s, boardPath.c_str(), nullptr, nullptr, &stop, &result, nullptr), 0);
    EXPECT_EQ(result.cancelled, 1);
    EXPECT_EQ(result.saved, 0);
    EXPECT_EQ(fs::file_size(common::GbkPathToFs(first.indexFile)), before);
}

TEST_F(BatchEntryTest, RefusesWhatItCannotRun)
{
    SCalcSettings s = builders::BasicSettings(dates[1], 2);
    SBatchResult result;
    EXPECT_EQ(VeltrumRunBacktest(&s, "no such board", nullptr, nullptr, nullptr, &result, nullptr), 0);
    EXPECT_STRNE(result.message, "");
    EXPECT_EQ(VeltrumRunBacktest(nullptr, boardPath.c_str(), nullptr, nullptr, nullptr, &result, nullptr), 0);
    EXPECT_STRNE(result.message, "");
    EXPECT_EQ(VeltrumRunBacktest(&s, boardPath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    SModuleHost services = support::ModuleHostOf(market.Host());
    enginetest::CNoTableFinance noTable(services.finance);
    services.finance = &noTable;
    {
        CHostPointerScope noIndicatorTable(services);
        EXPECT_EQ(VeltrumRunBacktest(&s, boardPath.c_str(), nullptr, nullptr, nullptr, &result, nullptr), 0);
        EXPECT_STRNE(result.message, "");
    }
    services.goodsDirectory = nullptr;
    CHostPointerScope notInitialised(services);
    EXPECT_EQ(VeltrumRunBacktest(&s, boardPath.c_str(), nullptr, nullptr, nullptr, &result, nullptr), 0);
    EXPECT_STRNE(result.message, "");
}

TEST_F(BatchEntryTest, RunServiceKeepsInMemoryWhatTheBatchEntryWrites)
{
    const SCalcSettings s = SettingsWithReports(dir.string() + "/Pool.csv");
    SProgress progress;
    SBatchResult result;
    ASSERT_EQ(VeltrumRunBacktest(&s, boardPath.c_str(), nullptr, &progress, nullptr, &result,
                                 &BatchEntryTest::OnSeries),
              1);
    auto fileBytes = [](const std::string& gbkPath) {
        std::ifstream in(common::GbkPathToFs(gbkPath), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };

    std::unique_ptr<engine::IRunService> service(VeltrumCreateRunService());
    ASSERT_NE(service, nullptr);
    engine::SRunRequest request;
    request.settings = s;
    request.board = market.Host().BoardDirectory()->FindBoard(boardPath.c_str());
    request.keepReports = true;
    // Twice on one service: its engine is kept warm, not carried over.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const engine::SRunOutcome outcome = service->Run(request);
        EXPECT_TRUE(outcome.summary.started);
        EXPECT_FALSE(outcome.summary.saved); // nothing written
        EXPECT_EQ(outcome.summary.days, result.days);
        EXPECT_EQ(outcome.summary.feesPaid, result.feesPaid);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(outcome.series.data()),
                              outcome.series.size() * sizeof(SYieldItem)),
                  fileBytes(result.indexFile));
        EXPECT_EQ(outcome.holdingsReport, fileBytes(result.holdingsReport));
        EXPECT_EQ(outcome.fundsReport, fileBytes(result.fundsReport));
    }

    // Before the host has initialised the module there is no service.
    SModuleHost services = support::ModuleHostOf(market.Host());
    services.goodsDirectory = nullptr;
    CHostPointerScope notInitialised(services);
    EXPECT_EQ(VeltrumCreateRunService(), nullptr);
}

} // namespace
