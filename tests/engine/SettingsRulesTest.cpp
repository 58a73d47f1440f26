// Tests of the settings validity rules: each rule with its message, the
// order in which the assembly applies them, the conversions of edit text and
// the defaults.
#include "engine/SettingsRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using engine::SRuleResult;

// The record is packed: its fields are read by value, since binding a
// reference to a misaligned field is undefined.
template <class T>
T Val(T value)
{
    return value;
}

// A complete input that passes every rule: defaults, a board, three chosen
// indicators.
engine::SSettingsInput ValidInput()
{
    engine::SSettingsInput in = engine::DefaultSettingsInput("C:\\host\\", 20240102, 77, false);
    in.manage.boardChosen = true;
    for (int i = 0; i < kMaxValueIndicators; ++i) {
        in.equityPage.rows[i].chosen = true;
        in.equityPage.rows[i].indicatorId = 100 + i;
        in.equityPage.rows[i].indicatorName = "ind" + std::to_string(i);
    }
    return in;
}

SCalcSettings Assemble(const engine::SSettingsInput& in, SRuleResult* result = nullptr)
{
    SCalcSettings out{};
    SRuleResult r = engine::AssembleSettings(in, out);
    if (result)
        *result = r;
    return out;
}

std::string MessageOf(const engine::SSettingsInput& in)
{
    SRuleResult r;
    Assemble(in, &r);
    return r.message;
}

TEST(SettingsRulesTest, ValidInputFillsTheRecord)
{
    SRuleResult r;
    const SCalcSettings s = Assemble(ValidInput(), &r);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_FALSE(r.silent);
    EXPECT_EQ(Val(s.beginDate), 20240102);
    EXPECT_EQ(Val(s.configure.totalCapital), 1000000.0);
    EXPECT_EQ(Val(s.configure.configMode), kConfigFixed);
    EXPECT_EQ(Val(s.configure.positionCount), 20u);
    EXPECT_EQ(Val(s.configure.fixedEquityPct), 70.0f);
    // The varying fields stay zero in fixed mode.
    EXPECT_EQ(Val(s.configure.targetIndexId), 0);
    EXPECT_EQ(Val(s.configure.upEquityPct), 0.0f);
    const SCalcCondition& c = s.condition;
    EXPECT_EQ(c.selectMethod, kSelectValueOnly);
    EXPECT_EQ(c.techFlags, 0);
    EXPECT_EQ(c.valueIndicatorCount, 3);
    EXPECT_EQ(c.valueIndicators[0].topCount, 80);
    EXPECT_EQ(c.valueIndicators[1].topCount, 40);
    EXPECT_EQ(c.valueIndicators[2].topCount, 20);
    EXPECT_EQ(c.valueIndicators[2].indicatorId, 102);
    EXPECT_STREQ(c.valueIndicators[2].indicatorName, "ind2");
    EXPECT_EQ(c.valueIndicators[0].ascending, 1);
    EXPECT_EQ(c.switchPeriod, kPeriodDaily);
    EXPECT_EQ(c.customSwitchDays, 0);
    EXPECT_EQ(c.equityFeeBp, 10u);
    EXPECT_EQ(c.fixedIncomeRate, 0.0f);
    EXPECT_EQ(c.rebalanceFlags, kRebalanceSingle);
    EXPECT_EQ(c.rebalancePeriod, 0);
    EXPECT_EQ(c.stockDeviationPct, 3.0f);
    EXPECT_EQ(c.totalDeviationPct, 0.0f);
    EXPECT_EQ(c.writeHoldingsReport, 0);
    EXPECT_EQ(c.holdingsReportPath[0], '\0');
}

TEST(SettingsRulesTest, VaryingModeFillsItsFieldsOnly)
{
    engine::SSettingsInput in = ValidInput();
    in.manage.modeIndex = 1;
    in.varyingPage = {true, 4321, 20, 40.0f, 60.0f, 20.0f};
    SRuleResult r;
    const SCalcSettings s = Assemble(in, &r);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(Val(s.configure.configMode), kConfigVarying);
    EXPECT_EQ(Val(s.configure.targetIndexId), 4321);
    EXPECT_EQ(Val(s.configure.upEquityPct), 40.0f);
    EXPECT_EQ(Val(s.configure.midEquityPct), 60.0f);
    EXPECT_EQ(Val(s.configure.downEquityPct), 20.0f);
    EXPECT_EQ(Val(s.configure.fixedEquityPct), 0.0f);
}

// One rule case: a change to a valid input and the message it must give
// ("" = passes; "-" = stops without a message).
struct SRuleCase {
    const char* name;
    std::function<void(engine::SSettingsInput&)> change;
    std::string expected;
};

