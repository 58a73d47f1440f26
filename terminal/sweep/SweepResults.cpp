// Sorting, writing and reading a sweep's results.
#include "terminal/sweep/SweepResults.h"

#include "common/TempFile.h"
#include "terminal/backtest/JsonInput.h"

#include <algorithm>
#include <set>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

namespace terminal::sweep {

namespace {

using ojson = nlohmann::ordered_json;
using json = nlohmann::json;

const char* StatusName(ERowStatus status)
{
    switch (status) {
    case ERowStatus::Ok: return "ok";
    case ERowStatus::Invalid: return "invalid";
    case ERowStatus::Failed: return "failed";
    }
    return "failed";
}

bool StatusOf(const std::string& name, ERowStatus& status)
{
    for (ERowStatus s : {ERowStatus::Ok, ERowStatus::Invalid, ERowStatus::Failed})
        if (name == StatusName(s)) {
            status = s;
            return true;
        }
    return false;
}

// Fixed decimals in the "C" form whatever the process locale; NaN is empty.
std::string Number(double value, int decimals)
{
    if (!std::isfinite(value))
        return {};
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value,
                                   std::chars_format::fixed, decimals);
    std::string text(buffer, end.ptr);
    if (text.find_first_not_of("-0.") == std::string::npos)
        text = decimals > 0 ? "0." + std::string(static_cast<std::size_t>(decimals), '0') : "0";
    return text;
}

std::string CsvCell(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// Display columns of UTF-8 text: wide (CJK) characters take two.
std::size_t DisplayWidth(const std::string& text)
{
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        width += length >= 3 ? 2 : 1;
        i += static_cast<std::size_t>(length);
    }
    return width;
}

std::string Pad(const std::string& text, std::size_t width, bool right)
{
    const std::size_t w = DisplayWidth(text);
    const std::string fill(w < width ? width - w : 0, ' ');
    return right ? fill + text : text + fill;
}

} // namespace

std::string CellText(const json& value)
{
    return value.is_string() ? value.get<std::string>() : value.dump();
}

void SortRows(SResultTable& table)
{
    const SFigureInfo* figure = FindFigure(table.sort);
    if (!figure)
        figure = FindFigure(kDefaultSort);
    auto key = [figure](const SResultRow& row) {
        const double value = row.figures.*(figure->member);
        return row.status == ERowStatus::Ok && std::isfinite(value);
    };
    std::sort(table.rows.begin(), table.rows.end(),
              [&](const SResultRow& a, const SResultRow& b) {
                  const bool ha = key(a), hb = key(b);
                  if (ha != hb)
                      return ha;
                  if (ha) {
                      const double va = a.figures.*(figure->member);
                      const double vb = b.figures.*(figure->member);
                      if (va != vb)
                          return figure->higherIsBetter ? va > vb : va < vb;
                  }
                  if (a.runId != b.runId)
                      return a.runId < b.runId;
                  return a.axisValues.dump() < b.axisValues.dump();
              });
}

SResultTable ResultTable(const SGrid& grid, const std::vector<const SGridPoint*>& points,
                         const CSweepJournal& journal, const std::string& sort,
                         int32_t shardIndex, int32_t shardCount)
{
    SResultTable table;
    table.axes = grid.axes;
    table.sort = sort;
    table.gridPoints = grid.pointCount;
    table.shardIndex = shardIndex;
    table.shardCount = shardCount;
    table.gridId = grid.identity;
    table.marketId = journal.MarketId();
    table.grid = &grid;
    for (const SGridPoint* p : points) {
        SResultRow row;
        row.runId = p->runId;
        row.axisValues = p->axisValues;
        if (p->valid)
            row.point = p; // its settings made when the row is written
        if (!p->valid) {
            row.status = ERowStatus::Invalid;
            row.message = p->message;
        } else {
            const auto found = journal.Rows().find(p->runId);
            if (found == journal.Rows().end())
                continue;
            const SJournalRow& recorded = found->second;
            row.status = recorded.ok ? ERowStatus::Ok : ERowStatus::Failed;
            row.message = recorded.message;
            row.days = recorded.days;
            row.figures = recorded.figures;
        }
        table.rows.push_back(std::move(row));
    }
    SortRows(table);
    return table;
}

