// The back-test settings file: a good file becomes the same record the
// dialogs would assemble; each bad field is refused with its name and the
// dialogs' message; writing and reading again keeps the record.
#include "terminal/backtest/SettingsFile.h"

#include "common/Text.h"
#include "engine/SettingsRules.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include <unistd.h>

namespace {

using nlohmann::json;

class CResolver : public terminal::backtest::ISettingsResolver {
public:
    CResolver()
    {
        m_indicators[common::Utf8ToGbk("市盈率")] = 106;
        m_indicators[common::Utf8ToGbk("净资产收益率")] = 101;
        m_indicators[common::Utf8ToGbk("市净率")] = 107;
        m_goods["SHHQ000001"] = 1;
        m_goods["SZHQ399001"] = 2;
    }
    std::optional<int32_t> IndicatorId(const std::string& gbkName) override
    {
        auto it = m_indicators.find(gbkName);
        return it == m_indicators.end() ? std::nullopt : std::optional<int32_t>(it->second);
    }
    std::optional<int32_t> GoodsId(const std::string& code) override
    {
        auto it = m_goods.find(code);
        return it == m_goods.end() ? std::nullopt : std::optional<int32_t>(it->second);
    }
    bool BoardExists(const std::string& gbkPath) override
    {
        return gbkPath == common::Utf8ToGbk("内地股市\\沪深A股");
    }
    std::string HostDirectory() override { return "/home/v/"; }

    std::map<std::string, int32_t> m_indicators;
    std::map<std::string, int32_t> m_goods;
};

json GoodFile()
{
    return json::parse(R"({
      "beginDate": 20150105,
      "board": "内地股市\\沪深A股",
      "totalCapitalWan": 250,
      "configMode": "固定基准",
      "positionCount": 20,
      "fixedEquityPct": 60,
      "selectMethod": "仅价值选股",
      "valueIndicators": [
        {"indicatorName": "市盈率", "lowBound": 50, "highBound": 1, "order": "从小到大", "topCount": 80},
        {"indicatorName": "净资产收益率", "lowBound": 5, "highBound": 100, "order": "从大到小", "topCount": 40},
        {"indicatorName": "市净率", "lowBound": 0, "highBound": 10, "topCount": 20}
      ],
      "switchPeriod": "月",
      "limitPriceRule": true,
      "equityFeePct": 0.025,
      "fixedIncomeRatePct": 3,
      "rebalance": "定期均衡+总资产均衡+个股偏离均衡",
      "rebalancePeriod": "每",
      "customRebalanceDays": 20,
      "periodicMinDeviationPct": 5,
      "totalDeviationPct": 8,
      "stockDeviationPct": 4,
      "writeHoldingsReport": true,
      "holdingsReportPath": "/tmp/报告/Pool.csv"
    })");
}

TEST(SettingsFile, GoodFileGivesTheDialogsRecord)
{
    CResolver resolver;
    const terminal::backtest::SSettingsFileResult r = terminal::backtest::ReadSettingsText(GoodFile().dump(), resolver);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.boardPath, common::Utf8ToGbk("内地股市\\沪深A股"));
    const SCalcSettings s = r.settings;
    const SCalcConfigure cfg = s.configure;
    const SCalcCondition cond = s.condition;
    EXPECT_EQ(s.beginDate, 20150105);
    EXPECT_EQ(cfg.totalCapital, 2500000.0);
    EXPECT_EQ(cfg.configMode, kConfigFixed);
    EXPECT_EQ(cfg.positionCount, 20u);
    EXPECT_EQ(cfg.fixedEquityPct, 60.0f);
    EXPECT_EQ(cfg.targetIndexId, 0);
    EXPECT_EQ(cond.selectMethod, kSelectValueOnly);
    EXPECT_EQ(cond.techFlags, 0);
    EXPECT_EQ(cond.valueIndicatorCount, 3);
    const SValueIndicatorItem row0 = cond.valueIndicators[0];
    EXPECT_EQ(row0.indicatorId, 106);
    EXPECT_STREQ(row0.indicatorName, common::Utf8ToGbk("市盈率").c_str());
    EXPECT_EQ(row0.lowBound, 1.0f); // the smaller of the two
    EXPECT_EQ(row0.highBound, 50.0f);
    EXPECT_EQ(row0.ascending, 1);
    EXPECT_EQ(row0.topCount, 80);
    const SValueIndicatorItem row1 = cond.valueIndicators[1];
    EXPECT_EQ(row1.ascending, 0);
    const SValueIndicatorItem row2 = cond.valueIndicators[2];
    EXPECT_EQ(row2.indicatorId, 107);
    EXPECT_EQ(row2.ascending, 1); // the list's first entry by default
    EXPECT_EQ(cond.switchPeriod, kPeriodMonthly);
    EXPECT_EQ(cond.customSwitchDays, 0);
    EXPECT_EQ(cond.limitPriceRule, 1);
    EXPECT_EQ(cond.switchOnConstituentChange, 0);
    EXPECT_EQ(cond.equityFeeBp, 3u); // 0.025 % rounds half up
    EXPECT_EQ(cond.fixedIncomeRate, 3.0f / 100.0f);
    EXPECT_EQ(cond.rebalanceFlags, 7);
    EXPECT_EQ(cond.rebalancePeriod, 5);
    EXPECT_EQ(cond.customRebalanceDays, 20);
    EXPECT_EQ(cond.periodicMinDeviationPct, 5.0f);
    EXPECT_EQ(cond.totalDeviationPct, 8.0f);
    EXPECT_EQ(cond.stockDeviationPct, 4.0f);
    EXPECT_EQ(cond.writeHoldingsReport, 1);
    EXPECT_STREQ(cond.holdingsReportPath, common::Utf8ToGbk("/tmp/报告/Pool.csv").c_str());
}

