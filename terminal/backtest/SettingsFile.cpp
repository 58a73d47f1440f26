// Reading and writing the back-test settings file. The reader turns the file
// into what a user would have typed into the dialogs and lets the shared
// settings rules judge it, so the command line refuses exactly what the main
// dialog refuses, with the same message, plus the field concerned.
#include "terminal/backtest/SettingsFile.h"

#include "common/CivilDate.h"
#include "common/Text.h"
#include "engine/AshareRules.h"
#include "engine/MoreConditions.h"
#include "engine/SettingsRules.h"
#include "terminal/backtest/JsonInput.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace terminal::backtest {

namespace {

using nlohmann::json;

// List texts of the dialogs, in item order (UTF-8).
constexpr std::array<const char*, 2> kModes = {"固定基准", "变动基准"};
constexpr std::array<const char*, 3> kMethods = {"仅价值选股", "技术排除后价值选股",
                                                 "价值选股后技术增强"};
constexpr std::array<const char*, 2> kOrders = {"从小到大", "从大到小"};
constexpr std::array<const char*, 5> kSwitchPeriods = {"日", "周", "月", "季", "自定义"};
constexpr std::array<const char*, 5> kRebalancePeriods = {"每日", "每周", "每月", "每季", "每"};
struct SRebalanceName {
    const char* text;
    int value;
};
constexpr std::array<SRebalanceName, 4> kRebalanceNames = {{
    {"个股偏离均衡", 2},
    {"定期均衡+个股偏离均衡", 3},
    {"总资产均衡+个股偏离均衡", 6},
    {"定期均衡+总资产均衡+个股偏离均衡", 7},
}};

const std::set<std::string> kTopFields = {
    "comment", "beginDate", "endDate", "board", "totalCapitalWan", "configMode", "positionCount",
    "fixedEquityPct", "targetIndex", "upEquityPct", "midEquityPct", "downEquityPct",
    "selectMethod", "ma10AboveMa240", "ma10AboveMa60", "valueIndicators", "switchPeriod",
    "customSwitchDays", "switchOnConstituentChange", "limitPriceRule", "addOnlyIfSelected",
    "equityFeePct", "fixedIncomeRatePct", "rebalance", "rebalancePeriod",
    "customRebalanceDays", "periodicMinDeviationPct", "totalDeviationPct",
    "stockDeviationPct", "writeHoldingsReport", "holdingsReportPath", "moreConditions",
    "rules", "fills", "commission", "minCommission", "takeUpRights"};

// The trading rules: the plain ones, or the A-share mode's; the mode's
// fills: at the close the selection read, or at the next day's open.
constexpr std::array<const char*, 2> kRuleNames = {"plain", "ashare"};
constexpr std::array<const char*, 2> kFillNames = {"sameClose", "nextOpen"};
const std::set<std::string> kRowFields = {"indicatorName", "lowBound", "highBound", "order",
                                          "topCount"};

// The more technical conditions: a kind's name and the keys of its
// parameters, in the record's n, m, low, high (null: not used).
struct SMoreKind {
    const char* name;
    uint8_t kind;
    const char* n;
    const char* m;
    const char* low;
    const char* high;
};
constexpr std::array<SMoreKind, kMoreKindCount> kMoreKinds = {{
    {"closeAboveMa", kMoreCloseAboveMa, "days", nullptr, nullptr, nullptr},
    {"fastAboveSlow", kMoreFastAboveSlow, "fast", "slow", nullptr, nullptr},
    {"momentum", kMoreMomentum, "days", nullptr, "minPct", "maxPct"},
    {"volatility", kMoreVolatility, "days", nullptr, nullptr, "maxPct"},
    {"turnover", kMoreTurnover, "days", nullptr, "minWan", nullptr},
    {"newHigh", kMoreNewHigh, "days", "withinDays", nullptr, nullptr},
    {"limitUps", kMoreLimitUps, "days", "maxCount", nullptr, nullptr},
}};

// Names the host does not know, by field. Such a name leaves its choice
// empty, as the dialogs would show it, so the rules still speak in their own
// order; the note is added to the rule's message.
using UnknownNames = std::map<std::string, std::string>;

// A refusal of one field; caught at the top of the reader.
struct SFieldError {
    std::string field;
    std::string why;
};

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

template <std::size_t N>
std::string Choices(const std::array<const char*, N>& texts)
{
    std::string all;
    for (const char* t : texts)
        all += (all.empty() ? "" : ", ") + Quoted(t);
    return all;
}

// Typed access to the members of one JSON object, naming each field.
class CFields {
public:
    CFields(const json& object, std::string prefix, const std::set<std::string>& known)
        : m_object(object), m_prefix(std::move(prefix))
    {
        if (!m_object.is_object())
            throw SFieldError{m_prefix.empty() ? "(file)" : m_prefix, "expected an object"};
        for (const auto& item : m_object.items())
            if (!known.count(item.key()))
                throw SFieldError{Name(item.key()), "unknown field"};
    }