void PrintTo(const SRuleCase& c, std::ostream* os) { *os << c.name; }

class RuleCaseTest : public ::testing::TestWithParam<SRuleCase> {};

TEST_P(RuleCaseTest, GivesItsMessage)
{
    engine::SSettingsInput in = ValidInput();
    GetParam().change(in);
    SRuleResult r;
    Assemble(in, &r);
    if (GetParam().expected.empty()) {
        EXPECT_TRUE(r.ok) << r.message;
    } else if (GetParam().expected == "-") {
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.silent);
        EXPECT_EQ(r.message, "");
    } else {
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.silent);
        EXPECT_EQ(r.message, GetParam().expected);
    }
}

using In = engine::SSettingsInput;
const std::string kEq = "权益资产必须大于0且小于100%";
const std::string kDev = "偏离度值过小，请输入大于1以上的数字！";
const std::string kN = "自定义均衡周期范围在1~1000，请输入有效周期！";

INSTANTIATE_TEST_SUITE_P(
    Manage, RuleCaseTest,
    ::testing::Values(
        SRuleCase{"capital_min", [](In& in) { in.manage.totalFundWan = 0.0001; }, ""},
        SRuleCase{"capital_below", [](In& in) { in.manage.totalFundWan = 0.00009; }, "请输入总资金！"},
        SRuleCase{"capital_zero", [](In& in) { in.manage.totalFundWan = 0; }, "请输入总资金！"},
        SRuleCase{"no_board", [](In& in) { in.manage.boardChosen = false; }, "请选择板块！"},
        SRuleCase{"no_mode", [](In& in) { in.manage.modeIndex = -1; }, "请选择配置方式！"},
        SRuleCase{"mode_unknown", [](In& in) { in.manage.modeIndex = 2; }, "请选择配置方式！"},
        // The share count's bound per position (20 of them) comes first.
        SRuleCase{"capital_max", [](In& in) { in.manage.totalFundWan = 1e10; },
                  "每个仓位的资金（总资金÷仓位数）不能超过21474万元：持股数量的记录最多容纳2147483600股！"},
        SRuleCase{"capital_per_position_max", [](In& in) { in.manage.totalFundWan = 21474.0 * 20; }, ""},
        SRuleCase{"capital_per_position_over",
                  [](In& in) { in.manage.totalFundWan = 21474.0 * 20 + 1; },
                  "每个仓位的资金（总资金÷仓位数）不能超过21474万元：持股数量的记录最多容纳2147483600股！"},
        SRuleCase{"capital_absurd", [](In& in) { in.manage.totalFundWan = 1.5e10; },
                  "总资金不能超过10000000000万元！"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    FixedPage, RuleCaseTest,
    ::testing::Values(
        SRuleCase{"equity_100", [](In& in) { in.fixedPage.equityPct = 100.0f; }, ""},
        SRuleCase{"equity_min", [](In& in) { in.fixedPage.equityPct = 0.0001f; }, ""},
        SRuleCase{"equity_100_01", [](In& in) { in.fixedPage.equityPct = 100.01f; }, kEq},
        SRuleCase{"equity_100_5", [](In& in) { in.fixedPage.equityPct = 100.5f; }, kEq},
        SRuleCase{"equity_0", [](In& in) { in.fixedPage.equityPct = 0.0f; }, kEq},
        SRuleCase{"equity_tiny", [](In& in) { in.fixedPage.equityPct = 0.00005f; }, kEq},
        SRuleCase{"positions_0", [](In& in) { in.fixedPage.positionCount = 0; }, "请输入仓位数"},
        SRuleCase{"positions_max",
                  [](In& in) { in.fixedPage.positionCount = in.equityPage.positionCount = 10000;
                               in.equityPage.rows[0].countText = in.equityPage.rows[1].countText =
                                   in.equityPage.rows[2].countText = "10000"; }, ""},
        SRuleCase{"positions_absurd", [](In& in) { in.fixedPage.positionCount = 10001; },
                  "仓位数不能超过10000！"},
        SRuleCase{"equity_before_positions",
                  [](In& in) { in.fixedPage.equityPct = 0; in.fixedPage.positionCount = 0; }, kEq},
        // The varying page is not asked in fixed mode.
        SRuleCase{"varying_ignored", [](In& in) { in.varyingPage.targetIndexId = 0; }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

void Varying(In& in) { in.manage.modeIndex = 1; }

INSTANTIATE_TEST_SUITE_P(
    VaryingPage, RuleCaseTest,
    ::testing::Values(
        SRuleCase{"valid", [](In& in) { Varying(in); }, ""},
        SRuleCase{"no_target", [](In& in) { Varying(in); in.varyingPage.targetSelected = false; }, "-"},
        SRuleCase{"target_id_0", [](In& in) { Varying(in); in.varyingPage.targetIndexId = 0; },
                  "无法获取标的指数ID"},
        SRuleCase{"target_before_positions",
                  [](In& in) { Varying(in); in.varyingPage.targetIndexId = 0; in.varyingPage.positionCount = 0; },
                  "无法获取标的指数ID"},
        SRuleCase{"positions_0", [](In& in) { Varying(in); in.varyingPage.positionCount = 0; }, "请输入仓位数"},
        SRuleCase{"positions_absurd", [](In& in) { Varying(in); in.varyingPage.positionCount = 3000000000u; },
                  "仓位数不能超过10000！"},
        SRuleCase{"positions_before_equity",
                  [](In& in) { Varying(in); in.varyingPage.positionCount = 0; in.varyingPage.upEquityPct = 0; },
                  "请输入仓位数"},
        SRuleCase{"up_0", [](In& in) { Varying(in); in.varyingPage.upEquityPct = 0; }, kEq},
        SRuleCase{"mid_over", [](In& in) { Varying(in); in.varyingPage.midEquityPct = 100.01f; }, kEq},
        SRuleCase{"down_0", [](In& in) { Varying(in); in.varyingPage.downEquityPct = 0; }, kEq},
        SRuleCase{"all_100", [](In& in) {
                      Varying(in);
                      in.varyingPage.upEquityPct = in.varyingPage.midEquityPct = in.varyingPage.downEquityPct = 100.0f;
                  }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Selection, RuleCaseTest,
    ::testing::Values(
        SRuleCase{"no_method", [](In& in) { in.equityPage.methodValue = 0; }, "-"},
        SRuleCase{"no_count", [](In& in) { in.equityPage.countValue = 0; }, "-"},
        SRuleCase{"row1_no_indicator", [](In& in) { in.equityPage.rows[0].chosen = false; }, "请选择价值指标！"},
        SRuleCase{"row3_no_indicator", [](In& in) { in.equityPage.rows[2].chosen = false; }, "请选择价值指标！"},
        SRuleCase{"row3_unused_when_two",
                  [](In& in) {
                      in.equityPage.countValue = 2;
                      in.equityPage.rows[1].countText = "20";
                      in.equityPage.rows[2].chosen = false;
                  }, ""},
        SRuleCase{"row2_below_positions", [](In& in) { in.equityPage.rows[1].countText = "15"; },
                  "筛选股票数量不得少于仓位数！"},
        SRuleCase{"row1_negative", [](In& in) { in.equityPage.rows[0].countText = "-5"; },
                  "筛选股票数量不得少于仓位数！"},
        SRuleCase{"row1_not_a_number", [](In& in) { in.equityPage.rows[0].countText = "abc"; },
                  "筛选股票数量不得少于仓位数！"},
        SRuleCase{"row1_equal_positions", [](In& in) { in.equityPage.rows[0].countText = "20"; }, ""},
        SRuleCase{"last_row_above", [](In& in) { in.equityPage.rows[2].countText = "21"; },
                  "最终筛选的目标股票数与仓位数量不等！"},
        SRuleCase{"last_row_below", [](In& in) { in.equityPage.rows[2].countText = "19"; },
                  "筛选股票数量不得少于仓位数！"},
        SRuleCase{"row_check_before_later_rows",
                  [](In& in) { in.equityPage.rows[0].countText = "1"; in.equityPage.rows[1].chosen = false; },
                  "筛选股票数量不得少于仓位数！"},
        SRuleCase{"row1_count_max", [](In& in) { in.equityPage.rows[0].countText = "100000"; }, ""},
        SRuleCase{"row1_count_absurd", [](In& in) { in.equityPage.rows[0].countText = "100001"; },
                  "筛选股票数量不能超过100000只！"},
        SRuleCase{"bounds_max", [](In& in) { in.equityPage.rows[1].lowText = "-1e30";
                                             in.equityPage.rows[1].highText = "1e30"; }, ""},
        SRuleCase{"bound_absurd", [](In& in) { in.equityPage.rows[1].highText = "2e30"; },
                  "价值指标范围的数值不能超过±1e30！"},
        SRuleCase{"bound_beyond_double", [](In& in) { in.equityPage.rows[0].lowText = "-1e400"; },
                  "价值指标范围的数值不能超过±1e30！"},
        SRuleCase{"page_count_is_the_pages_copy",
                  [](In& in) { in.equityPage.positionCount = 15; }, "最终筛选的目标股票数与仓位数量不等！"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    SwitchAndFees, RuleCaseTest,
    ::testing::Values(
        SRuleCase{"custom_0", [](In& in) { in.equityPage.switchPeriodIndex = 4; }, "换股周期必须大于0个交易日！"},
        SRuleCase{"custom_1", [](In& in) { in.equityPage.switchPeriodIndex = 4; in.equityPage.customSwitchDays = 1; }, ""},
        SRuleCase{"custom_65535",
                  [](In& in) { in.equityPage.switchPeriodIndex = 4; in.equityPage.customSwitchDays = 65535; }, ""},
        SRuleCase{"custom_65536",
                  [](In& in) { in.equityPage.switchPeriodIndex = 4; in.equityPage.customSwitchDays = 65536; },
                  "换股周期不能超过65535个交易日！"},
        SRuleCase{"days_ignored_unless_custom",
                  [](In& in) { in.equityPage.switchPeriodIndex = 3; in.equityPage.customSwitchDays = 70000; }, ""},
        SRuleCase{"fee_negative", [](In& in) { in.equityPage.feePct = -0.01f; }, "权益手续费不能小于0！"},
        SRuleCase{"fee_zero", [](In& in) { in.equityPage.feePct = 0.0f; }, ""},
        SRuleCase{"fee_100", [](In& in) { in.equityPage.feePct = 100.0f; }, ""},
        SRuleCase{"fee_absurd", [](In& in) { in.equityPage.feePct = 101.0f; }, "权益手续费不能超过100%！"},
        SRuleCase{"rate_100", [](In& in) { in.equityPage.ratePct = 100.0f; }, ""},
        SRuleCase{"rate_absurd", [](In& in) { in.equityPage.ratePct = 1e30f; }, "年化固收利率不能超过100%！"},
        SRuleCase{"rate_infinite", [](In& in) { in.equityPage.ratePct = engine::NarrowToFloat(1e39); },
                  "年化固收利率不能超过100%！"},
        SRuleCase{"rate_negative", [](In& in) { in.equityPage.ratePct = -1.0f; }, "年化固收利率不能小于0！"},
        SRuleCase{"fee_before_rate",
                  [](In& in) { in.equityPage.feePct = -1.0f; in.equityPage.ratePct = -1.0f; },
                  "权益手续费不能小于0！"},
        SRuleCase{"switch_before_fee",
                  [](In& in) { in.equityPage.switchPeriodIndex = 4; in.equityPage.feePct = -1.0f; },
                  "换股周期必须大于0个交易日！"}),
    [](const auto& info) { return std::string(info.param.name); });

void Mode(In& in, int value) { in.equityPage.rebalanceValue = value; }

INSTANTIATE_TEST_SUITE_P(
    Rebalancing, RuleCaseTest,
    ::testing::Values(
        SRuleCase{"no_mode", [](In& in) { Mode(in, 0); }, "-"},
        SRuleCase{"not_offered_mode", [](In& in) { Mode(in, 5); }, "-"},
        SRuleCase{"periodic_no_period", [](In& in) { Mode(in, 3); in.equityPage.periodicIndex = -1; }, "请选择均衡周期！"},
        SRuleCase{"period_ignored_without_bit0", [](In& in) { Mode(in, 6); in.equityPage.periodicIndex = -1;
                                                             in.equityPage.totalDeviationText = "10"; }, ""},
        SRuleCase{"every_1", [](In& in) { Mode(in, 3); in.equityPage.periodicIndex = 4; in.equityPage.everyNText = "1"; }, ""},
        SRuleCase{"every_1000", [](In& in) { Mode(in, 3); in.equityPage.periodicIndex = 4; in.equityPage.everyNText = "1000"; }, ""},
        SRuleCase{"every_0", [](In& in) { Mode(in, 3); in.equityPage.periodicIndex = 4; in.equityPage.everyNText = "0"; }, kN},
        SRuleCase{"every_1001", [](In& in) { Mode(in, 3); in.equityPage.periodicIndex = 4; in.equityPage.everyNText = "1001"; }, kN},
        SRuleCase{"every_empty", [](In& in) { Mode(in, 3); in.equityPage.periodicIndex = 4; in.equityPage.everyNText = ""; }, kN},
        SRuleCase{"every_text_ignored_weekly",
                  [](In& in) { Mode(in, 3); in.equityPage.periodicIndex = 1; in.equityPage.everyNText = "0"; }, ""},
        SRuleCase{"periodic_min_unchecked",
                  [](In& in) { Mode(in, 3); in.equityPage.periodicMinDeviationText = "-5"; }, ""},
        SRuleCase{"periodic_min_range",
                  [](In& in) { Mode(in, 3); in.equityPage.periodicMinDeviationText = "-1000"; }, ""},
        SRuleCase{"periodic_min_absurd",
                  [](In& in) { Mode(in, 3); in.equityPage.periodicMinDeviationText = "1e39"; },
                  "均衡时要求的总资产偏离度须在-1000%到1000%之间！"},
        SRuleCase{"stock_1", [](In& in) { in.equityPage.stockDeviationText = "1"; }, ""},
        SRuleCase{"stock_1000", [](In& in) { in.equityPage.stockDeviationText = "1000"; }, ""},
        SRuleCase{"stock_absurd", [](In& in) { in.equityPage.stockDeviationText = "1000.5"; },
                  "偏离度值过大，请输入不超过1000的数字！"},
        SRuleCase{"total_absurd", [](In& in) { Mode(in, 6); in.equityPage.totalDeviationText = "1e300"; },
                  "偏离度值过大，请输入不超过1000的数字！"},
        SRuleCase{"stock_0_99", [](In& in) { in.equityPage.stockDeviationText = "0.99"; }, kDev},
        SRuleCase{"stock_text", [](In& in) { in.equityPage.stockDeviationText = "x"; }, kDev},
        SRuleCase{"total_1", [](In& in) { Mode(in, 6); in.equityPage.totalDeviationText = "1"; }, ""},
        SRuleCase{"total_0_99", [](In& in) { Mode(in, 6); in.equityPage.totalDeviationText = "0.99"; }, kDev},
        SRuleCase{"total_empty", [](In& in) { Mode(in, 7); in.equityPage.totalDeviationText = ""; }, kDev},
        SRuleCase{"total_ignored_without_bit2", [](In& in) { Mode(in, 3); in.equityPage.totalDeviationText = "0"; }, ""},
        SRuleCase{"period_before_deviation",
                  [](In& in) { Mode(in, 7); in.equityPage.periodicIndex = -1; in.equityPage.stockDeviationText = "0"; },
                  "请选择均衡周期！"},
        SRuleCase{"report_empty_path", [](In& in) { in.equityPage.reportCheck = true; in.equityPage.reportPath.clear(); },
                  "请选择持仓报告保存路径！"},
        SRuleCase{"no_report_empty_path_ok", [](In& in) { in.equityPage.reportPath.clear(); }, ""},
        // A cut path would write the report as ".../Poo", beside the intended one.
        SRuleCase{"report_path_1023", [](In& in) { in.equityPage.reportCheck = true;
                                                   in.equityPage.reportPath = "/" + std::string(1022, 'p'); }, ""},
        SRuleCase{"report_path_1024", [](In& in) { in.equityPage.reportCheck = true;
                                                   in.equityPage.reportPath = "/" + std::string(1023, 'p'); },
                  "持仓报告路径过长，不能超过1023个字节！"},
        SRuleCase{"report_path_not_gbk", [](In& in) { in.equityPage.reportCheck = true;
                                                      in.equityPage.reportPath = "/tmp/?.csv";
                                                      in.equityPage.reportPathNotGbk = true; },
                  "持仓报告路径含有无法保存的字符，请换一个路径！"},
        // The report replaces its file whole: never a device or a folder.
        SRuleCase{"report_path_device", [](In& in) { in.equityPage.reportCheck = true;
                                                     in.equityPage.reportPath = "/dev/null"; },
                  "持仓报告路径是一个文件夹、设备或管道，不是普通文件，请换一个文件名！"},
        SRuleCase{"report_path_folder", [](In& in) { in.equityPage.reportCheck = true;
                                                     in.equityPage.reportPath = "/tmp"; },
                  "持仓报告路径是一个文件夹、设备或管道，不是普通文件，请换一个文件名！"},
        SRuleCase{"report_path_ignored_unchecked", [](In& in) { in.equityPage.reportPath = std::string(2000, 'p');
                                                                in.equityPage.reportPathNotGbk = true; }, ""},
        SRuleCase{"deviation_before_report",
                  [](In& in) { in.equityPage.stockDeviationText = "0"; in.equityPage.reportCheck = true;
                               in.equityPage.reportPath.clear(); }, kDev}),
    [](const auto& info) { return std::string(info.param.name); });

// Every rule broken at once: each time the first remaining one is repaired,
// the next one in the assembly's order must speak.
TEST(SettingsRulesTest, RulesSpeakInAssemblyOrder)
{
    struct SStep {
        std::function<void(In&)> breakIt;
        std::string message;
    };
    const std::vector<SStep> steps = {
        {[](In& in) { in.manage.totalFundWan = 0; }, "请输入总资金！"},
        {[](In& in) { in.manage.boardChosen = false; }, "请选择板块！"},
        {[](In& in) { in.fixedPage.equityPct = 0; }, kEq},
        {[](In& in) { in.fixedPage.positionCount = 0; }, "请输入仓位数"},
        {[](In& in) { in.equityPage.rows[0].chosen = false; }, "请选择价值指标！"},
        {[](In& in) { in.equityPage.rows[1].countText = "3"; }, "筛选股票数量不得少于仓位数！"},
        {[](In& in) { in.equityPage.rows[2].countText = "30"; }, "最终筛选的目标股票数与仓位数量不等！"},
        {[](In& in) { in.equityPage.switchPeriodIndex = 4; }, "换股周期必须大于0个交易日！"},
        {[](In& in) { in.equityPage.feePct = -1; }, "权益手续费不能小于0！"},
        {[](In& in) { in.equityPage.ratePct = -1; }, "年化固收利率不能小于0！"},
        {[](In& in) { in.equityPage.rebalanceValue = 7; in.equityPage.periodicIndex = -1; }, "请选择均衡周期！"},
        {[](In& in) { in.equityPage.stockDeviationText = "0.5"; }, kDev},
        {[](In& in) { in.equityPage.reportCheck = true; in.equityPage.reportPath.clear(); }, "请选择持仓报告保存路径！"},
    };
    for (std::size_t first = 0; first < steps.size(); ++first) {
        In in = ValidInput();
        in.equityPage.totalDeviationText = "10";
        in.equityPage.periodicMinDeviationText = "10";
        for (std::size_t i = first; i < steps.size(); ++i)
            steps[i].breakIt(in);
        EXPECT_EQ(MessageOf(in), steps[first].message) << "from step " << first;
    }
}

TEST(SettingsRulesTest, FailedRuleLeavesTheEarlierRecordByteForByte)
{
    In good = ValidInput();
    good.equityPage.reportCheck = true;
    good.equityPage.reportPath = "D:\\rep\\a.csv";
    SCalcSettings record{};
    ASSERT_TRUE(engine::AssembleSettings(good, record).ok);
    SCalcSettings before;
    std::memcpy(&before, &record, sizeof record);

    const std::vector<std::function<void(In&)>> breaks = {
        [](In& in) { in.manage.totalFundWan = 0; },
        [](In& in) { in.manage.modeIndex = 1; in.varyingPage.targetSelected = false; },
        [](In& in) { in.equityPage.rows[2].countText = "30"; },
        [](In& in) { in.equityPage.reportPath.clear(); },
    };
    for (std::size_t i = 0; i < breaks.size(); ++i) {
        In bad = good;
        bad.manage.totalFundWan = 55.0; // would change the record if written
        bad.manage.beginDate = 20300101;
        breaks[i](bad);
        EXPECT_FALSE(engine::AssembleSettings(bad, record).ok) << i;
        EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0) << i;
    }
}

TEST(SettingsRulesTest, PagePartsLeaveTheirOutputOnFailure)
{
    SCalcConfigure cfg{};
    cfg.fixedEquityPct = 12.0f;
    cfg.positionCount = 7;
    EXPECT_FALSE(engine::ApplyFixedPage({50.0f, 0}, cfg).ok);
    EXPECT_EQ(cfg.fixedEquityPct, 12.0f);
    EXPECT_EQ(cfg.positionCount, 7u);

    SCalcCondition cond{};
    cond.selectMethod = 3;
    engine::SEquityPageInput page = ValidInput().equityPage;
    page.feePct = -1.0f;
    EXPECT_FALSE(engine::ApplyEquityPage(page, cond).ok);
    EXPECT_EQ(cond.selectMethod, 3);
}

TEST(SettingsRulesTest, IndicatorRowReadsItsEdits)
{
    struct SCase {
        const char* low;
        const char* high;
        int order;
        const char* count;
        float expLow;
        float expHigh;
        uint8_t expAscending;
        int32_t expTop;
    };
    const SCase cases[] = {
        {"50", "10", 0, "80", 10.0f, 50.0f, 1, 80},
        {"10", "50", 1, "30", 10.0f, 50.0f, 0, 30},
        {"", "", 0, "20", 0.0f, 0.0f, 1, 20},
        {"abc", "-3.5", -1, "25abc", -3.5f, 0.0f, 0, 25},
        {" 1e2", "2.5x", 0, " 21", 2.5f, 100.0f, 1, 21},
    };
    for (const SCase& c : cases) {
        engine::SIndicatorRowInput row;
        row.chosen = true;
        row.indicatorId = 9;
        row.indicatorName = "x";
        row.lowText = c.low;
        row.highText = c.high;
        row.orderIndex = c.order;
        row.countText = c.count;
        SValueIndicatorItem item;
        std::memset(&item, 0xCD, sizeof item);
        ASSERT_TRUE(engine::ApplyIndicatorRow(row, 20, item).ok) << c.low << "/" << c.high;
        EXPECT_EQ(item.lowBound, c.expLow) << c.low;
        EXPECT_EQ(item.highBound, c.expHigh) << c.high;
        EXPECT_EQ(item.ascending, c.expAscending);
        EXPECT_EQ(item.topCount, c.expTop);
        EXPECT_EQ(item.indicatorId, 9);
        // The item is zeroed first: reserved bytes and the name's tail are 0.
        EXPECT_EQ(item.reserved[0] | item.reserved[1] | item.reserved[2], 0);
        EXPECT_EQ(item.indicatorName[63], '\0');
    }
}

TEST(SettingsRulesTest, LongTextsAreCutWithoutSplittingACharacter)
{
    engine::SIndicatorRowInput row;
    row.chosen = true;
    row.countText = "20";
    SValueIndicatorItem item{};

    row.indicatorName = std::string(70, 'a');
    ASSERT_TRUE(engine::ApplyIndicatorRow(row, 20, item).ok);
    EXPECT_EQ(std::string(item.indicatorName), std::string(63, 'a'));

    // 'a' + 31 double-byte GBK characters fill 63 bytes exactly; one more
    // byte in front would leave half a character at the end, which is dropped.
    const std::string gbkChar = "\xD6\xD0";
    std::string name = "a";
    for (int i = 0; i < 35; ++i)
        name += gbkChar;
    row.indicatorName = name;
    ASSERT_TRUE(engine::ApplyIndicatorRow(row, 20, item).ok);
    EXPECT_EQ(std::strlen(item.indicatorName), 63u);
    row.indicatorName = "ab" + name.substr(1);
    ASSERT_TRUE(engine::ApplyIndicatorRow(row, 20, item).ok);
    EXPECT_EQ(std::strlen(item.indicatorName), 62u);

    // A report path is never cut: a path over the field is refused (see the
    // rule cases), one that fills it exactly is kept whole.
    In in = ValidInput();
    in.equityPage.reportCheck = true;
    in.equityPage.reportPath = std::string(1023, 'p');
    const SCalcSettings s = Assemble(in);
    EXPECT_EQ(std::string(s.condition.holdingsReportPath), std::string(1023, 'p'));
}

TEST(SettingsRulesTest, StoredFieldsOfTheEquityPage)
{
    In in = ValidInput();
    in.equityPage.methodValue = kSelectValueThenTech;
    in.equityPage.ma240Check = true;
    in.equityPage.ma60Check = true;
    in.equityPage.switchPeriodIndex = 4;
    in.equityPage.customSwitchDays = 15;
    in.equityPage.constituentSwitch = true;
    in.equityPage.priceLimitRule = true;
    in.equityPage.addOnlyIfSelected = true;
    in.equityPage.ratePct = 2.5f;
    in.equityPage.rebalanceValue = 7;
    in.equityPage.periodicIndex = 4;
    in.equityPage.everyNText = "25";
    in.equityPage.periodicMinDeviationText = "4.5";
    in.equityPage.totalDeviationText = "12";
    in.equityPage.stockDeviationText = "6";
    in.equityPage.reportCheck = true;
    in.equityPage.reportPath = "D:\\rep\\a.csv";
    SRuleResult r;
    const SCalcCondition c = Assemble(in, &r).condition;
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(c.selectMethod, 3);
    EXPECT_EQ(c.techFlags, kTechMa10AboveMa240 | kTechMa10AboveMa60);
    EXPECT_EQ(c.switchPeriod, kPeriodCustom);
    EXPECT_EQ(c.customSwitchDays, 15);
    EXPECT_EQ(c.switchOnConstituentChange, 1);
    EXPECT_EQ(c.limitPriceRule, 1);
    EXPECT_EQ(c.addOnlyIfSelected, 1);
    EXPECT_EQ(c.fixedIncomeRate, 2.5f / 100.0f);
    EXPECT_EQ(c.rebalanceFlags, 7);
    EXPECT_EQ(c.rebalancePeriod, kPeriodCustom);
    EXPECT_EQ(c.customRebalanceDays, 25);
    EXPECT_EQ(c.periodicMinDeviationPct, 4.5f);
    EXPECT_EQ(c.totalDeviationPct, 12.0f);
    EXPECT_EQ(c.stockDeviationPct, 6.0f);
    EXPECT_EQ(c.writeHoldingsReport, 1);
    EXPECT_STREQ(c.holdingsReportPath, "D:\\rep\\a.csv");

    // Method 1 ignores the MA checks; a non-custom period stores no days.
    in.equityPage.methodValue = kSelectValueOnly;
    in.equityPage.switchPeriodIndex = 2;
    in.equityPage.rebalanceValue = 2;
    const SCalcCondition d = Assemble(in, &r).condition;
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(d.techFlags, 0);
    EXPECT_EQ(d.switchPeriod, kPeriodMonthly);
    EXPECT_EQ(d.customSwitchDays, 0);
    EXPECT_EQ(d.rebalancePeriod, 0);
    EXPECT_EQ(d.customRebalanceDays, 0);
    EXPECT_EQ(d.periodicMinDeviationPct, 0.0f);
    EXPECT_EQ(d.totalDeviationPct, 0.0f);
}

TEST(SettingsRulesTest, FeePercentToBasisPoints)
{
    const struct { float fee; uint32_t bp; } cases[] = {
        {0.03f, 3}, {0.025f, 3}, {0.1f, 10}, {0.0f, 0}, {0.004f, 0}, {0.005f, 1},
        {1.0f, 100}, {0.15f, 15}, {1e30f, 4294967295u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine::FeePctToBp(c.fee), c.bp) << c.fee;
}

TEST(SettingsRulesTest, PlainTextConversions)
{
    const struct { const char* text; double value; } decimals[] = {
        {"", 0.0}, {"abc", 0.0}, {"12.5", 12.5}, {"  -3", -3.0}, {"+7", 7.0}, {".5", 0.5},
        {"1e3", 1000.0}, {"4.5kg", 4.5}, {"inf", 0.0}, {"nan", 0.0}, {"0x10", 0.0}, {"1e-999", 0.0},
    };
    for (const auto& c : decimals)
        EXPECT_EQ(engine::ReadDecimalText(c.text), c.value) << c.text;
    EXPECT_TRUE(std::isinf(engine::ReadDecimalText("1e999")));

    const struct { const char* text; int32_t value; } integers[] = {
        {"", 0}, {"x1", 0}, {"42", 42}, {" -7", -7}, {"+8", 8}, {"12.9", 12}, {"1000abc", 1000},
        {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1},
    };
    for (const auto& c : integers)
        EXPECT_EQ(engine::ReadIntegerText(c.text), c.value) << c.text;
}

TEST(SettingsRulesTest, DefaultsAndTheDefaultReportPath)
{
    const std::filesystem::path home =
        std::filesystem::path(::testing::TempDir()) / "rules_defaults_home";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    const std::string hostDir = home.string() + "/";

    const In in = engine::DefaultSettingsInput(hostDir, 20261222, 5, true);
    EXPECT_EQ(in.equityPage.reportPath, hostDir + "Quantor\\External\\Pool.csv");
    EXPECT_TRUE(std::filesystem::is_directory(home / "Quantor" / "External"));
    EXPECT_EQ(in.manage.totalFundWan, 100.0);
    EXPECT_EQ(in.manage.modeIndex, 0);
    EXPECT_EQ(in.manage.beginDate, 20261222);
    EXPECT_EQ(in.varyingPage.targetIndexId, 5);
    EXPECT_EQ(in.varyingPage.upEquityPct, 70.0f);
    EXPECT_EQ(in.varyingPage.midEquityPct, 50.0f);
    EXPECT_EQ(in.varyingPage.downEquityPct, 30.0f);
    EXPECT_EQ(in.equityPage.feePct, 0.1f);
    EXPECT_FALSE(in.equityPage.reportCheck);
    for (const auto& row : in.equityPage.rows) {
        EXPECT_FALSE(row.chosen);
        EXPECT_EQ(row.orderIndex, 0);
    }

    EXPECT_EQ(engine::DefaultHoldingsReportPath("C:\\h", false), "C:\\h\\Quantor\\External\\Pool.csv");
    EXPECT_EQ(engine::DefaultHoldingsReportPath("C:\\h\\", false), "C:\\h\\Quantor\\External\\Pool.csv");
    std::filesystem::remove_all(home);
}

} // namespace