TEST(SettingsFile, OmittedFieldsTakeTheDialogsDefaults)
{
    CResolver resolver;
    const json file = json::parse(R"({
      "beginDate": 20200102, "board": "内地股市\\沪深A股",
      "valueIndicators": [{"indicatorName": "市盈率"}]
    })");
    const terminal::backtest::SSettingsFileResult r = terminal::backtest::ReadSettingsText(file.dump(), resolver);
    ASSERT_TRUE(r.ok) << r.message;
    const SCalcConfigure cfg = r.settings.configure;
    const SCalcCondition cond = r.settings.condition;
    EXPECT_EQ(cfg.totalCapital, 1000000.0);
    EXPECT_EQ(cfg.configMode, kConfigFixed);
    EXPECT_EQ(cfg.positionCount, 20u);
    EXPECT_EQ(cfg.fixedEquityPct, 70.0f);
    EXPECT_EQ(cond.valueIndicatorCount, 1);
    const SValueIndicatorItem row0 = cond.valueIndicators[0];
    EXPECT_EQ(row0.topCount, 20); // the single row keeps the position count
    EXPECT_EQ(cond.switchPeriod, kPeriodDaily);
    EXPECT_EQ(cond.equityFeeBp, 10u);
    EXPECT_EQ(cond.rebalanceFlags, kRebalanceSingle);
    EXPECT_EQ(cond.stockDeviationPct, 3.0f);
    EXPECT_EQ(cond.writeHoldingsReport, 0);
    EXPECT_EQ(cond.holdingsReportPath[0], '\0');
}

TEST(SettingsFile, VaryingModeResolvesTheTargetIndex)
{
    CResolver resolver;
    json file = GoodFile();
    file["configMode"] = "变动基准";
    file["targetIndex"] = "SZHQ399001";
    file["upEquityPct"] = 80;
    file.erase("fixedEquityPct");
    const terminal::backtest::SSettingsFileResult r = terminal::backtest::ReadSettingsText(file.dump(), resolver);
    ASSERT_TRUE(r.ok) << r.message;
    const SCalcConfigure cfg = r.settings.configure;
    EXPECT_EQ(cfg.configMode, kConfigVarying);
    EXPECT_EQ(cfg.targetIndexId, 2);
    EXPECT_EQ(cfg.upEquityPct, 80.0f);
    EXPECT_EQ(cfg.midEquityPct, 50.0f);
    EXPECT_EQ(cfg.downEquityPct, 30.0f);
    EXPECT_EQ(cfg.fixedEquityPct, 0.0f);
}

struct SBadCase {
    const char* name;
    const char* patch; // JSON merge patch applied to the good file
    const char* field;
    const char* message; // contained in the refusal (UTF-8)
};

class BadField : public ::testing::TestWithParam<SBadCase> {};

