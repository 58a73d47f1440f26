// Reading each CSV layout into the market model, with every row checked
// before anything is handed out.
#include "terminal/import/CsvImporter.h"

#include "terminal/model/CorporateActions.h"

#include "common/CivilDate.h"
#include "terminal/import/CsvHeaderAliases.h"
#include "common/Text.h"
#include "terminal/import/CsvReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <tuple>

namespace terminal {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kOpenEnd = 99991231;
// Prices near the float limit overflow the first trade and make the whole
// index NaN; no price or index comes near these.
constexpr double kMaxPrice = 1e7;
constexpr double kMaxVolume = 1e18;

// Report columns: the indicator's own name, or the usual export alias. The
// 市盈率 and 市净率 columns carry annual earnings per share and net assets
// per share; the ratios themselves follow each day's close.
const std::array<const char*, kIndicatorCount> kIndicatorAliases = {
    "roe",           "debt_to_assets", "netprofit_margin", "accounts_receiv", "revenue",
    "eps_annual",    "bps_pb",         "bps",              "eps",             "capital_rese_ps",
    "current_ratio", "quick_ratio",    "ar_turn",          "inv_turn",        "assets_turn",
    "assets_yoy",    "equity_yoy",     "netprofit_yoy",    "or_yoy",          "grossprofit_margin",
    "total_share",   "float_share",
};

struct SBarRow {
    int32_t date;
    std::array<float, 6> values;
    uint32_t file;
    int line;
};

bool ParseNumber(const std::string& text, float& out)
{
    double value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && *begin == ' ')
        ++begin;
    while (end > begin && end[-1] == ' ')
        --end;
    if (begin < end && *begin == '+')
        ++begin;
    auto [stop, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || stop != end || begin == end || !std::isfinite(value) ||
        std::fabs(value) > 3.4e38)
        return false;
    out = float(value);
    return true;
}

// The kind a code has by the exchanges' numbering, for lists without a kind
// column: Shanghai 000xxx indexes and 5xxxxx funds, Shenzhen 399xxx indexes
// and 15xxxx/16xxxx funds, BR01 index boards.
EGoodsKind KindOfCode(const std::string& market, const std::string& code)
{
    if (market == "BR01")
        return EGoodsKind::BoardIndex;
    if (market == "SHHQ" && code.compare(0, 3, "000") == 0)
        return EGoodsKind::Index;
    if (market == "SHHQ" && code[0] == '5')
        return EGoodsKind::Fund;
    if (market == "SZHQ" && code.compare(0, 3, "399") == 0)
        return EGoodsKind::Index;
    if (market == "SZHQ" && (code.compare(0, 2, "15") == 0 || code.compare(0, 2, "16") == 0))
        return EGoodsKind::Fund;
    return EGoodsKind::Stock;
}

// The holdings report writes goods names into comma-separated rows, one a
// line, without quoting: a name may not hold a comma or a line break.
// A number that parses as a double but lies beyond single precision.
bool IsHugeNumber(const std::string& text)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0' && std::isfinite(value) && std::fabs(value) > 3.4e38;
}

bool IsReportSafeName(const std::string& name)
{
    // A quote would open a quoted field for a CSV reader of Pool.csv; a NUL
    // cuts the name short.
    return name.find_first_of(std::string(",\"\r\n\0", 5)) == std::string::npos;
}

// Why a name cannot be kept as it is, or null: the holdings report and the
// module hold names in GBK, where other characters would become '?'.
const char* NameProblem(const std::string& name)
{
    if (!IsReportSafeName(name))
        return "has a comma or a line break (or a quote or a NUL), which the holdings report "
               "cannot hold";
    if (!common::FitsGbk(name))
        return "has characters GBK cannot hold, which the holdings report would show as '?'";
    return nullptr;
}

// Questionable rows an import keeps: counted, the first one named.
class CNotes {
public:
    explicit CNotes(std::string what) : m_what(std::move(what)) {}
    void Add(std::string where)
    {
        if (m_count++ == 0)
            m_first = std::move(where);
    }
    // The warning line, empty when there was nothing to tell.
    std::string Text() const
    {
        return m_count == 0 ? std::string()
                            : "warning: " + std::to_string(m_count) + " " + m_what +
                                  ", kept as they are; the first: " + m_first;
    }

private:
    std::string m_what;
    std::size_t m_count = 0;
    std::string m_first;
};