    std::string Name(const std::string& key) const
    {
        return m_prefix.empty() ? key : m_prefix + "." + key;
    }
    bool Has(const std::string& key) const { return m_object.contains(key); }

    double Number(const std::string& key, double fallback) const
    {
        if (!Has(key))
            return fallback;
        const json& v = m_object.at(key);
        if (!v.is_number())
            throw SFieldError{Name(key), "expected a number"};
        return v.get<double>();
    }
    int64_t Integer(const std::string& key, int64_t fallback, int64_t low, int64_t high) const
    {
        if (!Has(key))
            return fallback;
        const json& v = m_object.at(key);
        if (!v.is_number())
            throw SFieldError{Name(key), "expected a whole number"};
        const double d = v.get<double>();
        if (v.is_number_float() && d != std::floor(d))
            throw SFieldError{Name(key), "expected a whole number"};
        if (d < static_cast<double>(low) || d > static_cast<double>(high))
            throw SFieldError{Name(key), "must lie in " + std::to_string(low) + ".." +
                                             std::to_string(high)};
        return v.is_number_float() ? static_cast<int64_t>(d) : v.get<int64_t>();
    }
    bool Bool(const std::string& key, bool fallback) const
    {
        if (!Has(key))
            return fallback;
        const json& v = m_object.at(key);
        if (!v.is_boolean())
            throw SFieldError{Name(key), "expected true or false"};
        return v.get<bool>();
    }
    std::string Text(const std::string& key, const std::string& fallback) const
    {
        if (!Has(key))
            return fallback;
        const json& v = m_object.at(key);
        if (!v.is_string())
            throw SFieldError{Name(key), "expected a text"};
        // A NUL would cut a path or name short without a word.
        if (v.get_ref<const std::string&>().find('\0') != std::string::npos)
            throw SFieldError{Name(key), "must not contain a NUL character"};
        return v.get<std::string>();
    }
    template <std::size_t N>
    int Choice(const std::string& key, const std::array<const char*, N>& texts, int fallback) const
    {
        if (!Has(key))
            return fallback;
        const std::string text = Text(key, std::string());
        for (std::size_t i = 0; i < N; ++i)
            if (text == texts[i])
                return static_cast<int>(i);
        throw SFieldError{Name(key), "expected one of " + Choices(texts)};
    }
    const json& At(const std::string& key) const { return m_object.at(key); }

private:
    const json& m_object;
    std::string m_prefix;
};

// Numbers typed into edits that the rules read as text: exact round trip.
std::string NumberText(double value)
{
    // "%.17g" with a point whatever the process locale: the rules read a point.
    char buffer[40];
    const auto end =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 17);
    return std::string(buffer, end.ptr);
}