TEST_P(BadField, IsRefusedWithItsName)
{
    const SBadCase& c = GetParam();
    json file = GoodFile();
    file.merge_patch(json::parse(c.patch));
    CResolver resolver;
    const terminal::backtest::SSettingsFileResult r = terminal::backtest::ReadSettingsText(file.dump(), resolver);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.field, c.field);
    EXPECT_NE(r.message.find(std::string("\"") + c.field + "\""), std::string::npos) << r.message;
    EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, BadField,
    ::testing::Values(
        SBadCase{"capital_too_small", R"({"totalCapitalWan": 0.00009})", "totalCapitalWan",
                 "请输入总资金！"},
        SBadCase{"no_board", R"({"board": null})", "board", "请选择板块！"},
        SBadCase{"unknown_board", R"({"board": "内地股市\\无此板块"})", "board", "unknown board"},
        SBadCase{"equity_over_100", R"({"fixedEquityPct": 100.01})", "fixedEquityPct",
                 "权益资产必须大于0且小于100%"},
        SBadCase{"equity_zero", R"({"fixedEquityPct": 0})", "fixedEquityPct",
                 "权益资产必须大于0且小于100%"},
        SBadCase{"no_positions", R"({"positionCount": 0})", "positionCount", "请输入仓位数"},
        SBadCase{"varying_mid_pct", R"({"configMode": "变动基准", "midEquityPct": 0})",
                 "midEquityPct", "权益资产必须大于0且小于100%"},
        SBadCase{"varying_unknown_target",
                 R"({"configMode": "变动基准", "targetIndex": "SHHQ999999"})", "targetIndex",
                 "无法获取标的指数ID"},
        SBadCase{"unknown_indicator",
                 R"({"valueIndicators": [{"indicatorName": "无此指标", "topCount": 20}]})",
                 "valueIndicators[0].indicatorName", "请选择价值指标！"},
        SBadCase{"no_indicator_name", R"({"valueIndicators": [{"topCount": 20}]})",
                 "valueIndicators[0].indicatorName", "请选择价值指标！"},
        SBadCase{"second_row_below_positions",
                 R"({"valueIndicators": [{"indicatorName": "市盈率", "topCount": 80},
                                         {"indicatorName": "市净率", "topCount": 15},
                                         {"indicatorName": "市盈率", "topCount": 20}]})",
                 "valueIndicators[1].topCount", "筛选股票数量不得少于仓位数！"},
        // A count beyond the signed 32 bits the rows compare with is refused
        // before any row is judged.
        SBadCase{"huge_position_count",
                 R"({"positionCount": 3000000000,
                     "valueIndicators": [{"indicatorName": "市盈率", "topCount": 100},
                                         {"indicatorName": "市净率", "topCount": -2000000000}]})",
                 "positionCount", "仓位数不能超过10000！"},
        // Absurd magnitudes would make the whole index NaN.
        SBadCase{"absurd_rate", R"({"fixedIncomeRatePct": 1e39})", "fixedIncomeRatePct",
                 "年化固收利率不能超过100%！"},
        SBadCase{"absurd_capital", R"({"totalCapitalWan": 1e300})", "totalCapitalWan",
                 "总资金不能超过10000000000万元！"},
        SBadCase{"absurd_fee", R"({"equityFeePct": 1e39})", "equityFeePct", "权益手续费不能超过100%！"},
        // A NUL would cut the path short: "a" written instead of "a\0b.csv".
        SBadCase{"nul_in_report_path", R"({"holdingsReportPath": "/tmp/a\u0000b.csv"})",
                 "holdingsReportPath", "NUL"},
        SBadCase{"capital_per_position", R"({"totalCapitalWan": 1e6, "positionCount": 1,
                     "valueIndicators": [{"indicatorName": "市盈率", "topCount": 1}]})",
                 "totalCapitalWan", "21474万元"},
        SBadCase{"absurd_bound",
                 R"({"valueIndicators": [{"indicatorName": "市盈率", "topCount": 80},
                                         {"indicatorName": "市净率", "highBound": 3e38, "topCount": 20}]})",
                 "valueIndicators[1].highBound", "价值指标范围的数值不能超过±1e30！"},
        SBadCase{"absurd_top_count",
                 R"({"valueIndicators": [{"indicatorName": "市盈率", "topCount": 2000000000},
                                         {"indicatorName": "市净率", "topCount": 20}]})",
                 "valueIndicators[0].topCount", "筛选股票数量不能超过100000只！"},
        SBadCase{"absurd_stock_deviation", R"({"stockDeviationPct": 5000})", "stockDeviationPct",
                 "偏离度值过大，请输入不超过1000的数字！"},
        SBadCase{"absurd_total_deviation", R"({"totalDeviationPct": 5000})", "totalDeviationPct",
                 "偏离度值过大，请输入不超过1000的数字！"},
        SBadCase{"absurd_periodic_deviation", R"({"periodicMinDeviationPct": -1e20})",
                 "periodicMinDeviationPct", "均衡时要求的总资产偏离度须在-1000%到1000%之间！"},
        SBadCase{"last_row_not_positions",
                 R"({"valueIndicators": [{"indicatorName": "市盈率", "topCount": 80},
                                         {"indicatorName": "市净率", "topCount": 21}]})",
                 "valueIndicators[1].topCount", "最终筛选的目标股票数与仓位数量不等！"},
        SBadCase{"too_many_rows",
                 R"({"valueIndicators": [{"indicatorName": "市盈率"}, {"indicatorName": "市盈率"},
                                         {"indicatorName": "市盈率"}, {"indicatorName": "市盈率"}]})",
                 "valueIndicators", "one to three"},
        SBadCase{"custom_switch_zero", R"({"switchPeriod": "自定义", "customSwitchDays": 0})",
                 "customSwitchDays", "换股周期必须大于0个交易日！"},
        SBadCase{"custom_switch_too_long",
                 R"({"switchPeriod": "自定义", "customSwitchDays": 65536})", "customSwitchDays",
                 "换股周期不能超过65535个交易日！"},
        SBadCase{"negative_fee", R"({"equityFeePct": -0.01})", "equityFeePct",
                 "权益手续费不能小于0！"},
        SBadCase{"negative_rate", R"({"fixedIncomeRatePct": -1})", "fixedIncomeRatePct",
                 "年化固收利率不能小于0！"},
        SBadCase{"every_n_zero", R"({"customRebalanceDays": 0})", "customRebalanceDays",
                 "自定义均衡周期范围在1~1000，请输入有效周期！"},
        SBadCase{"every_n_1001", R"({"customRebalanceDays": 1001})", "customRebalanceDays",
                 "自定义均衡周期范围在1~1000，请输入有效周期！"},
        SBadCase{"stock_deviation_small", R"({"stockDeviationPct": 0.99})", "stockDeviationPct",
                 "偏离度值过小，请输入大于1以上的数字！"},
        SBadCase{"total_deviation_small", R"({"totalDeviationPct": 0.5})", "totalDeviationPct",
                 "偏离度值过小，请输入大于1以上的数字！"},
        SBadCase{"empty_report_path", R"({"holdingsReportPath": ""})", "holdingsReportPath",
                 "请选择持仓报告保存路径！"},
        SBadCase{"report_path_outside_gbk", R"({"holdingsReportPath": "/tmp/\ud83d\ude00/Pool.csv"})",
                 "holdingsReportPath", "持仓报告路径含有无法保存的字符，请换一个路径！"},
        SBadCase{"unknown_field", R"({"positionCnt": 20})", "positionCnt", "unknown field"},
        SBadCase{"text_for_number", R"({"positionCount": "20"})", "positionCount",
                 "expected a whole number"},
        SBadCase{"fraction_for_count", R"({"positionCount": 20.5})", "positionCount",
                 "expected a whole number"},
        SBadCase{"negative_count", R"({"positionCount": -1})", "positionCount", "must lie in"},
        SBadCase{"bad_choice", R"({"switchPeriod": "年"})", "switchPeriod", "expected one of"},
        SBadCase{"bad_rebalance", R"({"rebalance": "定期均衡"})", "rebalance", "expected one of"},
        SBadCase{"no_begin_date", R"({"beginDate": null})", "beginDate", "missing"},
        SBadCase{"not_a_date", R"({"beginDate": 20150230})", "beginDate", "not a date"},
        SBadCase{"row_field_unknown",
                 R"({"valueIndicators": [{"indicatorName": "市盈率", "top": 20}]})",
                 "valueIndicators[0].top", "unknown field"},
        SBadCase{"rules_unknown", R"({"rules": "real"})", "rules", "expected one of"},
        SBadCase{"fills_without_the_mode", R"({"fills": "nextOpen"})", "fills",
                 "only with \"rules\": \"ashare\""},
        SBadCase{"commission_without_the_mode", R"({"rules": "plain", "commission": 0.0003})",
                 "commission", "only with"},
        SBadCase{"fills_unknown", R"({"rules": "ashare", "fills": "vwap"})", "fills",
                 "expected one of"},
        SBadCase{"commission_over_the_cap", R"({"rules": "ashare", "commission": 0.0031})",
                 "commission", "佣金费率须在0到千分之三之间！"},
        SBadCase{"commission_negative", R"({"rules": "ashare", "commission": -0.0001})",
                 "commission", "佣金费率须在0到千分之三之间！"},
        SBadCase{"min_commission_negative", R"({"rules": "ashare", "minCommission": -1})",
                 "minCommission", "最低佣金须在0到100元之间！"},
        SBadCase{"rights_not_a_flag", R"({"rules": "ashare", "takeUpRights": 1})", "takeUpRights",
                 "expected true or false"}),
    [](const auto& info) { return std::string(info.param.name); });

