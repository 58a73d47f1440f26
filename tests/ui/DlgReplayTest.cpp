// The main dialog's "交割单回测" page as a user meets it, offscreen: the
// run-kind strip's third tab shows it; the sample statement replayed on the
// sample market through the host's replay service lists the two planted fee
// differences and leaves the account's files beside, not over, the
// strategy's 900001; a host without the service gets a plain message and no
// run; bad fields are refused before anything is asked of the host.
#include "common/Text.h"
#include "index/IndexFile.h"
#include "terminal/generate/SampleGenerator.h"
#include "terminal/replay/ReplayOutputs.h"
#include "terminal/replay/ReplayService.h"
#include "tests/support/ManageHost.h"
#include "tests/support/TempFolder.h"
#include "ui/DlgManage.h"
#include "ui/DlgReplay.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path kSampleStatement = fs::path(VELTRUM_SOURCE_DIR) / "examples" / "statement" / "交割单示例.csv";

std::string Bytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The main dialog on the page tests' host; with a replay service over the
// sample market when asked.
struct SReplayRig {
    explicit SReplayRig(bool withService) : host(Options(home.Path()))
    {
        // The record as the plug-in takes it from a host that offers the
        // service (or not) when it initialises the module.
        SModuleHost services = host.Services();
        if (withService) {
            std::string error;
            market = terminal::CSampleGenerator::Generate(terminal::SGenerateOptions{}, error);
            EXPECT_TRUE(market) << error;
            service = std::make_unique<terminal::replay::CReplayService>(*market, fs::u8path(host.Host().HomeDir()));
            host.Host().AddService(host::kServiceReplay, static_cast<host::IReplayService*>(service.get()));
            services.replay = service.get();
        }
        dialog = std::make_unique<CDlgManage>(services);
        EXPECT_TRUE(dialog->Create(nullptr, host.Instance()));
        dialog->ShowWindow(platform::SW_SHOW);
        pagehost::WidgetOf(*dialog)->grab(); // the first paint places the pages
        QApplication::processEvents();
    }
    ~SReplayRig()
    {
        dialog.reset();
        QApplication::processEvents();
    }
    static managehost::SManageHostOptions Options(const fs::path& home)
    {
        managehost::SManageHostOptions options;
        options.homeDir = home.string();
        return options;
    }
    CDlgReplay& Page() { return dialog->TEST_GetReplayPage(); }
    QWidget* PageW(int id) { return pagehost::Control(Page(), id); }
    void ShowPage()
    {
        const platform::CRect r = dialog->TEST_GetRunKindTabs().at(2).rcTab;
        QTest::mouseClick(pagehost::WidgetOf(*dialog), Qt::LeftButton, Qt::NoModifier,
                          QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }
    // The file as 浏览... leaves it in the edit (a Chinese name cannot be
    // typed key by key).
    void ChooseFile(const fs::path& file) { Page().SetDlgItemText(CDlgReplay::kIdFile, file.string()); }
    fs::path ReplayFolder() { return terminal::replay::ReplayFolder(fs::u8path(host.Host().HomeDir())); }
    fs::path StrategyIndex() { return common::GbkPathToFs(IndexFilePath(HostDirectory(host.Services().root))); }

    testsupport::CTempFolder home{"replay-page"}; // before the host, which lives in it
    managehost::CManageHost host;
    std::unique_ptr<terminal::CMarket> market;
    std::unique_ptr<terminal::replay::CReplayService> service;
    std::unique_ptr<CDlgManage> dialog;
};

class DlgReplayTest : public ::testing::Test {
protected:
    void SetUp() override { pagehost::App(); }
};

TEST_F(DlgReplayTest, TheSampleStatementShowsItsPlantedFeeDifferences)
{
    SReplayRig rig(true);
    // A strategy's index is there: the replay writes beside it.
    fs::create_directories(rig.StrategyIndex().parent_path());
    std::ofstream(rig.StrategyIndex(), std::ios::binary) << std::string(80, 'x');

    rig.ShowPage();
    EXPECT_EQ(rig.dialog->TEST_GetRunKind(), 2);
    EXPECT_TRUE(rig.Page().IsWindowVisible());
    EXPECT_FALSE(rig.dialog->TEST_GetForecastPage().IsWindowVisible());
    EXPECT_NE(rig.Page().GetDlgItemText(CDlgReplay::kIdStatus).find("开始回放"), std::string::npos);

    rig.ChooseFile(kSampleStatement);
    const std::size_t boxes = rig.host.Boxes().size();
    pagehost::Click(rig.PageW(CDlgReplay::kIdRun));
    const SReplayPageResult& result = rig.Page().Result();
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(rig.host.Boxes().size(), boxes); // no message box on success
    EXPECT_EQ(result.feeDifferences,
              (std::vector<std::string>{"第 9 行 20231101 SHHQ600075 卖出：印花税应为 38.22 元，交割单为 76.43 元",
                                        "第 10 行 20231101 SHHQ600043 买入：佣金应为 19.11 元，交割单为 22.93 元"}));
    EXPECT_EQ(rig.Page().GetDlgItemText(CDlgReplay::kIdStatus), "已回放，2 处费用与规则不符。");
    auto figure = [&](const std::string& label) {
        for (const auto& [l, v] : result.figures)
            if (l == label)
                return v;
        return std::string("(none)");
    };
    EXPECT_EQ(figure("净转入"), "200000.00 元");
    EXPECT_NE(figure("账户指数"), "(none)");
    ASSERT_EQ(result.roundTrips.size(), 1u);
    EXPECT_EQ(result.roundTrips[0].second.rfind("2 笔，盈利的占 100.0%，平均持有 69.0 天", 0), 0u)
        << result.roundTrips[0].second;

    // The account's files in their own folder; the strategy's index as it was.
    EXPECT_EQ(result.folder, rig.ReplayFolder().string());
    EXPECT_TRUE(fs::exists(rig.ReplayFolder() / terminal::replay::kAccountIndexFile));
    EXPECT_EQ(Bytes(rig.StrategyIndex()), std::string(80, 'x'));

    // The differences are drawn in the hint red (its text smoothed) below the fields.
    const QImage image = pagehost::Render(rig.Page());
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 170 && c.green() < 120 && c.blue() < 120;
        }
    EXPECT_GT(red, 100);
    EXPECT_TRUE(fs::exists(pagehost::SaveScreenshot(*rig.dialog, "manage_replay")));

