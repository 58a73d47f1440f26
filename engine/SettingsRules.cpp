// The validity rules of a run's settings, their conversions of edit text and
// the defaults of a new main dialog.
#include "engine/SettingsRules.h"

#include "common/FolderUtil.h"
#include "engine/AshareRules.h"
#include "engine/MoreConditions.h"
#include "common/Text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

namespace engine {

namespace {

std::string_view SkipBlanks(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    return text.substr(i);
}

// Length of the longest prefix of text, at most maxBytes, that does not end
// inside a double-byte GBK character.
std::size_t GbkCutLength(std::string_view text, std::size_t maxBytes)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t width = (lead >= 0x81 && lead <= 0xFE && i + 1 < text.size()) ? 2 : 1;
        if (i + width > maxBytes)
            break;
        i += width;
    }
    return i;
}

template <std::size_t N>
void CopyCut(char (&dest)[N], std::string_view text)
{
    std::memset(dest, 0, N);
    std::memcpy(dest, text.data(), GbkCutLength(text, N - 1));
}

bool IsValidRebalanceValue(int value)
{
    return value == 2 || value == 3 || value == 6 || value == 7;
}

} // namespace

float NarrowToFloat(double value)
{
    constexpr double kMax = std::numeric_limits<float>::max();
    if (value > kMax)
        return std::numeric_limits<float>::infinity();
    if (value < -kMax)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

double ReadDecimalText(std::string_view text)
{
    text = SkipBlanks(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // Only digits or a decimal point may start the number: no "inf", "nan"
    // or hexadecimal forms.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.'))
        return 0.0;
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value,
                                           std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves value alone here; tell huge from tiny by the exponent.
        const std::string_view digits(text.data(), static_cast<std::size_t>(ptr - text.data()));
        const auto e = digits.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc()) {
        return 0.0;
    }
    return negative ? -value : value;
}

int32_t ReadIntegerText(std::string_view text)
{
    text = SkipBlanks(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int64_t value = 0;
    for (char ch : text) {
        if (!std::isdigit(static_cast<unsigned char>(ch)))
            break;
        value = std::min<int64_t>(value * 10 + (ch - '0'), int64_t{1} << 32);
    }
    if (negative)
        value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

bool IsValidEquityPct(float pct)
{
    return pct >= 0.0001f && pct <= 100.0f;
}

uint32_t FeePctToBp(float feePct)
{
    const float bp = feePct / 100.0f * 10000.0f + 0.5f;
    if (!(bp >= 0.0f))
        return 0;
    if (bp >= 4294967296.0f)
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(bp);
}

SRuleResult CheckManage(const SManageInput& in)
{
    if (!(in.totalFundWan >= 0.0001))
        return SRuleResult::Fail(kMsgNoCapital);
    if (in.totalFundWan > kMaxCapitalWan)
        return SRuleResult::Fail(kMsgCapitalTooLarge);
    if (!in.boardChosen)
        return SRuleResult::Fail(kMsgNoBoard);
    if (in.modeIndex != 0 && in.modeIndex != 1)
        return SRuleResult::Fail(kMsgNoConfigMode);
    return SRuleResult::Pass();
}

SRuleResult CheckStartDate(int32_t beginDate, int32_t lastTradingDay)
{
    // Dates compare as unsigned numbers, as the calendar's search does.
    if (static_cast<uint32_t>(beginDate) < static_cast<uint32_t>(lastTradingDay))
        return SRuleResult::Pass();
    char text[256];
    std::snprintf(text, sizeof text,
                  "起始日期必须早于行情的最后一个交易日 %04d-%02d-%02d，否则没有可以模拟的交易日。"
                  "请选择更早的起始日期！",
                  lastTradingDay / 10000, lastTradingDay / 100 % 100, lastTradingDay % 100);
    return SRuleResult::Fail(text);
}

SRuleResult ApplyFixedPage(const SFixedPageInput& in, SCalcConfigure& out)
{
    if (!IsValidEquityPct(in.equityPct))
        return SRuleResult::Fail(kMsgEquityPctRange);
    if (in.positionCount == 0)
        return SRuleResult::Fail(kMsgNoPositions);
    if (in.positionCount > kMaxPositionCount)
        return SRuleResult::Fail(kMsgPositionsTooMany);
    out.fixedEquityPct = in.equityPct;
    out.positionCount = in.positionCount;
    return SRuleResult::Pass();
}

SRuleResult ApplyVaryingPage(const SVaryingPageInput& in, SCalcConfigure& out)
{
    if (!in.targetSelected)
        return SRuleResult::Silent();
    if (in.targetIndexId == 0)
        return SRuleResult::Fail(kMsgNoTargetIndexId);
    if (in.positionCount == 0)
        return SRuleResult::Fail(kMsgNoPositions);
    if (in.positionCount > kMaxPositionCount)
        return SRuleResult::Fail(kMsgPositionsTooMany);
    for (float pct : {in.upEquityPct, in.midEquityPct, in.downEquityPct}) {
        if (!IsValidEquityPct(pct))
            return SRuleResult::Fail(kMsgEquityPctRange);
    }
    out.targetIndexId = in.targetIndexId;
    out.positionCount = in.positionCount;
    out.upEquityPct = in.upEquityPct;
    out.midEquityPct = in.midEquityPct;
    out.downEquityPct = in.downEquityPct;
    return SRuleResult::Pass();
}

SRuleResult ApplyIndicatorRow(const SIndicatorRowInput& in, uint32_t positionCount,
                              SValueIndicatorItem& out)
{
    if (!in.chosen)
        return SRuleResult::Fail(kMsgNoIndicator);
    SValueIndicatorItem item{};
    item.indicatorId = in.indicatorId;
    CopyCut(item.indicatorName, in.indicatorName);
    const double a = ReadDecimalText(in.lowText);
    const double b = ReadDecimalText(in.highText);
    if (!(std::fabs(a) <= kMaxBoundMagnitude && std::fabs(b) <= kMaxBoundMagnitude))
        return SRuleResult::Fail(kMsgBoundTooLarge);
    item.lowBound = NarrowToFloat(std::min(a, b));
    item.highBound = NarrowToFloat(std::max(a, b));
    item.ascending = in.orderIndex == 0 ? 1 : 0;
    item.topCount = ReadIntegerText(in.countText);
    // Signed on purpose: a negative count is below any position count.
    if (item.topCount < static_cast<int32_t>(positionCount))
        return SRuleResult::Fail(kMsgTopBelowPositions);
    if (item.topCount > kMaxTopCount)
        return SRuleResult::Fail(kMsgTopCountTooLarge);
    out = item;
    return SRuleResult::Pass();
}

SRuleResult ApplyEquityPage(const SEquityPageInput& in, SCalcCondition& out)
{
    SCalcCondition cond{};
    if (in.methodValue < kSelectValueOnly || in.methodValue > kSelectValueThenTech)
        return SRuleResult::Silent();
    cond.selectMethod = static_cast<uint8_t>(in.methodValue);
    if (in.countValue < 1 || in.countValue > kMaxValueIndicators)
        return SRuleResult::Silent();
    if (cond.selectMethod != kSelectValueOnly) {
        cond.techFlags = static_cast<uint8_t>((in.ma240Check ? kTechMa10AboveMa240 : 0) |
                                              (in.ma60Check ? kTechMa10AboveMa60 : 0));
    }

    cond.valueIndicatorCount = in.countValue;
    for (int i = 0; i < in.countValue; ++i) {
        SRuleResult row = ApplyIndicatorRow(in.rows[i], in.positionCount, cond.valueIndicators[i]);
        if (!row.ok)
            return row;
    }
    if (cond.valueIndicators[in.countValue - 1].topCount != static_cast<int32_t>(in.positionCount))
        return SRuleResult::Fail(kMsgLastTopNotPositions);

    // The radio group always holds a choice; anything else is like a list
    // without selection.
    if (in.switchPeriodIndex < 0 || in.switchPeriodIndex > kPeriodCustom - 1)
        return SRuleResult::Silent();
    cond.switchPeriod = static_cast<uint8_t>(in.switchPeriodIndex + 1);
    if (cond.switchPeriod == kPeriodCustom) {
        if (in.customSwitchDays == 0)
            return SRuleResult::Fail(kMsgSwitchDaysZero);
        if (in.customSwitchDays > std::numeric_limits<uint16_t>::max())
            return SRuleResult::Fail(kMsgSwitchDaysTooMany);
        cond.customSwitchDays = static_cast<uint16_t>(in.customSwitchDays);
    }

    cond.switchOnConstituentChange = in.constituentSwitch ? 1 : 0;
    cond.limitPriceRule = in.priceLimitRule ? 1 : 0;
    cond.addOnlyIfSelected = in.addOnlyIfSelected ? 1 : 0;

    if (in.feePct < 0.0f)
        return SRuleResult::Fail(kMsgFeeNegative);
    if (!(in.feePct <= kMaxFeePct))
        return SRuleResult::Fail(kMsgFeeTooLarge);
    if (in.ratePct < 0.0f)
        return SRuleResult::Fail(kMsgRateNegative);
    if (!(in.ratePct <= kMaxRatePct))
        return SRuleResult::Fail(kMsgRateTooLarge);
    cond.equityFeeBp = FeePctToBp(in.feePct);
    cond.fixedIncomeRate = in.ratePct / 100.0f;

    if (!IsValidRebalanceValue(in.rebalanceValue))
        return SRuleResult::Silent();
    cond.rebalanceFlags = static_cast<uint8_t>(in.rebalanceValue);

    if (cond.rebalanceFlags & kRebalancePeriodic) {
        if (in.periodicIndex < 0 || in.periodicIndex > kPeriodCustom - 1)
            return SRuleResult::Fail(kMsgNoRebalancePeriod);
        cond.rebalancePeriod = static_cast<uint8_t>(in.periodicIndex + 1);
        if (cond.rebalancePeriod == kPeriodCustom) {
            const int32_t days = ReadIntegerText(in.everyNText);
            if (days < 1 || days > 1000)
                return SRuleResult::Fail(kMsgRebalanceDaysRange);
            cond.customRebalanceDays = static_cast<uint16_t>(days);
        }
        const double minDeviation = ReadDecimalText(in.periodicMinDeviationText);
        if (!(std::fabs(minDeviation) <= kMaxDeviationPct))
            return SRuleResult::Fail(kMsgPeriodicDeviationRange);
        cond.periodicMinDeviationPct = NarrowToFloat(minDeviation);
    }
    if (cond.rebalanceFlags & kRebalanceSingle) {
        const double pct = ReadDecimalText(in.stockDeviationText);
        if (pct < 1.0)
            return SRuleResult::Fail(kMsgDeviationTooSmall);
        if (pct > kMaxDeviationPct)
            return SRuleResult::Fail(kMsgDeviationTooLarge);
        cond.stockDeviationPct = NarrowToFloat(pct);
    }
    if (cond.rebalanceFlags & kRebalanceTotal) {
        const double pct = ReadDecimalText(in.totalDeviationText);
        if (pct < 1.0)
            return SRuleResult::Fail(kMsgDeviationTooSmall);
        if (pct > kMaxDeviationPct)
            return SRuleResult::Fail(kMsgDeviationTooLarge);
        cond.totalDeviationPct = NarrowToFloat(pct);
    }

    cond.writeHoldingsReport = in.reportCheck ? 1 : 0;
    if (in.reportCheck) {
        if (in.reportPath.empty())
            return SRuleResult::Fail(kMsgNoReportPath);
        // Cut or with characters replaced, the report would land elsewhere.
        if (in.reportPath.size() > kMaxReportPathBytes)
            return SRuleResult::Fail(kMsgReportPathTooLong);
        if (in.reportPathNotGbk)
            return SRuleResult::Fail(kMsgReportPathNotGbk);
        std::error_code ec;
        const std::filesystem::file_status status =
            std::filesystem::status(common::GbkPathToFs(in.reportPath), ec);
        if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
            return SRuleResult::Fail(kMsgReportPathNotFile);
        CopyCut(cond.holdingsReportPath, in.reportPath);
    }

    out = cond;
    return SRuleResult::Pass();
}

SRuleResult AssembleSettings(const SSettingsInput& in, SCalcSettings& out)
{
    SRuleResult result = CheckManage(in.manage);
    if (!result.ok)
        return result;

    SCalcConfigure configure{};
    if (in.manage.modeIndex == 0) {
        configure.configMode = kConfigFixed;
        result = ApplyFixedPage(in.fixedPage, configure);
    } else {
        configure.configMode = kConfigVarying;
        result = ApplyVaryingPage(in.varyingPage, configure);
    }
    if (!result.ok)
        return result;
    if (in.manage.totalFundWan / configure.positionCount > kMaxCapitalPerPositionWan)
        return SRuleResult::Fail(kMsgCapitalPerPositionTooLarge);

    SCalcCondition condition{};
    result = ApplyEquityPage(in.equityPage, condition);
    if (!result.ok)
        return result;

    // The more technical conditions belong to the technical row: checked
    // last, and none are kept with "仅价值选股".
    SMoreConditions more{};
    if (condition.selectMethod != kSelectValueOnly && in.equityPage.more.count != 0) {
        const SMoreCheck check = CheckMoreConditions(in.equityPage.more);
        if (!check.ok)
            return SRuleResult::Fail(check.message);
        more = in.equityPage.more;
        more.version = kMoreConditionsVersion;
    }

    // The A-share mode's own values, checked after the page's.
    result = CheckAshareRules(in.equityPage.ashare);
    if (!result.ok)
        return result;

    out.beginDate = in.manage.beginDate;
    out.configure = configure;
    out.condition = condition;
    out.more = more;
    out.ashare = AshareRulesOn(in.equityPage.ashare) ? in.equityPage.ashare : SAshareRules{};
    out.configure.totalCapital = in.manage.totalFundWan * 10000.0;
    return SRuleResult::Pass();
}

std::string DefaultHoldingsReportPath(std::string_view hostDirGbk, bool createFolders)
{
    std::string path(hostDirGbk);
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += '\\';
    path += "Quantor";
    if (createFolders)
        common::CreateFolderTree(path);
    path += "\\External\\";
    if (createFolders)
        common::CreateFolderTree(path);
    path += "Pool.csv";
    return path;
}

SSettingsInput DefaultSettingsInput(std::string_view hostDirGbk, int32_t today,
                                    int32_t shIndexGoodsId, bool createFolders)
{
    SSettingsInput in;
    in.manage.beginDate = today;
    in.varyingPage.targetIndexId = shIndexGoodsId;
    SEquityPageInput& eq = in.equityPage;
    eq.rows[0].countText = "80";
    eq.rows[1].countText = "40";
    eq.rows[eq.countValue - 1].countText = std::to_string(eq.positionCount);
    eq.reportPath = DefaultHoldingsReportPath(hostDirGbk, createFolders);
    return in;
}

} // namespace engine