// Two faults at once: the one the dialogs' rules reach first is named. A
// name the host does not know counts as an empty choice, which the rules
// judge at its own place in the order.
TEST(SettingsFile, RulesAreJudgedInTheDialogsOrder)
{
    const struct {
        const char* patch;
        const char* field;
        const char* message;
    } cases[] = {
        {R"({"totalCapitalWan": 0, "valueIndicators": [{"indicatorName": "市盈率", "topCount": 19}]})",
         "totalCapitalWan", "请输入总资金！"},
        {R"({"totalCapitalWan": 0, "board": "内地股市\\无此板块"})", "totalCapitalWan",
         "请输入总资金！"},
        {R"({"board": "内地股市\\无此板块", "positionCount": 0})", "board",
         "请选择板块！ (unknown board \"内地股市\\无此板块\")"},
        {R"({"positionCount": 0, "valueIndicators": [{"indicatorName": "无此指标"}]})",
         "positionCount", "请输入仓位数"},
        {R"({"valueIndicators": [{"indicatorName": "市盈率", "topCount": 5}, {"indicatorName": "无此指标"}]})",
         "valueIndicators[0].topCount", "筛选股票数量不得少于仓位数！"},
        {R"({"valueIndicators": [{"indicatorName": "市盈率", "topCount": 80}, {"topCount": 20}]})",
         "valueIndicators[1].indicatorName", "请选择价值指标！ (missing)"},
        {R"({"configMode": "变动基准", "targetIndex": "SHHQ999999", "totalCapitalWan": 0})",
         "totalCapitalWan", "请输入总资金！"},
        {R"({"configMode": "变动基准", "targetIndex": "SHHQ999999", "positionCount": 0})",
         "targetIndex", "无法获取标的指数ID (unknown goods \"SHHQ999999\")"},
    };
    CResolver resolver;
    for (const auto& c : cases) {
        json file = GoodFile();
        file.merge_patch(json::parse(c.patch));
        const terminal::backtest::SSettingsFileResult r = terminal::backtest::ReadSettingsText(file.dump(), resolver);
        ASSERT_FALSE(r.ok) << c.patch;
        EXPECT_EQ(r.field, c.field) << c.patch;
        EXPECT_EQ(r.message, std::string("field \"") + c.field + "\": " + c.message) << c.patch;
    }
}

