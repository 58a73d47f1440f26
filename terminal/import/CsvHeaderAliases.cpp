// The built-in header table, the mapping file and the code and date forms of
// common exports.
#include "terminal/import/CsvHeaderAliases.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace terminal {
namespace {

struct SAlias {
    const char* column; // the import's name
    const char* header; // a name exports use for it
};

// The headers of the usual daily-bar, goods-list, report and board exports.
// A header the file has under the import's own name wins over these.
constexpr SAlias kAliases[] = {
    {"ts_code", "代码"},         {"ts_code", "证券代码"},     {"ts_code", "股票代码"},
    {"ts_code", "基金代码"},     {"ts_code", "指数代码"},     {"ts_code", "成分股代码"},
    {"ts_code", "成份股代码"},   {"ts_code", "symbol"},       {"name", "名称"},
    {"name", "证券名称"},        {"name", "股票名称"},        {"name", "证券简称"},
    {"name", "股票简称"},        {"name", "简称"},            {"kind", "类型"},
    {"kind", "品种"},            {"delist_date", "退市日期"}, {"trade_date", "日期"},
    {"trade_date", "交易日期"},  {"open", "开盘"},            {"open", "开盘价"},
    {"high", "最高"},            {"high", "最高价"},          {"low", "最低"},
    {"low", "最低价"},           {"close", "收盘"},           {"close", "收盘价"},
    {"vol", "成交量"},           {"amount", "成交额"},        {"amount", "成交金额"},
    {"exchange", "交易所"},      {"ann_date", "公告日期"},    {"ann_date", "披露日期"},
    {"end_date", "报告期"},      {"end_date", "截止日期"},    {"end_date", "结束日期"},
    {"start_date", "开始日期"},  {"start_date", "起始日期"},  {"group", "分组"},
    {"board", "板块"},           {"board", "板块名称"},       {"board_code", "指数板块代码"},
    {"in_date", "纳入日期"},     {"in_date", "调入日期"},     {"out_date", "剔除日期"},
    {"out_date", "调出日期"},
    // The spellings users type for the report columns.
    {"应收帐款", "应收账款"},    {"应收帐款周转率", "应收账款周转率"},
    {"每股净值", "每股净资产"},  {"每股资本公积金", "每股公积金"},
};

// The columns holding a goods code and those holding a date, by their
// import names.
constexpr std::array<const char*, 2> kCodeColumns = {"ts_code", "code"};
constexpr std::array<const char*, 10> kDateColumns = {
    "trade_date", "date",    "delist_date", "ann_date", "end_date",
    "start_date", "in_date", "out_date",    "ex_date",  "pay_date"};

std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

std::string Trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool SixDigits(const std::string& text)
{
    return text.size() == 6 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "SH" or "SZ" for an exchange as exports write it; empty when unknown.
std::string ExchangeSuffix(const std::string& exchange)
{
    const std::string e = Upper(Trimmed(exchange));
    if (e == "SH" || e == "SSE" || e == "XSHG" || e == "上海" || e == "上交所" || e == "沪" ||
        e == "上海证券交易所")
        return "SH";
    if (e == "SZ" || e == "SZSE" || e == "XSHE" || e == "深圳" || e == "深交所" || e == "深" ||
        e == "深圳证券交易所")
        return "SZ";
    return {};
}

} // namespace

std::string CCsvHeaderAliases::ExportCode(const std::string& code, const std::string& exchange)
{
    const std::string text = Trimmed(code);
    const std::string upper = Upper(text);
    if (upper.size() == 8 && (upper.compare(0, 2, "SH") == 0 || upper.compare(0, 2, "SZ") == 0) &&
        SixDigits(upper.substr(2)))
        return upper.substr(2) + "." + upper.substr(0, 2);
    const auto dot = upper.find('.');
    if (dot == 6 && SixDigits(upper.substr(0, 6))) {
        const std::string suffix = ExchangeSuffix(upper.substr(7));
        if (!suffix.empty())
            return upper.substr(0, 6) + "." + suffix;
    }
    if (SixDigits(text)) {
        const std::string suffix = ExchangeSuffix(exchange);
        if (!suffix.empty())
            return text + "." + suffix;
    }
    return code;
}

std::string CCsvHeaderAliases::DashedDate(const std::string& date)
{
    const std::string text = Trimmed(date);
    const char separator = text.find('/') != std::string::npos   ? '/'
                           : text.find('.') != std::string::npos ? '.'
                                                                 : '\0';
    if (separator == '\0')
        return date;
    std::array<std::string, 3> parts;
    std::size_t part = 0;
    for (char c : text) {
        if (c == separator) {
            if (++part >= parts.size())
                return date;
        } else if (c >= '0' && c <= '9') {
            parts[part] += c;
        } else {
            return date;
        }
    }
    if (part != 2 || parts[0].size() != 4 || parts[1].empty() || parts[1].size() > 2 ||
        parts[2].empty() || parts[2].size() > 2)
        return date;
    auto two = [](const std::string& s) { return s.size() == 1 ? "0" + s : s; };
    return parts[0] + "-" + two(parts[1]) + "-" + two(parts[2]);
}

bool CCsvHeaderAliases::LoadMapping(const std::filesystem::path& path, std::string& error)
{
    CCsvReader reader;
    if (!reader.Open(path, error))
        return false;
    const int file = reader.Column("file"), column = reader.Column("column"),
              header = reader.Column("header");
    if (file < 0 || column < 0 || header < 0) {
        error = reader.Name() + ":1: the header must be \"file,column,header\"";
        return false;
    }
    std::vector<std::string> row;
    while (reader.Next(row, error)) {
        SMapping m{Trimmed(row[std::size_t(file)]), Trimmed(row[std::size_t(column)]),
                   Trimmed(row[std::size_t(header)])};
        if (m.file.empty() || m.column.empty() || m.header.empty()) {
            error = reader.At("file, column and header must all be given");
            return false;
        }
        m_mapping.push_back(std::move(m));
    }
    return error.empty();
}

void CCsvHeaderAliases::Apply(CCsvReader& reader, const std::filesystem::path& path) const
{
    // The files of the daily folder are parts of daily.csv.
    const std::string fileName =
        path.parent_path().filename() == "daily" ? "daily.csv" : path.filename().string();
    // The user's own mapping first: it names what this folder's files mean.
    for (const SMapping& m : m_mapping)
        if (m.file == "*" || m.file == fileName)
            reader.AddAlias(m.column, m.header);
    for (const SAlias& alias : kAliases)
        reader.AddAlias(alias.column, alias.header);

    int code = -1;
    for (const char* name : kCodeColumns)
        if (code < 0)
            code = reader.Column(name);
    const int exchange = reader.Column("exchange");
    std::vector<int> dates;
    for (const char* name : kDateColumns)
        if (const int c = reader.Column(name);
            c >= 0 && std::find(dates.begin(), dates.end(), c) == dates.end())
            dates.push_back(c);
    reader.SetRecordFilter([code, exchange, dates](std::vector<std::string>& fields) {
        if (code >= 0)
            fields[std::size_t(code)] = ExportCode(
                fields[std::size_t(code)], exchange >= 0 ? fields[std::size_t(exchange)] : "");
        for (int c : dates)
            fields[std::size_t(c)] = DashedDate(fields[std::size_t(c)]);
    });
}

} // namespace terminal