bool MergeShards(std::vector<SResultTable> shards, const std::vector<std::string>& names,
                 const std::string& sort, SResultTable& merged, std::string& error)
{
    merged = SResultTable{};
    std::set<int32_t> given;
    std::set<std::pair<std::string, std::string>> rows;
    for (std::size_t f = 0; f < shards.size(); ++f) {
        SResultTable& part = shards[f];
        const std::string& name = names[f];
        if (f == 0) {
            merged.axes = part.axes;
            merged.sort = part.sort;
            merged.gridPoints = part.gridPoints;
            merged.shardCount = part.shardCount;
            merged.gridId = part.gridId;
            merged.marketId = part.marketId;
        } else if (part.axes != merged.axes || part.gridPoints != merged.gridPoints ||
                   part.shardCount != merged.shardCount || part.gridId != merged.gridId) {
            error = name + " is a shard of another grid than " + names[0];
            return false;
        } else if (part.marketId != merged.marketId) {
            error = name + " was run on another market than " + names[0];
            return false;
        }
        if (!given.insert(part.shardIndex).second) {
            error = "shard " + std::to_string(part.shardIndex) + "/" +
                    std::to_string(part.shardCount) + " is given twice (" + name + ")";
            return false;
        }
        if (static_cast<int64_t>(part.rows.size()) >
            ShardPointCount(part.gridPoints, part.shardIndex, part.shardCount)) {
            error = name + " has " + std::to_string(part.rows.size()) + " rows, more than its shard " +
                    std::to_string(part.shardIndex) + "/" + std::to_string(part.shardCount) +
                    " of " + std::to_string(part.gridPoints) + " points can hold";
            return false;
        }
        for (SResultRow& row : part.rows) {
            if (!rows.emplace(row.runId, row.axisValues.dump()).second) {
                error = name + ": the row of run " + row.runId + " at " + row.axisValues.dump() +
                        " is there twice";
                return false;
            }
            merged.rows.push_back(std::move(row));
        }
    }
    if (!sort.empty())
        merged.sort = sort;
    merged.shardIndex = 0;
    SortRows(merged);
    return true;
}

namespace {

using Put = std::function<void(std::string_view)>;

// One row as results.json holds it.
ojson RowJson(const SResultTable& table, const SResultRow& row)
{
    ojson r;
    r["runId"] = row.runId;
    ojson axes = ojson::object();
    for (std::size_t a = 0; a < table.axes.size() && a < row.axisValues.size(); ++a)
        axes[table.axes[a]] = ojson::parse(row.axisValues[a].dump());
    r["axes"] = axes;
    r["status"] = StatusName(row.status);
    if (!row.message.empty())
        r["message"] = row.message;
    if (row.status == ERowStatus::Ok) {
        r["days"] = row.days;
        ojson figures = ojson::object();
        for (const SFigureInfo& figure : Figures()) {
            const double value = row.figures.*figure.member;
            figures[figure.name] = std::isfinite(value) ? ojson(value) : ojson(nullptr);
        }
        r["figures"] = figures;
    }
    // Sorted keys, as a parsed settings object gives them.
    if (row.settings.is_object())
        r["settings"] = ojson::parse(row.settings.dump());
    else if (const auto run = row.point ? RunOfPoint(table.grid, *row.point) : nullptr)
        r["settings"] = ojson::parse(json::parse(SettingsTextOf(*run)).dump());
    return r;
}

// The results.json text piece by piece, a row at a time, so that a large
// table never exists as one JSON tree or one text: the same bytes as the
// whole table dumped with an indent of one.
void PutResultsJson(const SResultTable& table, const Put& put)
{
    ojson root;
    root["axes"] = table.axes;
    root["sort"] = table.sort;
    root["gridPoints"] = table.gridPoints;
    if (!table.gridId.empty())
        root["grid"] = table.gridId;
    if (!table.marketId.empty())
        root["market"] = table.marketId;
    if (table.shardCount > 1)
        root["shard"] = std::to_string(table.shardIndex) + "/" + std::to_string(table.shardCount);
    root["rows"] = ojson::array();
    const std::string head = root.dump(1, ' ', false, ojson::error_handler_t::replace);
    if (table.rows.empty()) {
        put(head);
        put("\n");
        return;
    }
    // head ends in "[]\n}": the rows go between the brackets.
    put(std::string_view(head).substr(0, head.size() - 3));
    put("\n");
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const std::string text =
            RowJson(table, table.rows[i]).dump(1, ' ', false, ojson::error_handler_t::replace);
        // Two levels deeper than dumped alone.
        std::string indented = "  ";
        indented.reserve(text.size() + text.size() / 8);
        for (char c : text) {
            indented += c;
            if (c == '\n')
                indented += "  ";
        }
        indented += i + 1 < table.rows.size() ? ",\n" : "\n";
        put(indented);
    }
    put(" ]\n}\n");
}

