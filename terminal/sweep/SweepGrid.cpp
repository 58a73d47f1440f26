// Expanding a grid into its points, through the settings file's reader.
#include "terminal/sweep/SweepGrid.h"

#include "common/Sha256.h"
#include "terminal/backtest/JsonInput.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include <fstream>
#include <sstream>

namespace terminal::sweep {

namespace {

using json = nlohmann::json;

SGrid RefuseGrid(std::string why)
{
    SGrid grid;
    grid.message = std::move(why);
    return grid;
}

} // namespace

std::string ShortHash(const std::string& text, std::size_t hexDigits)
{
    return common::Sha256Hex(text).substr(0, hexDigits);
}

namespace {

// One step of a field path: a name and, for "name[i]", the row.
struct SPathStep {
    std::string name;
    int row = -1;
};

bool ParsePath(const std::string& path, std::vector<SPathStep>& steps)
{
    std::size_t begin = 0;
    while (begin <= path.size()) {
        const std::size_t dot = path.find('.', begin);
        std::string part = path.substr(begin, dot == std::string::npos ? std::string::npos : dot - begin);
        SPathStep step;
        const std::size_t open = part.find('[');
        if (open != std::string::npos) {
            if (part.back() != ']' || open + 2 > part.size() - 1)
                return false;
            const std::string digits = part.substr(open + 1, part.size() - open - 2);
            if (digits.empty() || digits.size() > 2 ||
                digits.find_first_not_of("0123456789") != std::string::npos)
                return false;
            step.row = std::stoi(digits);
            part.resize(open);
        }
        if (part.empty() || part.find_first_of("[]") != std::string::npos)
            return false;
        step.name = part;
        steps.push_back(step);
        if (dot == std::string::npos)
            break;
        begin = dot + 1;
    }
    return !steps.empty();
}

// A run's label in the "run" column: its comment, or its fields.
json RunLabel(const json& run)
{
    if (run.contains("comment") && run["comment"].is_string())
        return run["comment"];
    return run.dump();
}

} // namespace

bool SetField(json& settings, const std::string& path, const json& value)
{
    std::vector<SPathStep> steps;
    if (!ParsePath(path, steps) || !settings.is_object())
        return false;
    json* at = &settings;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const SPathStep& step = steps[i];
        if (!at->is_object())
            return false;
        json& member = (*at)[step.name];
        at = &member;
        if (step.row >= 0) {
            if (member.is_null())
                member = json::array();
            if (!member.is_array())
                return false;
            while (member.size() <= static_cast<std::size_t>(step.row))
                member.push_back(json::object());
            at = &member[static_cast<std::size_t>(step.row)];
        }
        if (i + 1 < steps.size() && at->is_null())
            *at = json::object();
    }
    *at = value;
    return true;
}

std::string CanonicalSettingsText(const SCalcSettings& settings, const std::string& boardPathGbk,
                                  const std::string& targetIndexCode, int32_t endDate)
{
    SCalcSettings canonical = settings;
    canonical.condition.writeHoldingsReport = 0;
    std::memset(canonical.condition.holdingsReportPath, 0,
                sizeof canonical.condition.holdingsReportPath);
    return backtest::WriteSettingsText(canonical, boardPathGbk, targetIndexCode, endDate);
}

std::string SettingsTextOf(const SPointRun& run)
{
    return CanonicalSettingsText(run.settings, run.boardPath, run.targetCode, run.endDate);
}

SRunCost RunCost(const SCalcSettings& settings)
{
    const SCalcCondition& c = settings.condition;
    constexpr int64_t kQuarterDays = 63;
    int64_t selections = 1; // quarterly
    if (c.switchPeriod == kPeriodDaily)
        selections = kQuarterDays;
    else if (c.switchPeriod == kPeriodWeekly)
        selections = 13;
    else if (c.switchPeriod == kPeriodMonthly)
        selections = 3;
    else if (c.switchPeriod == kPeriodCustom) {
        const int64_t days = std::max<int64_t>(c.customSwitchDays, 1);
        selections = (kQuarterDays + days - 1) / days;
    }
    return {selections, settings.configure.positionCount};
}

struct SGridPlan {
    json base;                                      // the grid without axes and runs
    std::vector<json> runs;
    std::vector<std::pair<std::string, json>> axes; // name, its values
    std::shared_ptr<backtest::ISettingsResolver> resolver; // lazy grids
    mutable std::mutex mutex;                       // held while resolver reads
};