// The field a failed rule concerns, found by asking the same questions the
// rule asked of the same input.
std::string FieldOfRule(const std::string& message, const engine::SSettingsInput& in)
{
    const bool fixedMode = in.manage.modeIndex == 0;
    const engine::SEquityPageInput& eq = in.equityPage;
    if (message == engine::kMsgNoCapital || message == engine::kMsgCapitalTooLarge ||
        message == engine::kMsgCapitalPerPositionTooLarge)
        return "totalCapitalWan";
    if (message == engine::kMsgNoBoard)
        return "board";
    if (message == engine::kMsgNoConfigMode)
        return "configMode";
    if (message == engine::kMsgEquityPctRange) {
        if (fixedMode)
            return "fixedEquityPct";
        if (!engine::IsValidEquityPct(in.varyingPage.upEquityPct))
            return "upEquityPct";
        if (!engine::IsValidEquityPct(in.varyingPage.midEquityPct))
            return "midEquityPct";
        return "downEquityPct";
    }
    if (message == engine::kMsgNoPositions || message == engine::kMsgPositionsTooMany)
        return "positionCount";
    if (message == engine::kMsgNoTargetIndexId)
        return "targetIndex";
    const int rows = eq.countValue;
    const auto rowField = [](int i, const char* key) {
        return "valueIndicators[" + std::to_string(i) + "]." + key;
    };
    if (message == engine::kMsgNoIndicator) {
        for (int i = 0; i < rows; ++i)
            if (!eq.rows[i].chosen)
                return rowField(i, "indicatorName");
    }
    if (message == engine::kMsgTopBelowPositions) {
        for (int i = 0; i < rows; ++i)
            if (engine::ReadIntegerText(eq.rows[i].countText) <
                static_cast<int32_t>(eq.positionCount))
                return rowField(i, "topCount");
    }
    if (message == engine::kMsgTopCountTooLarge) {
        for (int i = 0; i < rows; ++i)
            if (engine::ReadIntegerText(eq.rows[i].countText) > engine::kMaxTopCount)
                return rowField(i, "topCount");
    }
    if (message == engine::kMsgBoundTooLarge) {
        for (int i = 0; i < rows; ++i) {
            const auto tooLarge = [](const std::string& text) {
                return !(std::fabs(engine::ReadDecimalText(text)) <= engine::kMaxBoundMagnitude);
            };
            if (tooLarge(eq.rows[i].lowText))
                return rowField(i, "lowBound");
            if (tooLarge(eq.rows[i].highText))
                return rowField(i, "highBound");
        }
    }
    if (message == engine::kMsgLastTopNotPositions)
        return rowField(rows - 1, "topCount");
    if (message == engine::kMsgSwitchDaysZero || message == engine::kMsgSwitchDaysTooMany)
        return "customSwitchDays";
    if (message == engine::kMsgFeeNegative || message == engine::kMsgFeeTooLarge)
        return "equityFeePct";
    if (message == engine::kMsgRateNegative || message == engine::kMsgRateTooLarge)
        return "fixedIncomeRatePct";
    if (message == engine::kMsgPeriodicDeviationRange)
        return "periodicMinDeviationPct";
    if (message == engine::kMsgNoRebalancePeriod)
        return "rebalancePeriod";
    if (message == engine::kMsgRebalanceDaysRange)
        return "customRebalanceDays";
    if (message == engine::kMsgDeviationTooSmall || message == engine::kMsgDeviationTooLarge) {
        const bool single = (eq.rebalanceValue & kRebalanceSingle) != 0;
        const double stock = engine::ReadDecimalText(eq.stockDeviationText);
        if (single && (stock < 1.0 || stock > engine::kMaxDeviationPct))
            return "stockDeviationPct";
        return "totalDeviationPct";
    }
    if (message == engine::kMsgCommissionRange)
        return "commission";
    if (message == engine::kMsgMinCommissionRange)
        return "minCommission";
    if (message == engine::kMsgFillsUnknown)
        return "fills";
    if (message == engine::kMsgNoReportPath || message == engine::kMsgReportPathTooLong ||
        message == engine::kMsgReportPathNotGbk || message == engine::kMsgReportPathNotFile)
        return "holdingsReportPath";
    return "(settings)";
}