TEST(SettingsFile, NotJsonOrMissingFileIsRefused)
{
    CResolver resolver;
    terminal::backtest::SSettingsFileResult r = terminal::backtest::ReadSettingsText("{\"beginDate\": ", resolver);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("not valid JSON"), std::string::npos);
    r = terminal::backtest::ReadSettingsText("[1, 2]", resolver);
    EXPECT_FALSE(r.ok);
    r = terminal::backtest::ReadSettingsFile("/nonexistent/settings.json", resolver);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("cannot open"), std::string::npos);
}

// The record holds 1023 bytes of GBK: a longer path was cut, and the report
// written as ".../Poo". A Chinese character counts two bytes.
TEST(SettingsFile, ReportPathBeyondTheRecordIsRefused)
{
    CResolver resolver;
    const struct {
        std::string path;
        bool ok;
    } cases[] = {
        {"/" + std::string(1013, 'p') + "/Pool.csv", true},  // 1023 bytes
        {"/" + std::string(1014, 'p') + "/Pool.csv", false},
        {"/报告" + std::string(1009, 'p') + "/Pool.csv", true},  // 1 + 4 + 1009 + 9 GBK bytes
        {"/报告" + std::string(1010, 'p') + "/Pool.csv", false},
    };
    for (const auto& c : cases) {
        json file = GoodFile();
        file["holdingsReportPath"] = c.path;
        const terminal::backtest::SSettingsFileResult r = terminal::backtest::ReadSettingsText(file.dump(), resolver);
        EXPECT_EQ(r.ok, c.ok) << c.path.size() << " " << r.message;
        if (!c.ok) {
            EXPECT_EQ(r.message, "field \"holdingsReportPath\": 持仓报告路径过长，不能超过1023个字节！");
        }
    }
}