namespace {

// The point at position of the grid plan describes. A misspelt field of the
// base or a run refuses the whole grid: refusal says why.
SGridPoint MakePoint(const SGridPlan& plan, int64_t position, backtest::ISettingsResolver& resolver,
                     std::string& refusal)
{
    int64_t rest = position;
    std::vector<std::size_t> digit(plan.axes.size(), 0);
    for (std::size_t a = plan.axes.size(); a-- > 0;) {
        const int64_t n = static_cast<int64_t>(plan.axes[a].second.size());
        digit[a] = static_cast<std::size_t>(rest % n);
        rest /= n;
    }
    SGridPoint point;
    point.position = position;
    point.axisValues = json::array();
    json settings = plan.base;
    if (!plan.runs.empty()) {
        point.runIndex = static_cast<int32_t>(rest);
        settings.merge_patch(plan.runs[static_cast<std::size_t>(rest)]);
        point.axisValues.push_back(RunLabel(plan.runs[static_cast<std::size_t>(rest)]));
    }
    for (std::size_t a = 0; a < plan.axes.size(); ++a) {
        const json& value = plan.axes[a].second[digit[a]];
        SetField(settings, plan.axes[a].first, value);
        point.axisValues.push_back(value);
    }
    const backtest::SSettingsFileResult read = backtest::ReadSettingsText(settings.dump(), resolver);
    if (read.ok) {
        auto run = std::make_shared<SPointRun>();
        point.valid = true;
        run->settings = read.settings;
        run->boardPath = read.boardPath;
        run->endDate = read.endDate;
        run->targetCode = settings.contains("targetIndex") && settings["targetIndex"].is_string()
                              ? settings["targetIndex"].get<std::string>()
                              : std::string("SHHQ000001");
        point.runId = RunIdOf(SettingsTextOf(*run));
        point.cost = RunCost(run->settings);
        point.run = std::move(run);
    } else if (read.message.ends_with("unknown field")) {
        refusal = plan.runs.empty() ? read.message
                                    : "runs[" + std::to_string(rest) + "]: " + read.message;
    } else {
        point.message = read.message;
        json canonical = settings;
        canonical.erase("comment");
        point.runId = RunIdOfRefused(canonical.dump());
    }
    return point;
}

} // namespace

std::shared_ptr<const SPointRun> RunOfPoint(const SGrid* grid, const SGridPoint& point)
{
    if (point.run || !point.valid || !grid || !grid->plan || !grid->plan->resolver)
        return point.run;
    const SGridPlan& plan = *grid->plan;
    std::lock_guard lock(plan.mutex);
    std::string refusal;
    return MakePoint(plan, point.position, *plan.resolver, refusal).run;
}

std::string RunIdOf(const std::string& canonicalText)
{
    return ShortHash(canonicalText, 12);
}

std::string RunIdOfRefused(const std::string& settingsObjectText)
{
    return ShortHash("refused\n" + settingsObjectText, 12);
}