// The library's text without its "[json.exception.x.n] " tag.
std::string JsonReason(const nlohmann::json::exception& e)
{
    const std::string what = e.what();
    const std::size_t tag = what.find("] ");
    return what.rfind("[json.exception.", 0) == 0 && tag != std::string::npos ? what.substr(tag + 2)
                                                                             : what;
}

SSettingsFileResult Refuse(const std::string& field, const std::string& why)
{
    SSettingsFileResult result;
    result.field = field;
    // Faults of the whole file name no field.
    result.message = field.front() == '(' ? why : "field " + Quoted(field) + ": " + why;
    return result;
}

void ReadRow(const json& object, int index, int rowCount, engine::SSettingsInput& in,
             ISettingsResolver& resolver, UnknownNames& unknown)
{
    const std::string prefix = "valueIndicators[" + std::to_string(index) + "]";
    CFields f(object, prefix, kRowFields);
    engine::SIndicatorRowInput& row = in.equityPage.rows[index];
    if (!f.Has("indicatorName")) {
        unknown[f.Name("indicatorName")] = "missing";
    } else {
        const std::string name = f.Text("indicatorName", std::string());
        row.indicatorName = common::Utf8ToGbk(name);
        const std::optional<int32_t> id = resolver.IndicatorId(row.indicatorName);
        if (id) {
            row.chosen = true;
            row.indicatorId = *id;
        } else {
            unknown[f.Name("indicatorName")] = "unknown indicator " + Quoted(name);
        }
    }
    row.lowText = NumberText(f.Number("lowBound", 0.0));
    row.highText = NumberText(f.Number("highBound", 0.0));
    row.orderIndex = f.Choice("order", kOrders, 0);
    // The page's own counts: 80, 40 and, for the last row, the position count.
    const int64_t fallback = index == rowCount - 1 ? in.equityPage.positionCount
                                                   : (index == 0 ? 80 : 40);
    row.countText = std::to_string(f.Integer("topCount", fallback, INT32_MIN, INT32_MAX));
}

// "moreConditions": a list of {"kind": name, parameters...}; every
// parameter of the kind is required.
SMoreConditions ReadMoreConditions(const json& list)
{
    if (!list.is_array() || list.size() > kMaxMoreConditions)
        throw SFieldError{"moreConditions", "expected a list of at most " +
                                                std::to_string(kMaxMoreConditions) + " conditions"};
    SMoreConditions more{};
    more.version = kMoreConditionsVersion;
    more.count = static_cast<int32_t>(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string prefix = "moreConditions[" + std::to_string(i) + "]";
        const json& item = list[i];
        if (!item.is_object() || !item.contains("kind") || !item.at("kind").is_string())
            throw SFieldError{prefix + ".kind", "expected one of the kinds"};
        const std::string name = item.at("kind").get<std::string>();
        const SMoreKind* kind = nullptr;
        std::string all;
        for (const SMoreKind& k : kMoreKinds) {
            all += (all.empty() ? "" : ", ") + Quoted(k.name);
            if (name == k.name)
                kind = &k;
        }
        if (!kind)
            throw SFieldError{prefix + ".kind", "expected one of " + all};
        std::set<std::string> keys = {"kind"};
        for (const char* key : {kind->n, kind->m, kind->low, kind->high})
            if (key)
                keys.insert(key);
        CFields f(item, prefix, keys);
        for (const std::string& key : keys)
            if (!f.Has(key))
                throw SFieldError{f.Name(key), "missing"};
        SMoreCondition& c = more.items[i];
        c.kind = kind->kind;
        c.n = static_cast<int32_t>(f.Integer(kind->n, 0, INT32_MIN, INT32_MAX));
        if (kind->m)
            c.m = static_cast<int32_t>(f.Integer(kind->m, 0, INT32_MIN, INT32_MAX));
        if (kind->low)
            c.low = engine::NarrowToFloat(f.Number(kind->low, 0.0));
        if (kind->high)
            c.high = engine::NarrowToFloat(f.Number(kind->high, 0.0));
    }
    const engine::SMoreCheck check = engine::CheckMoreConditions(more);
    if (!check.ok)
        throw SFieldError{"moreConditions[" + std::to_string(check.index) + "]." + check.key,
                          check.message};
    return more;
}