void PutResultsCsv(const SResultTable& table, const Put& put)
{
    std::string header = "\xEF\xBB\xBFrun_id";
    for (const std::string& axis : table.axes)
        header.append(",").append(CsvCell(axis));
    for (const SFigureInfo& figure : Figures())
        header += std::string(",") + figure.name;
    header += ",status,message\n";
    put(header);
    for (const SResultRow& row : table.rows) {
        std::string line = row.runId;
        for (std::size_t a = 0; a < table.axes.size(); ++a)
            line.append(",").append(
                CsvCell(a < row.axisValues.size() ? CellText(row.axisValues[a]) : ""));
        for (const SFigureInfo& figure : Figures()) {
            line += ',';
            if (row.status == ERowStatus::Ok)
                line += Number(row.figures.*figure.member, figure.decimals);
        }
        line += std::string(",") + StatusName(row.status) + "," + CsvCell(row.message) + "\n";
        put(line);
    }
}

// Writes a file piece by piece under a unique temporary name, flushed to
// the disk, then renamed over target; a device or FIFO of that name is left
// alone.
bool WriteStreamed(const std::filesystem::path& target,
                   const std::function<void(const Put&)>& write, std::string& error)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(target, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        error = "cannot write \"" + target.string() + "\": it is not a regular file";
        return false;
    }
    const bool ok = common::ReplaceFile(
        target,
        [&write](std::FILE* stream) {
            write([stream](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stream); });
        },
        error);
    if (!ok)
        error = "cannot write " + error;
    return ok;
}

} // namespace

std::string ResultsJsonText(const SResultTable& table)
{
    std::string text;
    PutResultsJson(table, [&text](std::string_view piece) { text.append(piece); });
    return text;
}

std::string ResultsCsvText(const SResultTable& table)
{
    std::string text;
    PutResultsCsv(table, [&text](std::string_view piece) { text.append(piece); });
    return text;
}

bool WriteResults(const std::filesystem::path& folder, const SResultTable& table,
                  std::string& error)
{
    return WriteStreamed(folder / kResultsJson,
                         [&table](const Put& put) { PutResultsJson(table, put); }, error) &&
           WriteStreamed(folder / kResultsCsv,
                         [&table](const Put& put) { PutResultsCsv(table, put); }, error);
}

bool ReadResultsJson(const std::filesystem::path& file, SResultTable& table, std::string& error)
{
    // A million points' results are under a gigabyte.
    constexpr std::uintmax_t kMaxResultsBytes = 4ull << 30;
    std::string bytes;
    if (!backtest::ReadBoundedFile(file.string(), kMaxResultsBytes, bytes, error))
        return false;
    try {
        const ojson root = backtest::ParseOrderedJson(bytes);
        SResultTable read;
        read.axes = root.at("axes").get<std::vector<std::string>>();
        read.sort = root.at("sort").get<std::string>();
        read.gridPoints = root.at("gridPoints").get<int64_t>();
        if (root.contains("shard")) {
            const std::string shard = root["shard"].get<std::string>();
            char rest = 0;
            if (std::sscanf(shard.c_str(), "%d/%d%c", &read.shardIndex, &read.shardCount, &rest) != 2 ||
                read.shardCount < 2 || read.shardIndex < 0 || read.shardIndex >= read.shardCount)
                throw std::runtime_error("bad shard");
        }
        if (read.gridPoints < 0)
            throw std::runtime_error("bad grid points");
        read.gridId = root.value("grid", std::string());
        read.marketId = root.value("market", std::string());
        for (const ojson& r : root.at("rows")) {
            SResultRow row;
            row.runId = r.at("runId").get<std::string>();
            row.axisValues = json::array();
            const ojson& axes = r.at("axes");
            for (const std::string& axis : read.axes)
                row.axisValues.push_back(json::parse(axes.at(axis).dump()));
            if (!StatusOf(r.at("status").get<std::string>(), row.status))
                throw std::runtime_error("bad status");
            row.message = r.value("message", std::string());
            if (row.status == ERowStatus::Ok) {
                row.days = r.at("days").get<int32_t>();
                const ojson& figures = r.at("figures");
                for (const SFigureInfo& figure : Figures()) {
                    const ojson& value = figures.at(figure.name);
                    row.figures.*figure.member =
                        value.is_null() ? analytics::kNoValue : value.get<double>();
                }
            }
            if (r.contains("settings"))
                row.settings = json::parse(r["settings"].dump());
            read.rows.push_back(std::move(row));
        }
        table = std::move(read);
        return true;
    } catch (const std::exception&) {
        error = "\"" + file.string() + "\" is not a sweep's results.json";
        return false;
    }
}

