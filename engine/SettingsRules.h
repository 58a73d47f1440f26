// The validity rules of a run's settings and their defaults, free of any
// window: the main dialog, its benchmark and equity pages and the headless
// backtest command all apply them through these functions, so every entry
// point checks the same rules in the same order with the same messages.
//
// The inputs mirror what the user typed, in the units and forms the dialogs
// show (capital in 万, percents, edit texts that are converted without a
// format check). Each Apply function checks its rules in order and stops at
// the first failure; on success it fills its output, on failure it leaves the
// output untouched.
#pragma once

#include "engine/CalcSettings.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace engine {

// Messages of the rules, UTF-8.
inline constexpr const char* kMsgNoCapital = "请输入总资金！";
inline constexpr const char* kMsgNoBoard = "请选择板块！";
inline constexpr const char* kMsgNoConfigMode = "请选择配置方式！";
inline constexpr const char* kMsgEquityPctRange = "权益资产必须大于0且小于100%";
inline constexpr const char* kMsgNoPositions = "请输入仓位数";
inline constexpr const char* kMsgNoTargetIndexId = "无法获取标的指数ID";
inline constexpr const char* kMsgNoIndicator = "请选择价值指标！";
inline constexpr const char* kMsgTopBelowPositions = "筛选股票数量不得少于仓位数！";
inline constexpr const char* kMsgLastTopNotPositions = "最终筛选的目标股票数与仓位数量不等！";
inline constexpr const char* kMsgSwitchDaysZero = "换股周期必须大于0个交易日！";
inline constexpr const char* kMsgSwitchDaysTooMany = "换股周期不能超过65535个交易日！";
inline constexpr const char* kMsgFeeNegative = "权益手续费不能小于0！";
inline constexpr const char* kMsgRateNegative = "年化固收利率不能小于0！";
inline constexpr const char* kMsgNoRebalancePeriod = "请选择均衡周期！";
inline constexpr const char* kMsgRebalanceDaysRange = "自定义均衡周期范围在1~1000，请输入有效周期！";
inline constexpr const char* kMsgDeviationTooSmall = "偏离度值过小，请输入大于1以上的数字！";
inline constexpr const char* kMsgNoReportPath = "请选择持仓报告保存路径！";
// Upper ends of the ranges; the record would take larger values, but a run
// with them only overflows.
inline constexpr const char* kMsgCapitalTooLarge = "总资金不能超过10000000000万元！";
inline constexpr const char* kMsgPositionsTooMany = "仓位数不能超过10000！";
inline constexpr const char* kMsgTopCountTooLarge = "筛选股票数量不能超过100000只！";
inline constexpr const char* kMsgBoundTooLarge = "价值指标范围的数值不能超过±1e30！";
inline constexpr const char* kMsgFeeTooLarge = "权益手续费不能超过100%！";
inline constexpr const char* kMsgRateTooLarge = "年化固收利率不能超过100%！";
inline constexpr const char* kMsgPeriodicDeviationRange = "均衡时要求的总资产偏离度须在-1000%到1000%之间！";
inline constexpr const char* kMsgDeviationTooLarge = "偏离度值过大，请输入不超过1000的数字！";
inline constexpr const char* kMsgReportPathTooLong = "持仓报告路径过长，不能超过1023个字节！";
inline constexpr const char* kMsgReportPathNotGbk = "持仓报告路径含有无法保存的字符，请换一个路径！";
// The optional end date of settings files, sweeps and Python.
inline constexpr const char* kMsgEndBeforeCalendar = "结束日期早于行情的第一个交易日";
// The report replaces its file whole: a folder, a device or a pipe of that
// name must not be replaced by it.
inline constexpr const char* kMsgReportPathNotFile =
    "持仓报告路径是一个文件夹、设备或管道，不是普通文件，请换一个文件名！";

// The ranges themselves (the units the dialogs show).
inline constexpr double kMaxCapitalWan = 1e10;        // 10^14 yuan
// A holding counts its shares in 32 bits (at most 2,147,483,600 in whole
// lots), so a position's money has a bound: the count that money buys at 1
// yuan a share, with room for the position to grow tenfold during the run.
// More would stop purchases at the count's limit and give wrong results.
inline constexpr double kMaxCapitalPerPositionWan = 21474;
inline constexpr const char* kMsgCapitalPerPositionTooLarge =
    "每个仓位的资金（总资金÷仓位数）不能超过21474万元：持股数量的记录最多容纳2147483600股！";
inline constexpr uint32_t kMaxPositionCount = 10000;  // more than the market holds
inline constexpr int32_t kMaxTopCount = 100000;
inline constexpr double kMaxBoundMagnitude = 1e30;
inline constexpr float kMaxFeePct = 100.0f;
inline constexpr float kMaxRatePct = 100.0f;
inline constexpr double kMaxDeviationPct = 1000.0;    // also the periodic one, either sign
inline constexpr std::size_t kMaxReportPathBytes = sizeof(SCalcCondition::holdingsReportPath) - 1;

// Outcome of a group of rules. A rule that fails without a message (a drop-
// down list without a selection) sets silent and leaves message empty.
struct SRuleResult {
    bool ok = true;
    bool silent = false;
    std::string message; // UTF-8; empty on success and for silent failures

    static SRuleResult Pass() { return {}; }
    static SRuleResult Fail(std::string msg) { return {false, false, std::move(msg)}; }
    static SRuleResult Silent() { return {false, true, {}}; }
};

// The start date against the market calendar: the calendar's last bar is
// never simulated, so a start on or after it would give a run without a
// single day. The message names that last trading day.
SRuleResult CheckStartDate(int32_t beginDate, int32_t lastTradingDay);

