// The outputs of back-tests on the sample market, held to fixed checksums:
// the example run as the program does it (market store opened by the
// program's own path, the module's batch entry), and runs over every
// selection method, switch period, rebalancing rule and benchmark mode, with
// the host's market panels and with panels made from the series' calls. Any change that alters an index
// file or a report byte fails here; a change meant to alter them must say so
// and update the sums.
#include "engine/CalcEngine.h"
#include "terminal/app/AppContext.h"
#include "terminal/backtest/BacktestCommand.h"
#include "terminal/backtest/HostSettingsResolver.h"
#include "terminal/backtest/SettingsFile.h"
#include "terminal/generate/SampleGenerator.h"
#include "terminal/host/EngineServices.h"
#include "terminal/runner/InProcessRunner.h"
#include "terminal/store/MarketStore.h"
#include "tests/support/FirstDifference.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Sha256(const std::string& bytes)
{
    return QCryptographicHash::hash(QByteArray::fromRawData(bytes.data(),
                                                            static_cast<qsizetype>(bytes.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// The sample market generated with the default options into a home folder,
// and the program's context over it: the store is opened the way every
// command opens it. Made once for the whole suite.
class RunIdentityTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string templ = ::testing::TempDir() + "identityXXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        s_dir = new fs::path(templ);
        const fs::path store = *s_dir / "markets" / "sample.db";
        std::string error;
        auto market = terminal::CSampleGenerator::Generate(terminal::SGenerateOptions{}, error);
        ASSERT_TRUE(market) << error;
        ASSERT_TRUE(terminal::CMarketStore::Save(*market, store, error)) << error;

        terminal::app::SAppOptions options;
        options.homeDir = s_dir->string() + "/";
        options.headless = true;
        options.marketFile = store.string();
        options.pluginPath = ModulePath();
        s_context = new terminal::app::CAppContext(options);
        ASSERT_NE(s_context->Host(), nullptr);
    }
    static void TearDownTestSuite()
    {
        delete s_context;
        s_context = nullptr;
        std::error_code ec;
        if (s_dir)
            fs::remove_all(*s_dir, ec);
        delete s_dir;
        s_dir = nullptr;
    }

    static std::string ModulePath()
    {
        const char* dir = std::getenv("VELTRUM_BUILD_DIR");
        return std::string(dir ? dir : ".") + "/plugin/veltrum.so";
    }
    static fs::path OutputDir() { return *s_dir / "Quantor" / "External"; }
    static terminal::CTerminalHost& Host() { return *s_context->Host(); }

    // The three outputs of the last run (their bytes, "missing" for one not
    // written), removed so the next run starts without them.
    static std::vector<std::string> TakeOutputs()
    {
        std::vector<std::string> files;
        for (const char* name : kOutputNames) {
            const fs::path path = OutputDir() / fs::u8path(name);
            files.push_back(fs::exists(path) ? ReadAll(path) : "missing");
            std::error_code ec;
            fs::remove(path, ec);
        }
        return files;
    }

    static std::vector<std::string> Sums(const std::vector<std::string>& files)
    {
        std::vector<std::string> sums;
        for (const std::string& file : files)
            sums.push_back(file == "missing" ? file : Sha256(file));
        return sums;
    }

    // Checks the outputs against the known checksum of each (three sums) or
    // of the three together (one); a failure says, output by output, where
    // the bytes part from those a passing build kept
    // (tests/support/FirstDifference.h).
    static void ExpectKnownFiles(const std::string& run, const std::vector<std::string>& files,
                                 const std::vector<std::string>& sums)
    {
        std::string all;
        for (const std::string& sum : Sums(files))
            all += sum;
        const bool known = sums.size() == 1 ? Sha256(all) == sums[0] : Sums(files) == sums;
        if (known) {
            for (std::size_t k = 0; k < files.size(); ++k)
                testsupport::KeepGolden(run + "/" + kOutputNames[k], files[k]);
            return;
        }
        std::string why;
        for (std::size_t k = 0; k < files.size() && !testsupport::GoldenPath(run).empty(); ++k)
            why += "\n  " + testsupport::ExplainGoldenFailure(
                                run + "/" + kOutputNames[k], files[k],
                                k == 0 ? &testsupport::FirstIndexDifference
                                       : &testsupport::FirstCsvLineDifference);
        if (why.empty())
            why = "\n  " + testsupport::ExplainGoldenFailure(run, {}, nullptr);
        ADD_FAILURE() << run << ": the outputs' checksums " << testing::PrintToString(Sums(files))
                      << " are not the known ones" << why;
    }

    static constexpr const char* kOutputNames[] = {"AtvIdx900001.dat", "Pool.csv", "900001资金状况.txt"};

    static fs::path* s_dir;
    static terminal::app::CAppContext* s_context;
};

fs::path* RunIdentityTest::s_dir = nullptr;
terminal::app::CAppContext* RunIdentityTest::s_context = nullptr;

TEST_F(RunIdentityTest, TheExampleRunWritesTheKnownFiles)
{
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    terminal::SCommandIo io;
    io.out = out;
    io.err = err;
    const std::string settings = std::string(VELTRUM_SOURCE_DIR) + "/examples/backtest.json";
    EXPECT_EQ(terminal::backtest::RunBacktestCommand(Host(), ModulePath(), {"--settings", settings}, io), 0);
    std::fclose(out);
    std::fclose(err);
    ExpectKnownFiles("example", TakeOutputs(),
                     {"0c4b3d0c6cf6216d4936844c610b1af169678b12a188770264be349d8823d08b",
                      "f987b9dcc248eff09ae2ae7f76a91085439e26b64cc346a4cdc8ddc8a87ce212",
                      "d7fe17bfaacab738cecc97e830203025ecb1a7a6463425f0831563d8ef07e2fc"});
}

// One run: the fields that differ from the example settings file, and the
// checksum of its index file, holdings report and funds report together.
struct SCase {
    const char* name;
    const char* overrides; // JSON object merged over the example
    const char* sum;
};

const SCase kCases[] = {
    // Every method over every switch period, with the example's rebalancing.
    {"value only, daily", R"({"switchPeriod": "日"})",
     "d7ec0d50bc4b8857ad9f2dc04bab61a44ef65fcc78d9e571a019e3fccbaa81ef"},
    {"value only, weekly", R"({"switchPeriod": "周"})",
     "007e9cb939038dc299b63a1e3abc3898eac5c1fa50e69b94aa8794326999c329"},
    {"value only, monthly", R"({"switchPeriod": "月"})",
     "0c5e87d771a138d495a7d8df8564de53cc51ba462e2a3c6f4be226942f7c728f"},
    {"value only, quarterly", R"({"switchPeriod": "季"})",
     "e7779ff398d8cfd5bf53492a808b27bcca122b955678ec49cab30885a1aab26a"},
    {"value only, every 7 days", R"({"switchPeriod": "自定义", "customSwitchDays": 7})",
     "a7e11fcd744637dabfbca0b1803f31610d8613e182535d0e60678d8571017aeb"},
    {"exclusion, daily", R"({"selectMethod": "技术排除后价值选股", "ma10AboveMa240": true,
       "ma10AboveMa60": true, "switchPeriod": "日"})",
     "fdc2f6b16cb196242e2aa723b5220ba244ab14d4995285faa9e440e256c8e8a9"},
    {"exclusion, weekly", R"({"selectMethod": "技术排除后价值选股", "ma10AboveMa240": true,
       "switchPeriod": "周"})",
     "1c33970225c64630ce1802cc7c04f2c059083d5a786d7afa304a5e448ffc99cc"},
    {"exclusion, monthly", R"({"selectMethod": "技术排除后价值选股", "ma10AboveMa60": true,
       "switchPeriod": "月"})",
     "3af1e2fa4d198716a508dd870d971c3d63213c47dda0e4277ba558a40211648e"},
    {"exclusion, quarterly", R"({"selectMethod": "技术排除后价值选股", "ma10AboveMa240": true,
       "ma10AboveMa60": true, "switchPeriod": "季"})",
     "c3d78ae5a19261875b3b0210d5828f67c4e40f01eb60055063c9f1c637c232ca"},
    {"exclusion, every 7 days", R"({"selectMethod": "技术排除后价值选股", "ma10AboveMa240": true,
       "ma10AboveMa60": true, "switchPeriod": "自定义", "customSwitchDays": 7})",
     "5965c83ee330dcf3eab1506a4a47a54e818341940f006a8fb472532cdefdd1c3"},
    {"enhancement, daily", R"({"selectMethod": "价值选股后技术增强", "ma10AboveMa240": true,
       "ma10AboveMa60": true, "switchPeriod": "日"})",
     "5c6fe2fbdfcd29affe0b06549f10f13003a541858d55c084f1744b2e939bb9da"},
    {"enhancement, weekly", R"({"selectMethod": "价值选股后技术增强", "ma10AboveMa60": true,
       "switchPeriod": "周"})",
     "84b2f2d828f93bcaa9d73b26e5e59269af445854049710976602ee7c14c836bf"},
    {"enhancement, monthly", R"({"selectMethod": "价值选股后技术增强", "ma10AboveMa240": true,
       "ma10AboveMa60": true, "switchPeriod": "月"})",
     "6b0c3a4117829783b4689a052b4d78cdfe7dbeef2418cdadae0c8641029db2cf"},
    {"enhancement, quarterly", R"({"selectMethod": "价值选股后技术增强", "ma10AboveMa240": true,
       "switchPeriod": "季"})",
     "6b5176d2eef35807ea75f713bf07020a1d20dff66d57d02e449bb6eb832ef730"},
    {"enhancement, every 7 days", R"({"selectMethod": "价值选股后技术增强", "ma10AboveMa240": true,
       "ma10AboveMa60": true, "switchPeriod": "自定义", "customSwitchDays": 7})",
     "17e51664034fadddea47419578ef788d8619e59bb995d0da754ef9e8e23fc4a6"},
    // Every rebalancing rule and periodic period, monthly value selection.
    {"single stock only", R"({"rebalance": "个股偏离均衡"})",
     "85164b73bdc57576d5d5e953e6015b6d3a68d15605da6ac8acb2738999c7d213"},
    {"periodic daily", R"({"rebalance": "定期均衡+个股偏离均衡", "rebalancePeriod": "每日",
       "periodicMinDeviationPct": 2})",
     "49e70299238f8c95fab3ae7709054f94ad30ae0b01b804dae8c76bc26e6ca8e5"},
    {"periodic weekly", R"({"rebalance": "定期均衡+个股偏离均衡", "rebalancePeriod": "每周"})",
     "ba4a143b55c5ca95cea5b1605d015ef74c1f0c30728e85a6c4cb5faca1f18384"},
    {"periodic quarterly", R"({"rebalance": "定期均衡+个股偏离均衡", "rebalancePeriod": "每季"})",
     "14a30a929f805d202610e3b1b1be984c5b2b96f2e296fb68419a395d01197d0d"},
    {"periodic every 15 days", R"({"rebalance": "定期均衡+个股偏离均衡", "rebalancePeriod": "每",
       "customRebalanceDays": 15})",
     "b16d9e44e878f3834e3a8f5c56cdc8201f82ee7fa1291b5b113783526ca86efe"},
    {"total assets", R"({"rebalance": "总资产均衡+个股偏离均衡", "totalDeviationPct": 3})",
     "9d2d187bd7ff6740361ddbdc312565a1518446e6b66cc391548cf68ee1c52c12"},
    {"all rules, add only selected, no limit rule", R"({"addOnlyIfSelected": true,
       "limitPriceRule": false, "stockDeviationPct": 1})",
     "dfd66b3adb8d368397434208e438537fd9ae6d99b5b62bb4f21cdeb46ec1b21d"},
    // The varying benchmark, and an index board with its constituent changes.
    {"varying benchmark", R"({"configMode": "变动基准", "targetIndex": "SHHQ000001",
       "upEquityPct": 80, "midEquityPct": 60, "downEquityPct": 40})",
     "67b66b042e64b44660a1c0c1a548e2c524905003ee013375d2b6c31dd530c8e6"},
    {"index board, constituent changes", R"({"board": "指数板块\\沪深300", "positionCount": 10,
       "valueIndicators": [{"indicatorName": "净资产收益率", "lowBound": 0, "highBound": 100,
       "order": "从大到小", "topCount": 10}], "switchPeriod": "季",
       "switchOnConstituentChange": true})",
     "a123be4ea3b3e4f7954e953e1c4c83ac3a6818aad161e92173e64f285afb33f3"},
};