// Numbers the JSON library cannot hold throw from it; each is a refusal of
// the file, wherever the number stands.
TEST(SettingsFile, NumberBeyondDoubleRangeIsABadFile)
{
    CResolver resolver;
    // Spliced in as text: the library would not write such a number.
    for (const char* field : {R"("comment": 1e400)", R"("totalCapitalWan": -1e400)",
                              R"("valueIndicators": [{"lowBound": 1e999}])"}) {
        const std::string patch = field;
        const std::string text = "{" + patch + ", " + GoodFile().dump().substr(1);
        const terminal::backtest::SSettingsFileResult r = terminal::backtest::ReadSettingsText(text, resolver);
        ASSERT_FALSE(r.ok) << patch;
        EXPECT_EQ(r.field, "(file)") << patch;
        EXPECT_NE(r.message.find("bad settings file"), std::string::npos) << r.message;
        EXPECT_NE(r.message.find("number overflow"), std::string::npos) << r.message;
    }
}

// Paths that are not a settings file are refused before anything is read:
// a folder would read as empty text and a device would never end.
TEST(SettingsFile, PathThatIsNoRegularSmallFileIsRefusedBeforeReading)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("settings-file-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "folder.json");
    const std::filesystem::path big = dir / "big.json";
    {
        std::ofstream out(big, std::ios::binary);
        out << "{\"comment\": \"" << std::string(terminal::backtest::kMaxSettingsFileBytes, 'x') << "\"}";
    }
    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {(dir / "folder.json").string(), "is a folder, not a settings file"},
        {"/dev/zero", "is not a regular file"},
        {big.string(), "is larger than 4 MB"},
        {(dir / "missing.json").string(), "No such file or directory"},
    };
    CResolver resolver;
    for (const auto& c : cases) {
        const terminal::backtest::SSettingsFileResult r = terminal::backtest::ReadSettingsFile(c.path, resolver);
        EXPECT_FALSE(r.ok) << c.path;
        EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
    }
    std::filesystem::remove_all(dir);
}

TEST(SettingsFile, WrittenFileReadsBackToTheSameRecord)
{
    CResolver resolver;
    for (const char* mode : {"固定基准", "变动基准"}) {
        json file = GoodFile();
        file["configMode"] = mode;
        file["selectMethod"] = "价值选股后技术增强";
        file["ma10AboveMa60"] = true;
        const terminal::backtest::SSettingsFileResult first =
            terminal::backtest::ReadSettingsText(file.dump(), resolver);
        ASSERT_TRUE(first.ok) << first.message;
        const std::string text =
            terminal::backtest::WriteSettingsText(first.settings, first.boardPath, "SHHQ000001");
        const terminal::backtest::SSettingsFileResult second = terminal::backtest::ReadSettingsText(text, resolver);
        ASSERT_TRUE(second.ok) << second.message << "\n" << text;
        EXPECT_EQ(second.boardPath, first.boardPath);
        EXPECT_EQ(std::memcmp(&first.settings, &second.settings, sizeof(SCalcSettings)), 0)
            << text;
    }
}

} // namespace

namespace {

TEST(SettingsFile, ShippedExampleIsAccepted)
{
    CResolver resolver;
    const terminal::backtest::SSettingsFileResult r =
        terminal::backtest::ReadSettingsFile(VELTRUM_SOURCE_DIR "/examples/backtest.json", resolver);
    ASSERT_TRUE(r.ok) << r.message;
    const SCalcCondition cond = r.settings.condition;
    EXPECT_EQ(cond.valueIndicatorCount, 3);
    EXPECT_EQ(cond.rebalanceFlags, kRebalancePeriodic | kRebalanceSingle | kRebalanceTotal);
    EXPECT_EQ(cond.writeHoldingsReport, 1);
    // No path given: the default below the host directory.
    EXPECT_STREQ(cond.holdingsReportPath, "/home/v/Quantor\\External\\Pool.csv");
}

} // namespace