// "rules": "ashare" turns the A-share mode on with its own fields; they
// mean nothing with the plain rules and are refused there.
SAshareRules ReadAshareRules(const CFields& f)
{
    if (f.Choice("rules", kRuleNames, 0) == 0) {
        for (const char* key : {"fills", "commission", "minCommission", "takeUpRights"})
            if (f.Has(key))
                throw SFieldError{key, "only with \"rules\": \"ashare\""};
        return SAshareRules{};
    }
    SAshareRules rules = engine::DefaultAshareRules();
    rules.fills = f.Choice("fills", kFillNames, 0) == 1 ? kFillsNextOpen : kFillsSameClose;
    rules.commissionRate = f.Number("commission", rules.commissionRate);
    rules.minCommission = f.Number("minCommission", rules.minCommission);
    rules.takeUpRights = f.Bool("takeUpRights", false) ? 1 : 0;
    return rules;
}

engine::SSettingsInput ReadInput(const json& root, ISettingsResolver& resolver,
                                 std::string& boardPath, int32_t& endDate, UnknownNames& unknown)
{
    CFields f(root, std::string(), kTopFields);
    const std::string hostDir = resolver.HostDirectory();
    engine::SSettingsInput in = engine::DefaultSettingsInput(hostDir, 0, 0, false);

    if (!f.Has("beginDate"))
        throw SFieldError{"beginDate", "missing (a trading day as yyyymmdd)"};
    const int64_t begin = f.Integer("beginDate", 0, 0, INT32_MAX);
    if (!common::IsValidDate(static_cast<int32_t>(begin)))
        throw SFieldError{"beginDate", "not a date yyyymmdd"};
    in.manage.beginDate = static_cast<int32_t>(begin);
    if (f.Has("endDate")) {
        const int64_t end = f.Integer("endDate", 0, 0, INT32_MAX);
        if (!common::IsValidDate(static_cast<int32_t>(end)))
            throw SFieldError{"endDate", "not a date yyyymmdd"};
        if (end <= begin)
            throw SFieldError{"endDate", "must lie after beginDate"};
        endDate = static_cast<int32_t>(end);
    }

    in.manage.totalFundWan = f.Number("totalCapitalWan", in.manage.totalFundWan);
    boardPath = common::Utf8ToGbk(f.Text("board", std::string()));
    in.manage.boardChosen = !boardPath.empty() && resolver.BoardExists(boardPath);
    if (!boardPath.empty() && !in.manage.boardChosen)
        unknown["board"] = "unknown board " + Quoted(f.Text("board", std::string()));
    in.manage.modeIndex = f.Choice("configMode", kModes, 0);

    const uint32_t positions =
        static_cast<uint32_t>(f.Integer("positionCount", 20, 0, UINT32_MAX));
    in.fixedPage.positionCount = positions;
    in.varyingPage.positionCount = positions;
    in.equityPage.positionCount = positions;
    in.fixedPage.equityPct = engine::NarrowToFloat(f.Number("fixedEquityPct", 70.0));
    if (in.manage.modeIndex == 1) {
        const std::string code = f.Text("targetIndex", "SHHQ000001");
        const std::optional<int32_t> id = resolver.GoodsId(code);
        in.varyingPage.targetIndexId = id.value_or(0);
        if (!id)
            unknown["targetIndex"] = "unknown goods " + Quoted(code);
    }
    in.varyingPage.upEquityPct = engine::NarrowToFloat(f.Number("upEquityPct", 70.0));
    in.varyingPage.midEquityPct = engine::NarrowToFloat(f.Number("midEquityPct", 50.0));
    in.varyingPage.downEquityPct = engine::NarrowToFloat(f.Number("downEquityPct", 30.0));

    engine::SEquityPageInput& eq = in.equityPage;
    eq.methodValue = f.Choice("selectMethod", kMethods, 0) + 1;
    eq.ma240Check = f.Bool("ma10AboveMa240", false);
    eq.ma60Check = f.Bool("ma10AboveMa60", false);
    if (f.Has("moreConditions"))
        eq.more = ReadMoreConditions(f.At("moreConditions"));
    eq.ashare = ReadAshareRules(f);
    if (!f.Has("valueIndicators"))
        throw SFieldError{"valueIndicators", "missing (one to three indicator rows)"};
    const json& rows = f.At("valueIndicators");
    if (!rows.is_array() || rows.empty() || rows.size() > kMaxValueIndicators)
        throw SFieldError{"valueIndicators", "expected a list of one to three indicator rows"};
    eq.countValue = static_cast<int>(rows.size());
    for (int i = 0; i < eq.countValue; ++i)
        eq.rows[i] = engine::SIndicatorRowInput{};
    for (int i = 0; i < eq.countValue; ++i)
        ReadRow(rows[static_cast<std::size_t>(i)], i, eq.countValue, in, resolver, unknown);

    eq.switchPeriodIndex = f.Choice("switchPeriod", kSwitchPeriods, 0);
    // Choosing "自定义" with no day count shows 10, as the page does.
    const int64_t switchFallback = eq.switchPeriodIndex == 4 ? 10 : 0;
    eq.customSwitchDays =
        static_cast<uint32_t>(f.Integer("customSwitchDays", switchFallback, 0, UINT32_MAX));
    eq.constituentSwitch = f.Bool("switchOnConstituentChange", false);
    eq.priceLimitRule = f.Bool("limitPriceRule", false);
    eq.addOnlyIfSelected = f.Bool("addOnlyIfSelected", false);
    eq.feePct = engine::NarrowToFloat(f.Number("equityFeePct", 0.1));
    eq.ratePct = engine::NarrowToFloat(f.Number("fixedIncomeRatePct", 0.0));

    eq.rebalanceValue = 2;
    if (f.Has("rebalance")) {
        const std::string text = f.Text("rebalance", std::string());
        bool found = false;
        for (const SRebalanceName& r : kRebalanceNames)
            if (text == r.text) {
                eq.rebalanceValue = r.value;
                found = true;
            }
        if (!found) {
            std::string all;
            for (const SRebalanceName& r : kRebalanceNames)
                all += (all.empty() ? "" : ", ") + Quoted(r.text);
            throw SFieldError{"rebalance", "expected one of " + all};
        }
    }
    eq.periodicIndex = f.Choice("rebalancePeriod", kRebalancePeriods, 0);
    eq.everyNText = std::to_string(f.Integer("customRebalanceDays", 10, INT32_MIN, INT32_MAX));
    eq.periodicMinDeviationText = NumberText(f.Number("periodicMinDeviationPct", 10.0));
    eq.totalDeviationText = NumberText(f.Number("totalDeviationPct", 10.0));
    eq.stockDeviationText = NumberText(f.Number("stockDeviationPct", 3.0));
    eq.reportCheck = f.Bool("writeHoldingsReport", false);
    if (f.Has("holdingsReportPath")) {
        const std::string path = f.Text("holdingsReportPath", std::string());
        eq.reportPath = common::Utf8ToGbk(path);
        eq.reportPathNotGbk = !common::FitsGbk(path);
    }
    return in;
}

} // namespace