// A case's name as a word: its letters and digits.
std::string CaseName(const char* text)
{
    std::string name;
    for (const char* p = text; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            name += *p;
    return name;
}

class RunIdentityCaseTest : public RunIdentityTest, public ::testing::WithParamInterface<SCase> {};

TEST_P(RunIdentityCaseTest, WritesTheKnownFilesWithTheHostsPanelsOrTheSeriesCalls)
{
    const SCase& c = GetParam();
    json settings =
        json::parse(ReadAll(fs::path(VELTRUM_SOURCE_DIR) / "examples" / "backtest.json"));
    settings.merge_patch(json::parse(c.overrides));
    terminal::backtest::CHostSettingsResolver resolver(Host());
    const terminal::backtest::SSettingsFileResult read = terminal::backtest::ReadSettingsText(settings.dump(), resolver);
    ASSERT_TRUE(read.ok) << read.message;
    host::IBoard* board = Host().BoardDirectory()->FindBoard(read.boardPath.c_str());
    ASSERT_NE(board, nullptr);

    // The host's market panels and the panels made from the series' own
    // calls give the same bytes: a host without the former is read through
    // the latter.
    SEngineHost services = terminal::EngineServicesOf(Host());
    ASSERT_NE(services.panels, nullptr);
    host::IMarketPanelService* const hostPanels = services.panels;
    std::vector<std::string> first;
    for (host::IMarketPanelService* panels : {hostPanels, static_cast<host::IMarketPanelService*>(nullptr)}) {
        services.panels = panels;
        CCalcEngine engine(services);
        engine.SetSettings(read.settings);
        engine.SetBoard(board);
        engine.RunSimulation(nullptr);
        EXPECT_TRUE(engine.LastRun().saved);
        const std::vector<std::string> files = TakeOutputs();
        ExpectKnownFiles(CaseName(c.name) + (panels ? "/host panels" : "/series calls"), files, {c.sum});
        if (first.empty()) {
            first = files;
            continue;
        }
        // Where the two ways part, when they do.
        EXPECT_PRED_FORMAT2(testsupport::SameIndexFile, first[0], files[0]);
        EXPECT_PRED_FORMAT2(testsupport::SameLines, first[1], files[1]);
        EXPECT_PRED_FORMAT2(testsupport::SameLines, first[2], files[2]);
    }
}

std::string ParamName(const ::testing::TestParamInfo<SCase>& info)
{
    return CaseName(info.param.name);
}

INSTANTIATE_TEST_SUITE_P(SampleMarket, RunIdentityCaseTest, ::testing::ValuesIn(kCases), ParamName);

} // namespace