    // Back on "历史回测" the dialog is as it was.
    const platform::CRect r = rig.dialog->TEST_GetRunKindTabs().at(0).rcTab;
    QTest::mouseClick(pagehost::WidgetOf(*rig.dialog), Qt::LeftButton, Qt::NoModifier,
                      QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    EXPECT_EQ(rig.dialog->TEST_GetRunKind(), 0);
    EXPECT_FALSE(rig.Page().IsWindowVisible());
    EXPECT_TRUE(rig.dialog->TEST_GetEquityPage().IsWindowVisible());
}

TEST_F(DlgReplayTest, ARefusedStatementIsShownWithItsLine)
{
    SReplayRig rig(true);
    const fs::path bad = rig.home / "坏的.csv";
    std::ofstream(bad, std::ios::binary) << "成交日期,证券代码,操作,成交数量,成交均价\n20230901,600000,开户,100,10\n";
    rig.ShowPage();
    rig.ChooseFile(bad);
    pagehost::Click(rig.PageW(CDlgReplay::kIdRun));
    EXPECT_FALSE(rig.Page().Result().ok);
    ASSERT_FALSE(rig.host.Boxes().empty());
    const std::string box = rig.host.Boxes().back();
    EXPECT_EQ(box.rfind("交割单没有回放：" + bad.string() + ":2:", 0), 0u) << box;
    EXPECT_EQ(rig.Page().GetDlgItemText(CDlgReplay::kIdStatus), box);
    EXPECT_FALSE(fs::exists(rig.ReplayFolder()));
}

TEST_F(DlgReplayTest, AHostWithoutTheServiceSaysSoAndRunsNothing)
{
    SReplayRig rig(false);
    rig.ShowPage();
    const std::string status = rig.Page().GetDlgItemText(CDlgReplay::kIdStatus);
    EXPECT_NE(status.find("这个终端不提供交割单回测服务"), std::string::npos) << status;
    rig.ChooseFile(kSampleStatement);
    pagehost::Click(rig.PageW(CDlgReplay::kIdRun));
    EXPECT_FALSE(rig.Page().Result().ok);
    ASSERT_FALSE(rig.host.Boxes().empty());
    EXPECT_EQ(rig.host.Boxes().back(), status);
    EXPECT_FALSE(fs::exists(rig.ReplayFolder()));
}

TEST(ReplayPageFields, ParseIntoARequestOrSayWhatIsWrong)
{
    struct Case {
        SReplayPageInput input;
        const char* message; // empty: accepted
        double cash, rate, minimum;
    };
    const Case cases[] = {
        {{"a.csv", "", "0.025", "5", true}, "", 0, 0.00025, 5},
        {{"a.csv", "200000", "0.03", "0", true}, "", 200000, 0.0003, 0},
        // Not checked: the commission fields are not read.
        {{"a.csv", "0", "abc", "-1", false}, "", 0, 0, 0},
        {{"", "0", "0.025", "5", true}, "请选择交割单文件。", 0, 0, 0},
        {{"   ", "0", "0.025", "5", true}, "请选择交割单文件。", 0, 0, 0},
        {{"a😀.csv", "0", "0.025", "5", true}, "交割单文件的路径里有 GBK 以外的字符", 0, 0, 0},
        {{"a.csv", "-1", "0.025", "5", true}, "期初资金应为不小于 0 的金额（元）。", 0, 0, 0},
        {{"a.csv", "1e3x", "0.025", "5", true}, "期初资金应为不小于 0 的金额（元）。", 0, 0, 0},
        {{"a.csv", "0", "100", "5", true}, "佣金费率应为 0 到 100 之间的百分数", 0, 0, 0},
        {{"a.csv", "0", "-0.1", "5", true}, "佣金费率应为 0 到 100 之间的百分数", 0, 0, 0},
        {{"a.csv", "0", "0.025", "-5", true}, "最低佣金应为不小于 0 的金额（元）。", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SReplayPageRequest request;
        std::string message;
        const bool ok = ParseReplayPage(c.input, request, message);
        EXPECT_EQ(ok, c.message[0] == '\0') << c.input.file << " " << c.input.cash << ": " << message;
        if (!ok) {
            EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
            continue;
        }
        EXPECT_EQ(request.statementPathGbk, common::Utf8ToGbk(c.input.file));
        EXPECT_DOUBLE_EQ(request.startingCash, c.cash);
        EXPECT_EQ(request.checkCommission, c.input.checkCommission);
        EXPECT_DOUBLE_EQ(request.commissionRate, c.rate);
        EXPECT_DOUBLE_EQ(request.commissionMinimum, c.minimum);
    }
}

} // namespace