// A field as an error message shows it: long ones cut, so that a huge field
// does not flood the terminal.
std::string Shown(const std::string& text)
{
    constexpr std::size_t kMost = 60;
    if (text.size() <= kMost)
        return text;
    std::size_t cut = kMost;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut; // not inside a UTF-8 character
    return text.substr(0, cut) + "…(" + std::to_string(text.size()) + " bytes)";
}

std::string Trim(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

class CImport {
public:
    CImport(const fs::path& folder, std::string& error, const CCsvImporter::FProgress& progress)
        : m_folder(folder), m_error(error), m_progress(progress)
    {
    }

    std::unique_ptr<CMarket> Run()
    {
        std::error_code ec;
        if (!fs::is_directory(m_folder, ec)) {
            m_error = m_folder.string() + ": not a folder";
            return nullptr;
        }
        const fs::path mapping = m_folder / CCsvHeaderAliases::kMappingFile;
        if (fs::exists(mapping, ec) && !m_aliases.LoadMapping(mapping, m_error))
            return nullptr;
        if (!Goods() || !Daily() || !NameChanges() || !Reports() || !Boards() || !History() ||
            !Actions())
            return nullptr;
        return std::move(m_market);
    }

private:
    bool Fail(const std::string& message)
    {
        m_error = message;
        return false;
    }

    void Progress(const std::string& line)
    {
        if (m_progress)
            m_progress(line);
    }

    // Opens the file and finds the columns; -1 entries for missing optional
    // columns. False (error set) when the file or a required column is missing.
    bool Open(CCsvReader& reader, const fs::path& path,
              const std::vector<std::pair<std::initializer_list<const char*>, bool>>& wanted,
              std::vector<int>& columns)
    {
        if (!reader.Open(path, m_error))
            return false;
        m_aliases.Apply(reader, path);
        columns.clear();
        for (const auto& [names, required] : wanted) {
            const int c = reader.Column(names);
            if (c < 0 && required)
                return Fail(reader.Name() + ":1: missing column \"" + *names.begin() + "\"");
            columns.push_back(c);
        }
        return true;
    }

    static std::string Field(const std::vector<std::string>& row, int column)
    {
        return column < 0 ? std::string() : Trim(row[std::size_t(column)]);
    }

    // The goods of a code column, or null after setting the error.
    SGoods* GoodsAt(const CCsvReader& reader, const std::string& code, std::size_t* index = nullptr)
    {
        const std::string full = CCsvImporter::FullCode(code);
        if (full.empty()) {
            Fail(reader.At("\"" + Shown(code) + "\" is not a goods code"));
            return nullptr;
        }
        auto it = m_index.find(full);
        if (it == m_index.end()) {
            Fail(reader.At("goods " + Shown(code) + " is not in " + CCsvImporter::kGoodsFile));
            return nullptr;
        }
        if (index)
            *index = it->second;
        return m_market->goods[it->second].get();
    }

    bool DateAt(const CCsvReader& reader, const std::string& text, const char* what, int32_t& out)
    {
        if (!common::ParseDate(text, out))
            return Fail(reader.At(std::string(what) + " \"" + Shown(text) + "\" is not a date (yyyymmdd)"));
        return true;
    }

    bool Goods()
    {
        CCsvReader reader;
        std::vector<int> col;
        if (!Open(reader, m_folder / CCsvImporter::kGoodsFile,
                  {{{"ts_code", "code"}, true}, {{"name"}, true}, {{"kind", "type"}, false},
                   {{"delist_date"}, false}},
                  col))
            return false;
        std::vector<std::string> row;
        while (reader.Next(row, m_error)) {
            auto g = std::make_unique<SGoods>();
            const std::string code = Field(row, col[0]);
            const std::string full = CCsvImporter::FullCode(code);
            if (full.empty())
                return Fail(reader.At("\"" + Shown(code) + "\" is not a goods code"));
            g->market = full.substr(0, 4);
            g->shortCode = full.substr(4);
            g->name = Field(row, col[1]);
            if (g->name.empty())
                return Fail(reader.At("goods " + code + " has no name"));
            if (const char* problem = NameProblem(g->name))
                return Fail(reader.At("the name of goods " + Shown(code) + " " + problem));
            const std::string kind = Field(row, col[2]);
            if (kind.empty())
                g->kind = KindOfCode(g->market, g->shortCode);
            else if (kind == "stock" || kind == "股票" || kind == "E")
                g->kind = EGoodsKind::Stock;
            else if (kind == "index" || kind == "指数" || kind == "I")
                g->kind = EGoodsKind::Index;
            else if (kind == "fund" || kind == "基金" || kind == "FD")
                g->kind = EGoodsKind::Fund;
            else if (kind == "board" || kind == "板块" || kind == "B")
                g->kind = EGoodsKind::BoardIndex;
            else
                return Fail(reader.At("unknown kind \"" + Shown(kind) + "\" (stock, index, fund or board)"));
            const std::string delist = Field(row, col[3]);
            int32_t date = kOpenEnd;
            if (!delist.empty() && !DateAt(reader, delist, "delist_date", date))
                return false;
            if (m_index.count(full))
                return Fail(reader.At("goods " + code + " is listed twice"));
            m_index.emplace(full, m_market->goods.size());
            m_delist.push_back(date);
            m_market->AddGoods(std::move(g));
        }
        if (!m_error.empty())
            return false;
        if (m_market->goods.empty())
            return Fail(reader.Name() + ": no goods");
        Progress(reader.Name() + ": " + std::to_string(m_market->goods.size()) + " goods");
        return true;
    }

    bool Daily()
    {
        std::vector<fs::path> files;
        std::error_code ec;
        if (fs::is_regular_file(m_folder / CCsvImporter::kDailyFile, ec))
            files.push_back(m_folder / CCsvImporter::kDailyFile);
        if (fs::is_directory(m_folder / CCsvImporter::kDailyFolder, ec)) {
            std::vector<fs::path> more;
            for (const auto& entry : fs::directory_iterator(m_folder / CCsvImporter::kDailyFolder, ec))
                if (entry.is_regular_file() && entry.path().extension() == ".csv")
                    more.push_back(entry.path());
            std::sort(more.begin(), more.end());
            files.insert(files.end(), more.begin(), more.end());
        }
        if (files.empty())
            return Fail(m_folder.string() + ": no daily bars (" + CCsvImporter::kDailyFile +
                        " or " + CCsvImporter::kDailyFolder + "/*.csv)");

        std::vector<std::vector<SBarRow>> rows(m_market->goods.size());
        for (uint32_t f = 0; f < files.size(); ++f) {
            CCsvReader reader;
            std::vector<int> col;
            if (!Open(reader, files[f],
                      {{{"ts_code", "code"}, true}, {{"trade_date", "date"}, true},
                       {{"open"}, true}, {{"high"}, true}, {{"low"}, true}, {{"close"}, true},
                       {{"vol", "volume"}, true}, {{"amount"}, true}},
                      col))
                return false;
            m_names.push_back(reader.Name());
            std::vector<std::string> row;
            std::size_t count = 0;
            std::size_t outside = 0; // bars whose open or close lies outside low..high
            std::string firstOutside;
            while (reader.Next(row, m_error)) {
                std::size_t index = 0;
                if (!GoodsAt(reader, Field(row, col[0]), &index))
                    return false;
                SBarRow bar{0, {}, f, reader.Line()};
                if (!DateAt(reader, Field(row, col[1]), "trade_date", bar.date))
                    return false;
                static const char* const kNames[6] = {"open", "high", "low", "close", "vol", "amount"};
                for (int k = 0; k < 6; ++k) {
                    const std::string text = Field(row, col[std::size_t(k + 2)]);
                    float& value = bar.values[std::size_t(k)];
                    const double limit = k < 4 ? kMaxPrice : kMaxVolume;
                    const bool number = ParseNumber(text, value);
                    if (!number && !IsHugeNumber(text))
                        return Fail(reader.At(std::string(kNames[k]) + " \"" + Shown(text) + "\" is not a number"));
                    if (!number || !(value >= 0.0f && value <= limit))
                        return Fail(reader.At(std::string(kNames[k]) + " \"" + Shown(text) +
                                              "\" is outside 0.." + (k < 4 ? "10000000" : "1e18")));
                }
                if (bar.values[1] < bar.values[2])
                    return Fail(reader.At("high is below low"));
                // open and close lie within the day's range; the bar is kept
                // (the source's rounding may be at fault) and counted.
                for (int k : {0, 3})
                    if (bar.values[std::size_t(k)] > bar.values[1] ||
                        bar.values[std::size_t(k)] < bar.values[2]) {
                        if (outside++ == 0)
                            firstOutside = reader.At(std::string(kNames[k]) +
                                                     " lies outside the day's low..high");
                        break;
                    }
                rows[index].push_back(bar);
                ++count;
            }
            if (!m_error.empty())
                return false;
            Progress(reader.Name() + ": " + std::to_string(count) + " bars");
            if (outside > 0)
                Progress("warning: " + std::to_string(outside) +
                         " bar(s) with open or close outside low..high, kept as they are; the "
                         "first: " + firstOutside);
        }
        std::size_t bars = 0;
        for (const auto& list : rows)
            bars += list.size();
        if (bars == 0)
            return Fail(m_folder.string() + ": the daily files hold no bar");

        for (std::size_t i = 0; i < rows.size(); ++i) {
            auto& list = rows[i];
            std::stable_sort(list.begin(), list.end(),
                             [](const SBarRow& a, const SBarRow& b) { return a.date < b.date; });
            SGoods& g = *m_market->goods[i];
            for (std::size_t k = 0; k < list.size(); ++k) {
                const SBarRow& r = list[k];
                if (k > 0 && r.date == list[k - 1].date)
                    return Fail(Where(r) + "a second bar of " + g.fullCode() + " on " +
                                std::to_string(r.date));
                if (r.date > m_delist[i])
                    return Fail(Where(r) + "bar of " + g.fullCode() + " after its delisting date " +
                                std::to_string(m_delist[i]));
            }
            SDayBars& b = g.bars;
            b.dates.resize(list.size());
            for (auto* column : {&b.open, &b.high, &b.low, &b.close, &b.volume, &b.amount})
                column->resize(list.size());
            for (std::size_t k = 0; k < list.size(); ++k) {
                b.dates[k] = list[k].date;
                b.open[k] = list[k].values[0];
                b.high[k] = list[k].values[1];
                b.low[k] = list[k].values[2];
                b.close[k] = list[k].values[3];
                b.volume[k] = list[k].values[4];
                b.amount[k] = list[k].values[5];
            }
            std::vector<SBarRow>().swap(list);
            // A delisted goods carries the date of its last bar.
            g.delistDate = m_delist[i] != kOpenEnd && !b.dates.empty() ? b.dates.back() : m_delist[i];
        }
        return true;
    }

    std::string Where(const SBarRow& r) const
    {
        return m_names[r.file] + ":" + std::to_string(r.line) + ": ";
    }

    bool Optional(const char* file, fs::path& path)
    {
        std::error_code ec;
        path = m_folder / file;
        return fs::exists(path, ec);
    }

    bool NameChanges()
    {
        fs::path path;
        if (!Optional(CCsvImporter::kNameChangeFile, path))
            return true;
        CCsvReader reader;
        std::vector<int> col;
        if (!Open(reader, path,
                  {{{"ts_code", "code"}, true}, {{"name"}, true}, {{"start_date"}, true},
                   {{"end_date"}, true}},
                  col))
            return false;
        std::vector<std::string> row;
        std::size_t count = 0;
        // Each goods' periods: start, end and where the row is.
        std::map<const SGoods*, std::vector<std::tuple<int32_t, int32_t, std::string>>> periods;
        CNotes overlapping("name period(s) overlapping an earlier one of the same goods");
        while (reader.Next(row, m_error)) {
            SGoods* g = GoodsAt(reader, Field(row, col[0]));
            if (!g)
                return false;
            const std::string name = Field(row, col[1]);
            if (name.empty())
                return Fail(reader.At("empty name"));
            if (const char* problem = NameProblem(name))
                return Fail(reader.At(std::string("the name ") + problem));
            int32_t start = 0, end = 0;
            if (!DateAt(reader, Field(row, col[2]), "start_date", start))
                return false;
            const std::string endText = Field(row, col[3]);
            if (endText.empty())
                continue; // the name still in force: the goods list has it
            if (!DateAt(reader, endText, "end_date", end))
                return false;
            if (end < start)
                return Fail(reader.At("end_date is before start_date"));
            g->nameHistory.push_back({end, name});
            periods[g].push_back({start, end, reader.At("")});
            ++count;
        }
        for (auto& [goods, list] : periods) {
            std::sort(list.begin(), list.end());
            for (std::size_t k = 1; k < list.size(); ++k)
                if (std::get<0>(list[k]) <= std::get<1>(list[k - 1]))
                    overlapping.Add(std::get<2>(list[k]) + goods->fullCode());
        }
        if (!m_error.empty())
            return false;
        for (auto& g : m_market->goods)
            std::stable_sort(g->nameHistory.begin(), g->nameHistory.end(),
                             [](const SNameChange& a, const SNameChange& b) { return a.date > b.date; });
        Progress(reader.Name() + ": " + std::to_string(count) + " earlier names");
        if (const std::string note = overlapping.Text(); !note.empty())
            Progress(note);
        return true;
    }

    bool Reports()
    {
        fs::path path;
        if (!Optional(CCsvImporter::kReportsFile, path))
            return true;
        CCsvReader reader;
        std::vector<int> col;
        if (!Open(reader, path,
                  {{{"ts_code", "code"}, true}, {{"ann_date"}, true}, {{"end_date"}, true}}, col))
            return false;
        std::array<int, kIndicatorCount> indicator;
        for (int k = 0; k < kIndicatorCount; ++k)
            indicator[std::size_t(k)] =
                reader.Column({kIndicatorNames[std::size_t(k)], kIndicatorAliases[std::size_t(k)]});
        std::vector<std::string> row;
        std::size_t count = 0;
        std::set<std::tuple<const SGoods*, int32_t, int32_t>> reported;
        CNotes repeated("report row(s) repeating the goods, ann_date and end_date of an earlier one");
        while (reader.Next(row, m_error)) {
            SGoods* g = GoodsAt(reader, Field(row, col[0]));
            if (!g)
                return false;
            SReport r;
            if (!DateAt(reader, Field(row, col[1]), "ann_date", r.publishDate) ||
                !DateAt(reader, Field(row, col[2]), "end_date", r.periodDate))
                return false;
            if (r.publishDate < r.periodDate)
                return Fail(reader.At("ann_date is before the end of the report period"));
            for (int k = 0; k < kIndicatorCount; ++k) {
                const std::string text = Field(row, indicator[std::size_t(k)]);
                if (!text.empty() && !ParseNumber(text, r.values[std::size_t(k)]))
                    return Fail(reader.At(std::string(kIndicatorNames[std::size_t(k)]) + " \"" +
                                          Shown(text) +
                                          (IsHugeNumber(text) ? "\" is beyond ±3.4e38"
                                                              : "\" is not a number")));
            }
            if (!reported.insert({g, r.publishDate, r.periodDate}).second)
                repeated.Add(reader.At(g->fullCode() + " " + std::to_string(r.publishDate) + " " +
                                       std::to_string(r.periodDate)));
            g->reports.push_back(r);
            ++count;
        }
        if (!m_error.empty())
            return false;
        for (auto& g : m_market->goods)
            std::stable_sort(g->reports.begin(), g->reports.end(), [](const SReport& a, const SReport& b) {
                return a.publishDate < b.publishDate;
            });
        Progress(reader.Name() + ": " + std::to_string(count) + " reports");
        if (const std::string note = repeated.Text(); !note.empty())
            Progress(note);
        return true;
    }

    // Corporate actions, checked per goods once all are read: the row named
    // in an error is the one that breaks the goods' rules.
    bool Actions()
    {
        fs::path path;
        if (!Optional(CCsvImporter::kActionsFile, path))
            return true;
        CCsvReader reader;
        std::vector<int> col;
        if (!Open(reader, path,
                  {{{"ts_code", "code", "证券代码"}, true},
                   {{"ex_date", "除权除息日"}, true},
                   {{"pay_date", "派息日"}, false},
                   {{"cash_div_tax", "cash_div", "每股派息"}, false},
                   {{"stk_bo_rate", "bonus", "每股送股"}, false},
                   {{"stk_co_rate", "transfer", "每股转增"}, false},
                   {{"rights_ratio", "rights", "每股配股"}, false},
                   {{"rights_price", "配股价"}, false}},
                  col))
            return false;
        struct SRow {
            SCorporateAction action;
            int line;
        };
        std::map<SGoods*, std::vector<SRow>> rows;
        std::vector<std::string> row;
        std::size_t count = 0;
        while (reader.Next(row, m_error)) {
            SGoods* g = GoodsAt(reader, Field(row, col[0]));
            if (!g)
                return false;
            SCorporateAction a;
            if (!DateAt(reader, Field(row, col[1]), "ex_date", a.exDate))
                return false;
            const std::string pay = Field(row, col[2]);
            if (!pay.empty() && !DateAt(reader, pay, "pay_date", a.payDate))
                return false;
            const std::pair<int, double*> amounts[] = {
                {col[3], &a.cashPerShare}, {col[4], &a.bonusPerShare}, {col[5], &a.transferPerShare},
                {col[6], &a.rightsPerShare}, {col[7], &a.rightsPrice}};
            for (auto [column, into] : amounts) {
                const std::string text = Field(row, column);
                float value = 0;
                if (!text.empty() && !ParseNumber(text, value))
                    return Fail(reader.At(reader.Header()[std::size_t(column)] + " \"" + text +
                                          "\" is not a number"));
                // The decimal text as written, not its single-precision form.
                *into = text.empty() ? 0 : std::strtod(text.c_str(), nullptr);
            }
            rows[g].push_back({a, reader.Line()});
            ++count;
        }
        if (!m_error.empty())
            return false;
        for (auto& entry : rows) {
            auto& g = entry.first;
            auto& list = entry.second;
            std::stable_sort(list.begin(), list.end(), [](const SRow& x, const SRow& y) {
                return x.action.exDate < y.action.exDate;
            });
            for (const SRow& r : list)
                g->actions.push_back(r.action);
            auto where = [&](std::size_t i) {
                return reader.Name() + ":" + std::to_string(list[i].line) + ": ";
            };
            SActionProblem p = CheckActions(g->actions);
            if (!p.ok())
                return Fail(where(p.index) + g->fullCode() + ": " + p.message);
            // The ex-rights price must stay positive after the close before it.
            const SDayBars& b = g->bars;
            for (std::size_t i = 0; i < g->actions.size(); ++i) {
                auto bar = std::lower_bound(b.dates.begin(), b.dates.end(), g->actions[i].exDate);
                if (bar == b.dates.begin())
                    continue;
                const float prev = b.close[std::size_t(bar - b.dates.begin()) - 1];
                if (ExRightsPrice(g->actions[i], prev) <= 0)
                    return Fail(where(i) + g->fullCode() + ": 每股派息不低于除权前一日的收盘价 " +
                                std::to_string(prev));
            }
        }
        Progress(reader.Name() + ": " + std::to_string(count) + " corporate actions");
        return true;
    }

    bool Boards()
    {
        fs::path path;
        if (!Optional(CCsvImporter::kBoardsFile, path))
            return true;
        CCsvReader reader;
        std::vector<int> col;
        if (!Open(reader, path, {{{"group"}, true}, {{"board"}, true}, {{"ts_code", "code"}, true}},
                  col))
            return false;
        std::map<std::pair<std::vector<std::string>, std::string>, std::size_t> known;
        std::vector<std::string> row;
        while (reader.Next(row, m_error)) {
            std::vector<std::string> groups;
            std::string part;
            for (char c : Field(row, col[0]) + "\\") {
                if (c == '\\' || c == '/') {
                    if (!Trim(part).empty())
                        groups.push_back(Trim(part));
                    part.clear();
                } else {
                    part += c;
                }
            }
            const std::string name = Field(row, col[1]);
            if (name.empty())
                return Fail(reader.At("empty board name"));
            auto [it, added] = known.emplace(std::make_pair(groups, name), m_market->boards.size());
            if (added)
                m_market->boards.push_back(SBoard{name, groups, {}});
            const std::string code = Field(row, col[2]);
            if (code.empty())
                continue; // a board without goods
            const SGoods* g = GoodsAt(reader, code);
            if (!g)
                return false;
            m_market->boards[it->second].goodsCodes.push_back(g->fullCode());
        }
        if (!m_error.empty())
            return false;
        Progress(reader.Name() + ": " + std::to_string(m_market->boards.size()) + " boards");
        return true;
    }

    bool History()
    {
        fs::path path;
        if (!Optional(CCsvImporter::kBoardHistoryFile, path))
            return true;
        CCsvReader reader;
        std::vector<int> col;
        if (!Open(reader, path,
                  {{{"board_code", "board"}, true}, {{"ts_code", "code"}, true},
                   {{"in_date"}, true}, {{"out_date"}, true}},
                  col))
            return false;
        std::vector<std::string> row;
        std::size_t count = 0;
        CNotes unlisted("constituent period(s) of a board goods.csv does not list");
        while (reader.Next(row, m_error)) {
            const std::string board = Field(row, col[0]);
            int32_t number = 0;
            if (!BoardNumber(board, number))
                return Fail(reader.At("\"" + Shown(board) + "\" is not an index-board code (BR01B00001)"));
            char full[16];
            std::snprintf(full, sizeof full, "BR01B%05d", static_cast<int>(number));
            if (!m_index.count(full))
                unlisted.Add(reader.At(std::string("board ") + full));
            const SGoods* g = GoodsAt(reader, Field(row, col[1]));
            if (!g)
                return false;
            SBoardPeriod p;
            p.code = g->fullCode();
            if (!DateAt(reader, Field(row, col[2]), "in_date", p.firstDate))
                return false;
            const std::string out = Field(row, col[3]);
            p.lastDate = kOpenEnd;
            if (!out.empty() && !DateAt(reader, out, "out_date", p.lastDate))
                return false;
            if (p.lastDate < p.firstDate)
                return Fail(reader.At("out_date is before in_date"));
            m_market->boardHistory[number].push_back(p);
            ++count;
        }
        if (!m_error.empty())
            return false;
        Progress(reader.Name() + ": " + std::to_string(count) + " constituent periods");
        if (const std::string note = unlisted.Text(); !note.empty())
            Progress(note);
        return true;
    }

    // "BR01B00012", "B00012.BR" or "12" -> 12.
    static bool BoardNumber(const std::string& text, int32_t& number)
    {
        std::string digits = text;
        const std::string full = CCsvImporter::FullCode(text);
        if (!full.empty()) {
            if (full.compare(0, 5, "BR01B") != 0)
                return false;
            digits = full.substr(5);
        }
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        return ec == std::errc() && end == digits.data() + digits.size() && !digits.empty() &&
               number > 0 && number < 100000;
    }

    fs::path m_folder;
    CCsvHeaderAliases m_aliases;
    std::string& m_error;
    const CCsvImporter::FProgress& m_progress;
    std::unique_ptr<CMarket> m_market = std::make_unique<CMarket>();
    std::map<std::string, std::size_t> m_index;
    std::vector<int32_t> m_delist;
    std::vector<std::string> m_names;
};

} // namespace

std::string CCsvImporter::FullCode(const std::string& code)
{
    auto alnum = [](const std::string& s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
        });
    };
    const auto dot = code.find('.');
    if (dot != std::string::npos) {
        const std::string shortCode = code.substr(0, dot);
        std::string suffix = code.substr(dot + 1);
        for (char& c : suffix)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        if (shortCode.size() != 6 || !alnum(shortCode))
            return {};
        if (suffix == "SH")
            return "SHHQ" + shortCode;
        if (suffix == "SZ")
            return "SZHQ" + shortCode;
        if (suffix == "BR")
            return "BR01" + shortCode;
        return {};
    }
    if (code.size() == 10 && alnum(code) && (code.compare(0, 4, "SHHQ") == 0 ||
                                             code.compare(0, 4, "SZHQ") == 0 ||
                                             code.compare(0, 4, "BR01") == 0))
        return code;
    return {};
}

std::unique_ptr<CMarket> CCsvImporter::Import(const fs::path& folder, std::string& error,
                                              const FProgress& progress)
{
    error.clear();
    CImport import(folder, error, progress);
    return import.Run();
}

} // namespace terminal