SSettingsFileResult ReadSettingsText(const std::string& jsonText, ISettingsResolver& resolver)
{
    json root;
    try {
        root = ParseJson(jsonText);
    } catch (const json::parse_error& e) {
        return Refuse("(file)", "not valid JSON: " + JsonReason(e));
    } catch (const json::exception& e) {
        // A number beyond double range, for one, is no parse error.
        return Refuse("(file)", "bad settings file: " + JsonReason(e));
    }
    engine::SSettingsInput in;
    std::string boardPath;
    int32_t endDate = 0;
    UnknownNames unknown;
    try {
        in = ReadInput(root, resolver, boardPath, endDate, unknown);
    } catch (const SFieldError& e) {
        return Refuse(e.field, e.why);
    } catch (const json::exception& e) {
        return Refuse("(file)", "bad settings file: " + JsonReason(e));
    }
    SSettingsFileResult result;
    const engine::SRuleResult rules = engine::AssembleSettings(in, result.settings);
    if (!rules.ok) {
        const std::string field = FieldOfRule(rules.message, in);
        std::string why = rules.silent ? std::string("not accepted") : rules.message;
        const auto note = unknown.find(field);
        if (note != unknown.end())
            why += " (" + note->second + ")";
        return Refuse(field, why);
    }
    result.ok = true;
    result.boardPath = boardPath;
    result.endDate = endDate;
    return result;
}