namespace {

SGrid Expand(const std::string& jsonText, backtest::ISettingsResolver& resolver,
             int32_t shardIndex, int32_t shardCount, std::shared_ptr<SGridPlan> plan)
{
    // Axes keep the file's order: it is the order of the columns.
    nlohmann::ordered_json root;
    try {
        root = backtest::ParseOrderedJson(jsonText);
    } catch (const nlohmann::ordered_json::parse_error& e) {
        return RefuseGrid(std::string("not valid JSON: ") + e.what());
    } catch (const nlohmann::ordered_json::exception& e) {
        // A number beyond double range or nesting too deep: no parse error.
        return RefuseGrid(std::string("not valid JSON: ") + e.what());
    }
    if (!root.is_object())
        return RefuseGrid("expected an object");

    SGrid grid;
    // Sorted keys and one spelling of each number: the grid, not its layout.
    grid.identity = ShortHash(json::parse(root.dump()).dump(), 16);
    std::vector<std::pair<std::string, json>>& axes = plan->axes;
    if (root.contains("axes")) {
        const auto& object = root["axes"];
        if (!object.is_object())
            return RefuseGrid("field \"axes\": expected an object of field name → list of values");
        for (const auto& item : object.items()) {
            if (!item.value().is_array() || item.value().empty())
                return RefuseGrid("axis \"" + item.key() + "\": expected a non-empty list of values");
            std::vector<SPathStep> steps;
            if (!ParsePath(item.key(), steps) || item.key() == "axes" || item.key() == "runs")
                return RefuseGrid("axis \"" + item.key() + "\": not a settings field");
            axes.emplace_back(item.key(), json::parse(item.value().dump()));
        }
        root.erase("axes");
    }
    std::vector<json>& runs = plan->runs;
    if (root.contains("runs")) {
        const auto& list = root["runs"];
        if (!list.is_array() || list.empty())
            return RefuseGrid("field \"runs\": expected a non-empty list of partial settings");
        for (const auto& run : list) {
            if (!run.is_object())
                return RefuseGrid("field \"runs\": every run is an object of settings fields");
            runs.push_back(json::parse(run.dump()));
        }
        root.erase("runs");
    }
    plan->base = json::parse(root.dump());
    const json& base = plan->base;

    int64_t count = runs.empty() ? 1 : static_cast<int64_t>(runs.size());
    for (const auto& [name, values] : axes) {
        count *= static_cast<int64_t>(values.size());
        if (count > kMaxGridPoints)
            return RefuseGrid("the grid has more than " + std::to_string(kMaxGridPoints) +
                              " points");
    }
    if (!runs.empty())
        grid.axes.push_back("run");
    for (const auto& axis : axes)
        grid.axes.push_back(axis.first);

    // A misspelt axis would refuse every point: refuse the grid instead.
    for (const auto& [name, values] : axes) {
        json probe = base;
        SetField(probe, name, values.front());
        const backtest::SSettingsFileResult read = backtest::ReadSettingsText(probe.dump(), resolver);
        if (!read.ok && read.field == name && read.message.ends_with("unknown field"))
            return RefuseGrid("axis \"" + name + "\": unknown field");
    }

    grid.pointCount = count;
    const int64_t step = std::max<int32_t>(shardCount, 1);
    grid.points.reserve(static_cast<std::size_t>(ShardPointCount(count, shardIndex, shardCount)));
    const bool lazy = plan->resolver != nullptr;
    for (int64_t position = shardIndex; position < count; position += step) {
        std::string refusal;
        SGridPoint point = MakePoint(*plan, position, resolver, refusal);
        if (!refusal.empty())
            return RefuseGrid(refusal);
        if (lazy)
            point.run.reset();
        grid.points.push_back(std::move(point));
    }
    if (lazy)
        grid.plan = std::move(plan);
    grid.ok = true;
    return grid;
}

} // namespace

SGrid ExpandGridText(const std::string& jsonText, backtest::ISettingsResolver& resolver,
                     int32_t shardIndex, int32_t shardCount)
{
    return Expand(jsonText, resolver, shardIndex, shardCount, std::make_shared<SGridPlan>());
}

SGrid ExpandGridTextLazily(const std::string& jsonText,
                           std::shared_ptr<backtest::ISettingsResolver> resolver,
                           int32_t shardIndex, int32_t shardCount)
{
    auto plan = std::make_shared<SGridPlan>();
    plan->resolver = std::move(resolver);
    return Expand(jsonText, *plan->resolver, shardIndex, shardCount, plan);
}

SGrid ExpandGridFile(const std::string& path, backtest::ISettingsResolver& resolver,
                     int32_t shardIndex, int32_t shardCount)
{
    std::string text, error;
    if (!backtest::ReadBoundedFile(path, kMaxGridFileBytes, text, error))
        return RefuseGrid(error);
    return ExpandGridText(text, resolver, shardIndex, shardCount);
}

SGrid ExpandGridFileLazily(const std::string& path,
                           std::shared_ptr<backtest::ISettingsResolver> resolver,
                           int32_t shardIndex, int32_t shardCount)
{
    std::string text, error;
    if (!backtest::ReadBoundedFile(path, kMaxGridFileBytes, text, error))
        return RefuseGrid(error);
    return ExpandGridTextLazily(text, std::move(resolver), shardIndex, shardCount);
}

int64_t ShardPointCount(int64_t gridPoints, int32_t index, int32_t count)
{
    return gridPoints > index ? (gridPoints - index + count - 1) / count : 0;
}

std::vector<const SGridPoint*> ShardPoints(const SGrid& grid, int32_t index, int32_t count)
{
    std::vector<const SGridPoint*> points;
    for (const SGridPoint& p : grid.points)
        if (p.position % count == index)
            points.push_back(&p);
    return points;
}

} // namespace terminal::sweep