// The fixed benchmark page ("固定基准"), values as its data exchange read them.
struct SFixedPageInput {
    float equityPct = 70.0f;
    uint32_t positionCount = 20;
};

// The varying benchmark page ("变动基准").
struct SVaryingPageInput {
    bool targetSelected = true;  // the target index list has a selection
    int32_t targetIndexId = 0;   // item data of the selected target index
    uint32_t positionCount = 20;
    float upEquityPct = 70.0f;   // "MA120与MA240多头"
    float midEquityPct = 50.0f;  // "MA60与MA120多头"
    float downEquityPct = 30.0f; // "MA60与MA240空头"
};

// One value-indicator row of the equity page.
struct SIndicatorRowInput {
    bool chosen = false;        // the row's indicator list exists and has a selection
    int32_t indicatorId = 0;    // item value of the chosen indicator
    std::string indicatorName;  // its text, GBK
    std::string lowText;        // range edits, plain decimal conversion
    std::string highText;
    int orderIndex = 0;         // 0 "从小到大", 1 "从大到小", -1 none
    std::string countText;      // count edit, plain integer conversion
};

// The equity management page ("权益管理").
struct SEquityPageInput {
    int methodValue = kSelectValueOnly; // item value 1..3, 0 = no selection
    int countValue = 3;                 // item value 1..3, 0 = no selection
    bool ma240Check = false;            // "MA10大于 MA240"
    bool ma60Check = false;             // "MA10大于 MA60"
    SIndicatorRowInput rows[kMaxValueIndicators];
    int switchPeriodIndex = 0;          // 0..4 ("日" .. "自定义")
    uint32_t customSwitchDays = 0;
    bool constituentSwitch = false;
    bool priceLimitRule = false;
    bool addOnlyIfSelected = false;
    float feePct = 0.1f;
    float ratePct = 0.0f;
    int rebalanceValue = kRebalanceSingle; // item value 2, 3, 6 or 7; 0 = no selection
    int periodicIndex = 0;                 // 0..4 ("每日" .. "每"), -1 = none
    std::string everyNText;                // days of "每", plain integer conversion
    std::string periodicMinDeviationText;  // plain decimal conversion, no check
    std::string totalDeviationText;
    std::string stockDeviationText = "3";
    bool reportCheck = false;
    std::string reportPath;                // GBK
    bool reportPathNotGbk = false;         // the path typed had characters GBK cannot hold
    uint32_t positionCount = 20;           // the page's copy of the active page's count
    SMoreConditions more{};                // "更多技术增强条件"; count 0: none
    SAshareRules ashare{};                 // "A股实盘规则"; never set: off
};

// The main dialog's own inputs.
struct SManageInput {
    double totalFundWan = 100.0; // capital in 万元
    bool boardChosen = false;
    int modeIndex = 0;           // 0 fixed, 1 varying, -1 = no selection
    int32_t beginDate = 0;       // yyyymmdd from the date picker
};

// Everything the user entered for one run.
struct SSettingsInput {
    SManageInput manage;
    SFixedPageInput fixedPage;
    SVaryingPageInput varyingPage;
    SEquityPageInput equityPage;
};

// IEEE narrowing, spelled out so that out-of-range values become infinities
// (which the ranges then refuse) instead of undefined behaviour.
float NarrowToFloat(double value);

// Plain conversions of edit text: leading blanks, an optional sign and the
// longest numeric prefix; anything else reads as 0.
double ReadDecimalText(std::string_view text);
int32_t ReadIntegerText(std::string_view text);

// The benchmark percent rule: 0.0001 <= pct <= 100, judged in single precision.
bool IsValidEquityPct(float pct);

// equityFeeBp from the fee percent: integer part of (fee / 100 * 10000 + 0.5),
// each step in single precision.
uint32_t FeePctToBp(float feePct);

// The main dialog's own checks: capital, board, mode.
SRuleResult CheckManage(const SManageInput& in);

// CDlgSettingFix::GetSetting: on success sets fixedEquityPct and
// positionCount of out.
SRuleResult ApplyFixedPage(const SFixedPageInput& in, SCalcConfigure& out);

// CDlgSettingChange::GetSetting: on success sets targetIndexId,
// positionCount and the three equity percents of out.
SRuleResult ApplyVaryingPage(const SVaryingPageInput& in, SCalcConfigure& out);

// CDlgChange::GetIndicatorRow: fills one row (zeroed first) on success. The
// last-row rule is not part of it; ApplyEquityPage adds that.
SRuleResult ApplyIndicatorRow(const SIndicatorRowInput& in, uint32_t positionCount,
                              SValueIndicatorItem& out);

// CDlgChange::GetCondition: on success out is the zero-filled record with
// every field of the page set.
SRuleResult ApplyEquityPage(const SEquityPageInput& in, SCalcCondition& out);

// The whole assembly in the main dialog's order: own checks, the page of the
// chosen mode, the equity page, then the record (totalCapital = 万 × 10000).
// On failure out keeps every byte it had.
SRuleResult AssembleSettings(const SSettingsInput& in, SCalcSettings& out);

// The default holdings report path: hostDir (GBK, as the host reports it,
// ending in a separator or not) + "Quantor" + "\External\" + "Pool.csv".
// With createFolders both folders are created when missing.
std::string DefaultHoldingsReportPath(std::string_view hostDirGbk, bool createFolders);

// The inputs as a new main dialog shows them before anything is restored.
// today is the date picker's initial date, shIndexGoodsId the goods id of
// "SHHQ000001" (0 when the host does not know it).
SSettingsInput DefaultSettingsInput(std::string_view hostDirGbk, int32_t today,
                                    int32_t shIndexGoodsId, bool createFolders);

} // namespace engine