SSettingsFileResult ReadSettingsFile(const std::string& path, ISettingsResolver& resolver)
{
    // Judged before reading: a folder reads as empty text, and a device such
    // as /dev/zero never ends.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (std::filesystem::is_directory(status))
        return Refuse("(file)", Quoted(path) + " is a folder, not a settings file");
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return Refuse("(file)", Quoted(path) + " is not a regular file");
    const std::uintmax_t size =
        std::filesystem::is_regular_file(status) ? std::filesystem::file_size(path, ec) : 0;
    if (!ec && size > kMaxSettingsFileBytes)
        return Refuse("(file)", Quoted(path) + " is larger than " +
                                    std::to_string(kMaxSettingsFileBytes >> 20) +
                                    " MB; a settings file is a few KB of JSON");
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return Refuse("(file)", "cannot open " + Quoted(path) + ": " + std::strerror(errno));
    // Bounded as well: the file may have grown since it was looked at.
    std::string text(kMaxSettingsFileBytes + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (file.bad())
        return Refuse("(file)", "cannot read " + Quoted(path) + ": " + std::strerror(errno));
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.size() > kMaxSettingsFileBytes)
        return Refuse("(file)", Quoted(path) + " is larger than " +
                                    std::to_string(kMaxSettingsFileBytes >> 20) + " MB");
    return ReadSettingsText(text, resolver);
}

namespace {

// A single-precision value as the short decimal it was typed as.
double Short(float value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.7g", static_cast<double>(value));
    return std::strtod(buffer, nullptr);
}

double Short(double value)
{
    char buffer[40];
    std::snprintf(buffer, sizeof(buffer), "%.15g", value);
    return std::strtod(buffer, nullptr);
}

template <std::size_t N>
const char* TextOf(const std::array<const char*, N>& texts, int oneBased)
{
    return oneBased >= 1 && oneBased <= static_cast<int>(N) ? texts[oneBased - 1] : "";
}

} // namespace