namespace {

json WithMoreConditions()
{
    json file = GoodFile();
    file["selectMethod"] = "价值选股后技术增强";
    file["moreConditions"] = json::parse(R"([
      {"kind": "closeAboveMa", "days": 20},
      {"kind": "fastAboveSlow", "fast": 5, "slow": 20},
      {"kind": "momentum", "days": 20, "minPct": -5, "maxPct": 30},
      {"kind": "volatility", "days": 20, "maxPct": 3.5},
      {"kind": "turnover", "days": 20, "minWan": 5000},
      {"kind": "newHigh", "days": 60, "withinDays": 5},
      {"kind": "limitUps", "days": 20, "maxCount": 2}
    ])");
    return file;
}

TEST(SettingsFile, MoreConditionsReadAndWriteBack)
{
    CResolver resolver;
    const auto first = terminal::backtest::ReadSettingsText(WithMoreConditions().dump(), resolver);
    ASSERT_TRUE(first.ok) << first.message;
    const SMoreConditions more = first.settings.more;
    EXPECT_EQ(more.version, kMoreConditionsVersion);
    ASSERT_EQ(more.count, 7);
    EXPECT_EQ(more.items[0].kind, kMoreCloseAboveMa);
    EXPECT_EQ(more.items[0].n, 20);
    EXPECT_EQ(more.items[1].n, 5);
    EXPECT_EQ(more.items[1].m, 20);
    EXPECT_EQ(more.items[2].low, -5.0f);
    EXPECT_EQ(more.items[2].high, 30.0f);
    EXPECT_EQ(more.items[3].high, 3.5f);
    EXPECT_EQ(more.items[4].low, 5000.0f);
    EXPECT_EQ(more.items[5].m, 5);
    EXPECT_EQ(more.items[6].kind, kMoreLimitUps);
    EXPECT_EQ(more.items[6].m, 2);

    const std::string text = terminal::backtest::WriteSettingsText(first.settings, first.boardPath, "");
    EXPECT_NE(text.find("\"moreConditions\""), std::string::npos) << text;
    const auto second = terminal::backtest::ReadSettingsText(text, resolver);
    ASSERT_TRUE(second.ok) << second.message << "\n" << text;
    EXPECT_EQ(std::memcmp(&first.settings, &second.settings, sizeof(SCalcSettings)), 0) << text;
}

TEST(SettingsFile, NoMoreConditionsWriteNothingNew)
{
    CResolver resolver;
    json file = GoodFile();
    file["selectMethod"] = "价值选股后技术增强";
    const auto read = terminal::backtest::ReadSettingsText(file.dump(), resolver);
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_EQ(read.settings.more.count, 0);
    EXPECT_EQ(read.settings.more.version, 0u) << "the record stays all zero";
    const std::string text = terminal::backtest::WriteSettingsText(read.settings, read.boardPath, "");
    EXPECT_EQ(text.find("moreConditions"), std::string::npos) << text;
}

TEST(SettingsFile, MoreConditionsAreNotKeptWithValueOnlySelection)
{
    CResolver resolver;
    json file = WithMoreConditions();
    file["selectMethod"] = "仅价值选股";
    const auto read = terminal::backtest::ReadSettingsText(file.dump(), resolver);
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_EQ(read.settings.more.count, 0);
}

struct SBadMore {
    const char* conditions;
    const char* field;
    const char* why;
};