bool SettingsOfRun(const std::filesystem::path& resultsJson, const std::string& runId,
                   std::string& settingsText, std::string& error)
{
    SResultTable table;
    if (!ReadResultsJson(resultsJson, table, error))
        return false;
    for (const SResultRow& row : table.rows) {
        if (row.runId == runId && row.settings.is_object()) {
            settingsText = row.settings.dump(2) + "\n";
            return true;
        }
    }
    error = "run " + runId + " has no settings in \"" + resultsJson.string() + "\"";
    return false;
}

std::string TopTable(const SResultTable& table, std::size_t count)
{
    // Percent figures as percents, the others as they are.
    struct SColumn {
        const char* title;
        double SRunFigures::*member;
        double scale;
        int decimals;
    };
    static const SColumn kColumns[] = {
        {"return %", &SRunFigures::totalReturn, 100, 2},
        {"annual %", &SRunFigures::annualReturn, 100, 2},
        {"vol %", &SRunFigures::volatility, 100, 2},
        {"sharpe", &SRunFigures::sharpe, 1, 3},
        {"max dd %", &SRunFigures::maxDrawdown, 100, 2},
        {"calmar", &SRunFigures::calmar, 1, 3},
        {"excess %", &SRunFigures::excessReturn, 100, 2},
    };
    std::vector<std::vector<std::string>> cells;
    std::vector<std::string> head = {"#", "run id"};
    head.insert(head.end(), table.axes.begin(), table.axes.end());
    for (const SColumn& c : kColumns)
        head.push_back(c.title);
    cells.push_back(head);
    const std::size_t axisEnd = 2 + table.axes.size();
    for (std::size_t i = 0; i < table.rows.size() && i < count; ++i) {
        const SResultRow& row = table.rows[i];
        std::vector<std::string> line = {std::to_string(i + 1), row.runId};
        for (std::size_t a = 0; a < table.axes.size(); ++a)
            line.push_back(a < row.axisValues.size() ? CellText(row.axisValues[a]) : "");
        if (row.status == ERowStatus::Ok) {
            for (const SColumn& c : kColumns) {
                const std::string n = Number(row.figures.*(c.member) * c.scale, c.decimals);
                line.push_back(n.empty() ? "-" : n);
            }
        } else {
            line.push_back(row.message);
        }
        cells.push_back(line);
    }
    std::vector<std::size_t> widths(head.size(), 0);
    for (const auto& line : cells)
        for (std::size_t c = 0; c < line.size() && c < widths.size(); ++c)
            if (c < axisEnd || line.size() == widths.size())
                widths[c] = std::max(widths[c], DisplayWidth(line[c]));
    std::string text;
    for (const auto& line : cells) {
        std::string out;
        for (std::size_t c = 0; c < line.size(); ++c) {
            const bool numeric = c == 0 || c >= axisEnd;
            const bool last = c + 1 == line.size();
            out += (c ? "  " : "") +
                   (last && line.size() != widths.size() ? line[c]
                                                         : Pad(line[c], widths[c], numeric));
        }
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
        text += out + "\n";
    }
    return text;
}

} // namespace terminal::sweep