std::string WriteSettingsText(const SCalcSettings& settings, const std::string& boardPathGbk,
                              const std::string& targetIndexCode, int32_t endDate)
{
    // Copies: the record is packed.
    const SCalcConfigure cfg = settings.configure;
    const SCalcCondition cond = settings.condition;
    nlohmann::ordered_json j;
    j["beginDate"] = settings.beginDate;
    if (endDate != 0)
        j["endDate"] = endDate;
    j["board"] = common::GbkToUtf8(boardPathGbk);
    j["totalCapitalWan"] = Short(cfg.totalCapital / 10000.0);
    j["configMode"] = TextOf(kModes, cfg.configMode);
    j["positionCount"] = cfg.positionCount;
    if (cfg.configMode == kConfigVarying) {
        j["targetIndex"] = targetIndexCode;
        j["upEquityPct"] = Short(cfg.upEquityPct);
        j["midEquityPct"] = Short(cfg.midEquityPct);
        j["downEquityPct"] = Short(cfg.downEquityPct);
    } else {
        j["fixedEquityPct"] = Short(cfg.fixedEquityPct);
    }
    j["selectMethod"] = TextOf(kMethods, cond.selectMethod);
    if (cond.selectMethod != kSelectValueOnly) {
        j["ma10AboveMa240"] = (cond.techFlags & kTechMa10AboveMa240) != 0;
        j["ma10AboveMa60"] = (cond.techFlags & kTechMa10AboveMa60) != 0;
        // Only when set: files and run ids of runs without them stay as they were.
        if (engine::HasMoreConditions(settings.more)) {
            nlohmann::ordered_json list = nlohmann::ordered_json::array();
            for (int32_t i = 0; i < settings.more.count; ++i) {
                const SMoreCondition c = settings.more.items[i];
                for (const SMoreKind& k : kMoreKinds) {
                    if (k.kind != c.kind)
                        continue;
                    nlohmann::ordered_json item;
                    item["kind"] = k.name;
                    item[k.n] = c.n;
                    if (k.m)
                        item[k.m] = c.m;
                    if (k.low)
                        item[k.low] = Short(c.low);
                    if (k.high)
                        item[k.high] = Short(c.high);
                    list.push_back(item);
                }
            }
            j["moreConditions"] = list;
        }
    }
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (int i = 0; i < cond.valueIndicatorCount && i < kMaxValueIndicators; ++i) {
        const SValueIndicatorItem& item = cond.valueIndicators[i];
        nlohmann::ordered_json row;
        char name[sizeof(item.indicatorName) + 1] = {};
        std::memcpy(name, item.indicatorName, sizeof(item.indicatorName));
        row["indicatorName"] = common::GbkToUtf8(name);
        row["lowBound"] = Short(item.lowBound);
        row["highBound"] = Short(item.highBound);
        row["order"] = item.ascending ? kOrders[0] : kOrders[1];
        row["topCount"] = item.topCount;
        rows.push_back(row);
    }
    j["valueIndicators"] = rows;
    j["switchPeriod"] = TextOf(kSwitchPeriods, cond.switchPeriod);
    if (cond.switchPeriod == kPeriodCustom)
        j["customSwitchDays"] = cond.customSwitchDays;
    j["switchOnConstituentChange"] = cond.switchOnConstituentChange != 0;
    j["limitPriceRule"] = cond.limitPriceRule != 0;
    j["addOnlyIfSelected"] = cond.addOnlyIfSelected != 0;
    j["equityFeePct"] = Short(static_cast<double>(cond.equityFeeBp) / 100.0);
    j["fixedIncomeRatePct"] = Short(cond.fixedIncomeRate * 100.0f);
    for (const SRebalanceName& r : kRebalanceNames)
        if (r.value == cond.rebalanceFlags)
            j["rebalance"] = r.text;
    if (cond.rebalanceFlags & kRebalancePeriodic) {
        j["rebalancePeriod"] = TextOf(kRebalancePeriods, cond.rebalancePeriod);
        if (cond.rebalancePeriod == kPeriodCustom)
            j["customRebalanceDays"] = cond.customRebalanceDays;
        j["periodicMinDeviationPct"] = Short(cond.periodicMinDeviationPct);
    }
    if (cond.rebalanceFlags & kRebalanceTotal)
        j["totalDeviationPct"] = Short(cond.totalDeviationPct);
    if (cond.rebalanceFlags & kRebalanceSingle)
        j["stockDeviationPct"] = Short(cond.stockDeviationPct);
    j["writeHoldingsReport"] = cond.writeHoldingsReport != 0;
    if (cond.writeHoldingsReport) {
        char path[sizeof(cond.holdingsReportPath) + 1] = {};
        std::memcpy(path, cond.holdingsReportPath, sizeof(cond.holdingsReportPath));
        j["holdingsReportPath"] = common::GbkToUtf8(path);
    }
    // Only in the mode: files of runs without it stay as they were.
    const SAshareRules ashare = settings.ashare;
    if (engine::AshareRulesOn(ashare)) {
        j["rules"] = kRuleNames[1];
        j["fills"] = ashare.fills == kFillsNextOpen ? kFillNames[1] : kFillNames[0];
        j["commission"] = Short(ashare.commissionRate);
        j["minCommission"] = Short(ashare.minCommission);
        j["takeUpRights"] = ashare.takeUpRights != 0;
    }
    return j.dump(2) + "\n";
}

} // namespace terminal::backtest