TEST(SettingsFile, BadMoreConditionsAreRefusedWithTheirField)
{
    const SBadMore cases[] = {
        {R"({"kind": "closeAboveMa"})", "moreConditions[0].days", "missing"},
        {R"({"kind": "sideways", "days": 3})", "moreConditions[0].kind", "expected one of"},
        {R"({"kind": "closeAboveMa", "days": 20, "slow": 3})", "moreConditions[0].slow", "unknown field"},
        {R"({"kind": "closeAboveMa", "days": 0})", "moreConditions[0].days", "技术增强条件的天数须在1到1000之间！"},
        {R"({"kind": "fastAboveSlow", "fast": 30, "slow": 10})", "moreConditions[0].slow", "快速均线的天数须小于慢速均线的天数！"},
        {R"({"kind": "momentum", "days": 5, "minPct": 9, "maxPct": 1})", "moreConditions[0].maxPct", "动量范围的下限不能大于上限！"},
        {R"({"kind": "volatility", "days": 5, "maxPct": 0})", "moreConditions[0].maxPct", "波动率上限须大于0！"},
        {R"({"kind": "turnover", "days": 5, "minWan": -1})", "moreConditions[0].minWan", "日均成交额下限不能小于0！"},
        {R"({"kind": "limitUps", "days": 5, "maxCount": 1.5})", "moreConditions[0].maxCount", "expected a whole number"},
        {R"(3)", "moreConditions[0].kind", "expected one of the kinds"},
    };
    CResolver resolver;
    for (const SBadMore& c : cases) {
        json file = GoodFile();
        file["selectMethod"] = "技术排除后价值选股";
        file["moreConditions"] = json::array({json::parse(c.conditions)});
        const auto read = terminal::backtest::ReadSettingsText(file.dump(), resolver);
        EXPECT_FALSE(read.ok) << c.conditions;
        EXPECT_EQ(read.field, c.field) << c.conditions;
        EXPECT_NE(read.message.find(c.why), std::string::npos) << c.conditions << ": " << read.message;
    }
    json file = GoodFile();
    file["moreConditions"] = json::array();
    for (int i = 0; i < 9; ++i)
        file["moreConditions"].push_back(json::parse(R"({"kind": "closeAboveMa", "days": 5})"));
    const auto nine = terminal::backtest::ReadSettingsText(file.dump(), resolver);
    EXPECT_FALSE(nine.ok);
    EXPECT_EQ(nine.field, "moreConditions");
}

TEST(SettingsFile, AshareRulesReadWithTheirDefaultsAndWriteBack)
{
    CResolver resolver;
    json file = GoodFile();
    file["rules"] = "ashare";
    const auto defaults = terminal::backtest::ReadSettingsText(file.dump(), resolver);
    ASSERT_TRUE(defaults.ok) << defaults.message;
    const SAshareRules d = defaults.settings.ashare;
    EXPECT_EQ(d.version, kAshareRulesVersion);
    EXPECT_EQ(d.enabled, 1);
    EXPECT_EQ(d.fills, kFillsSameClose);
    EXPECT_EQ(d.commissionRate, 0.00025);
    EXPECT_EQ(d.minCommission, 5.0);
    EXPECT_EQ(d.takeUpRights, 0);

    file["fills"] = "nextOpen";
    file["commission"] = 0.0001;
    file["minCommission"] = 0;
    file["takeUpRights"] = true;
    const auto first = terminal::backtest::ReadSettingsText(file.dump(), resolver);
    ASSERT_TRUE(first.ok) << first.message;
    EXPECT_EQ(first.settings.ashare.fills, kFillsNextOpen);
    EXPECT_EQ(first.settings.ashare.minCommission, 0.0);
    const std::string text = terminal::backtest::WriteSettingsText(first.settings, first.boardPath, "");
    EXPECT_NE(text.find("\"rules\": \"ashare\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"fills\": \"nextOpen\""), std::string::npos) << text;
    const auto second = terminal::backtest::ReadSettingsText(text, resolver);
    ASSERT_TRUE(second.ok) << second.message << "\n" << text;
    EXPECT_EQ(std::memcmp(&first.settings, &second.settings, sizeof(SCalcSettings)), 0) << text;
}

TEST(SettingsFile, PlainRulesLeaveTheRecordAndTheFileAsTheyWere)
{
    CResolver resolver;
    for (const char* rules : {"", "plain"}) {
        json file = GoodFile();
        if (*rules)
            file["rules"] = rules;
        const auto read = terminal::backtest::ReadSettingsText(file.dump(), resolver);
        ASSERT_TRUE(read.ok) << read.message;
        const SAshareRules zero{};
        EXPECT_EQ(std::memcmp(&read.settings.ashare, &zero, sizeof zero), 0) << rules;
        const std::string text = terminal::backtest::WriteSettingsText(read.settings, read.boardPath, "");
        for (const char* key : {"rules", "fills", "commission", "minCommission", "takeUpRights"})
            EXPECT_EQ(text.find(std::string("\"") + key + "\""), std::string::npos) << key;
    }
}

} // namespace
