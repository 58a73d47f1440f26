// Reading a broker's trade statement.
#include "terminal/replay/Statement.h"

#include "common/CivilDate.h"
#include "terminal/import/CsvReader.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <fstream>
#include <initializer_list>

namespace terminal::replay {

namespace {

// The usual headers of brokers' exports, per field; the first present wins.
struct SFieldAliases {
    const char* field;
    std::initializer_list<const char*> headers;
};
const SFieldAliases kFieldAliases[] = {
    {"date", {"成交日期", "发生日期", "交收日期", "清算日期", "日期"}},
    {"time", {"成交时间", "时间"}},
    {"code", {"证券代码", "股票代码", "代码"}},
    {"name", {"证券名称", "股票名称", "名称"}},
    {"operation", {"操作", "买卖标志", "业务名称", "摘要", "委托类别", "交易类别"}},
    {"shares", {"成交数量", "成交股数", "数量"}},
    {"price", {"成交均价", "成交价格", "成交价", "价格"}},
    {"amount", {"成交金额", "金额"}},
    {"commission", {"佣金", "手续费"}},
    {"stamp_duty", {"印花税"}},
    {"transfer_fee", {"过户费"}},
    {"other_fees", {"其他杂费", "其他费用", "其他费"}},
    {"net", {"发生金额", "清算金额", "收付金额"}},
    {"balance", {"资金余额", "剩余金额"}},
    {"contract", {"合同编号", "委托编号"}},
    {"remark", {"备注"}},
    {"market", {"交易市场", "市场", "交易所"}},
};

struct SOpAlias {
    const char* text;
    EStatementOp op;
};
const SOpAlias kOpAliases[] = {
    {"证券买入", EStatementOp::buy},         {"普通买入", EStatementOp::buy},
    {"买入", EStatementOp::buy},             {"买", EStatementOp::buy},
    {"B", EStatementOp::buy},                {"证券卖出", EStatementOp::sell},
    {"普通卖出", EStatementOp::sell},        {"卖出", EStatementOp::sell},
    {"卖", EStatementOp::sell},              {"S", EStatementOp::sell},
    {"银行转证券", EStatementOp::deposit},   {"银证转入", EStatementOp::deposit},
    {"转入", EStatementOp::deposit},         {"证券转银行", EStatementOp::withdrawal},
    {"银证转出", EStatementOp::withdrawal},  {"转出", EStatementOp::withdrawal},
    {"红利入账", EStatementOp::dividend},    {"股息入账", EStatementOp::dividend},
    {"股息红利税补缴", EStatementOp::dividendTax}, {"红利税补缴", EStatementOp::dividendTax},
    {"股息红利差异扣税", EStatementOp::dividendTax}, {"红股入账", EStatementOp::bonusShares},
    {"送股入账", EStatementOp::bonusShares}, {"利息归本", EStatementOp::interest},
    {"结息", EStatementOp::interest},
};

const std::pair<const char*, EStatementOp> kOpNames[] = {
    {"deposit", EStatementOp::deposit},       {"withdrawal", EStatementOp::withdrawal},
    {"buy", EStatementOp::buy},               {"sell", EStatementOp::sell},
    {"dividend", EStatementOp::dividend},     {"dividend_tax", EStatementOp::dividendTax},
    {"bonus_shares", EStatementOp::bonusShares}, {"interest", EStatementOp::interest},
};

// A cell as exports write it: blanks, a spreadsheet's ="600000" and
// thousands separators taken off.
std::string Clean(std::string text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.back()))
        text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && blank(text[start]))
        ++start;
    text.erase(0, start);
    if (text.size() >= 3 && text[0] == '=' && text[1] == '"' && text.back() == '"')
        text = text.substr(2, text.size() - 3);
    return text;
}

bool Number(const std::string& text, double& out)
{
    std::string digits;
    for (char c : text)
        if (c != ',')
            digits += c;
    if (!digits.empty() && digits[0] == '+')
        digits.erase(0, 1);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    return !digits.empty() && ec == std::errc() && end == digits.data() + digits.size() &&
           std::isfinite(out);
}

std::optional<EStatementOp> OpOf(const std::string& text, const SStatementMapping* mapping)
{
    if (mapping) {
        auto it = mapping->operations.find(text);
        if (it != mapping->operations.end())
            for (auto [name, op] : kOpNames)
                if (it->second == name)
                    return op;
    }
    for (const SOpAlias& a : kOpAliases)
        if (text == a.text)
            return a.op;
    return std::nullopt;
}

bool HoldsStock(EStatementOp op)
{
    return op == EStatementOp::buy || op == EStatementOp::sell || op == EStatementOp::bonusShares;
}

} // namespace

const char* OpName(EStatementOp op)
{
    switch (op) {
    case EStatementOp::deposit:
        return "银行转证券";
    case EStatementOp::withdrawal:
        return "证券转银行";
    case EStatementOp::buy:
        return "买入";
    case EStatementOp::sell:
        return "卖出";
    case EStatementOp::dividend:
        return "红利入账";
    case EStatementOp::dividendTax:
        return "股息红利税补缴";
    case EStatementOp::bonusShares:
        return "红股入账";
    case EStatementOp::interest:
        return "利息归本";
    }
    return "";
}

std::string FullCodeOf(const std::string& code, const std::string& market)
{
    if (code.size() != 6)
        return {};
    for (char c : code)
        if (c < '0' || c > '9')
            return {};
    std::string prefix;
    if (market.find("上海") != std::string::npos || market.find("沪") != std::string::npos ||
        market == "SH" || market == "sh")
        prefix = "SHHQ";
    else if (market.find("深圳") != std::string::npos || market.find("深") != std::string::npos ||
             market == "SZ" || market == "sz")
        prefix = "SZHQ";
    else if (market.find("北京") != std::string::npos || market.find("北") != std::string::npos ||
             market == "BJ" || market == "bj")
        prefix = "BJHQ";
    else if (code[0] == '6' || code[0] == '5')
        prefix = "SHHQ";
    else if (code[0] == '0' || code[0] == '1' || code[0] == '3')
        prefix = "SZHQ";
    else if (code[0] == '4' || code[0] == '8' || code.rfind("920", 0) == 0)
        prefix = "BJHQ";
    else
        return {};
    return prefix + code;
}

std::optional<SStatementMapping> ReadMapping(const std::filesystem::path& file, std::string& error)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ": 无法打开映射文件";
        return std::nullopt;
    }
    nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        error = file.string() + ": 映射文件不是有效的 JSON 对象";
        return std::nullopt;
    }
    SStatementMapping mapping;
    for (auto [key, into] : {std::pair{"columns", &mapping.columns},
                             std::pair{"operations", &mapping.operations}}) {
        if (!json.contains(key))
            continue;
        if (!json[key].is_object()) {
            error = file.string() + ": \"" + key + "\" 必须是对象";
            return std::nullopt;
        }
        for (auto& [text, value] : json[key].items()) {
            if (!value.is_string()) {
                error = file.string() + ": \"" + key + "\" 里 \"" + text + "\" 的值必须是文字";
                return std::nullopt;
            }
            (*into)[text] = value.get<std::string>();
        }
    }
    for (const auto& [header, field] : mapping.columns) {
        bool known = false;
        for (const SFieldAliases& f : kFieldAliases)
            known = known || field == f.field;
        if (!known) {
            error = file.string() + ": 列 \"" + header + "\" 映射到未知的字段 \"" + field + "\"";
            return std::nullopt;
        }
    }
    for (const auto& [text, op] : mapping.operations) {
        bool known = false;
        for (auto [name, value] : kOpNames)
            known = known || op == name;
        if (!known) {
            error = file.string() + ": 业务 \"" + text + "\" 映射到未知的操作 \"" + op + "\"";
            return std::nullopt;
        }
    }
    return mapping;
}

std::optional<SStatement> ReadStatement(const std::filesystem::path& file,
                                        const SStatementMapping* mapping, std::string& error)
{
    CCsvReader reader;
    if (!reader.Open(file, error))
        return std::nullopt;
    // Field -> column: the mapping file's headers first, then the aliases.
    std::map<std::string, int> column;
    if (mapping)
        for (const auto& [header, field] : mapping->columns)
            if (int c = reader.Column(header); c >= 0 && !column.count(field))
                column[field] = c;
    for (const SFieldAliases& f : kFieldAliases)
        if (!column.count(f.field))
            if (int c = reader.Column(f.headers); c >= 0)
                column[f.field] = c;
    for (const char* needed : {"date", "operation"})
        if (!column.count(needed)) {
            error = file.string() + ":1: 找不到“" +
                    std::string(needed == std::string("date") ? "成交日期" : "操作") +
                    "”列（其他表头请用映射文件指明）";
            return std::nullopt;
        }

    SStatement out;
    out.file = file.string();
    std::vector<std::string> fields;
    auto cell = [&](const char* field) -> std::string {
        auto it = column.find(field);
        if (it == column.end() || std::size_t(it->second) >= fields.size())
            return {};
        return Clean(fields[std::size_t(it->second)]);
    };
    auto fail = [&](const std::string& reason) {
        error = reader.At(reason);
        return std::nullopt;
    };
    while (reader.Next(fields, error)) {
        SStatementRow row;
        row.line = reader.Line();
        const std::string dateText = cell("date");
        if (!common::ParseDate(dateText, row.date))
            return fail("成交日期“" + dateText + "”不是日期（yyyymmdd 或 yyyy-mm-dd）");
        const std::string opText = cell("operation");
        // Orders that did not go move nothing.
        if (opText == "未成交" || opText == "废单" || opText == "撤单")
            continue;
        auto op = OpOf(opText, mapping);
        if (!op)
            return fail("未知的业务“" + opText + "”（可在映射文件的 operations 里指明）");
        row.op = *op;
        row.time = cell("time");
        row.name = cell("name");
        row.contract = cell("contract");
        row.remark = cell("remark");
        const std::pair<const char*, double*> numbers[] = {
            {"price", &row.price},           {"amount", &row.amount},
            {"commission", &row.commission}, {"stamp_duty", &row.stampDuty},
            {"transfer_fee", &row.transferFee}, {"other_fees", &row.otherFees},
            {"net", &row.net}};
        for (auto [field, into] : numbers) {
            const std::string text = cell(field);
            if (!text.empty() && !Number(text, *into))
                return fail(std::string(field) + "“" + text + "”不是数字");
        }
        row.netGiven = !cell("net").empty();
        if (const std::string b = cell("balance"); !b.empty()) {
            double v = 0;
            if (!Number(b, v))
                return fail("资金余额“" + b + "”不是数字");
            row.balance = v;
        }
        // Some exports sign the fees and quantities of sales; the operation
        // says which way they go.
        for (double* v : {&row.amount, &row.commission, &row.stampDuty, &row.transferFee,
                          &row.otherFees})
            *v = std::fabs(*v);
        if (const std::string s = cell("shares"); !s.empty()) {
            double v = 0;
            if (!Number(s, v) || v != std::floor(v) || std::fabs(v) > 1e15)
                return fail("成交数量“" + s + "”不是整数");
            row.shares = int64_t(std::fabs(v));
        }
        if (HoldsStock(row.op) || row.op == EStatementOp::dividend ||
            row.op == EStatementOp::dividendTax) {
            const std::string code = cell("code");
            row.code = FullCodeOf(code, cell("market"));
            if (row.code.empty())
                return fail(std::string(OpName(row.op)) + "需要六位证券代码，这一行是“" + code + "”");
        }
        if (HoldsStock(row.op) && row.shares <= 0)
            return fail(std::string(OpName(row.op)) + "的成交数量必须大于 0");
        if ((row.op == EStatementOp::buy || row.op == EStatementOp::sell) && !(row.price > 0))
            return fail(std::string(OpName(row.op)) + "的成交价格必须大于 0");
        if (row.amount == 0 && (row.op == EStatementOp::buy || row.op == EStatementOp::sell))
            row.amount = double(row.shares) * row.price;
        if (!row.netGiven) {
            const double fees = row.commission + row.stampDuty + row.transferFee + row.otherFees;
            switch (row.op) {
            case EStatementOp::buy:
                row.net = -(row.amount + fees);
                break;
            case EStatementOp::sell:
                row.net = row.amount - fees;
                break;
            case EStatementOp::withdrawal:
            case EStatementOp::dividendTax:
                row.net = -row.amount;
                break;
            case EStatementOp::bonusShares:
                row.net = 0;
                break;
            default:
                row.net = row.amount;
            }
        }
        const bool inflow = row.op == EStatementOp::deposit || row.op == EStatementOp::dividend ||
                            row.op == EStatementOp::interest || row.op == EStatementOp::sell;
        const bool outflow = row.op == EStatementOp::withdrawal || row.op == EStatementOp::buy ||
                             row.op == EStatementOp::dividendTax;
        if ((inflow && row.net < 0) || (outflow && row.net > 0))
            return fail(std::string(OpName(row.op)) + "的发生金额方向不对（" +
                        (inflow ? "应为正数" : "应为负数") + "）");
        out.rows.push_back(std::move(row));
    }
    if (!error.empty())
        return std::nullopt;
    for (std::size_t i = 1; i < out.rows.size(); ++i)
        if (out.rows[i].date < out.rows[i - 1].date) {
            error = file.string() + ":" + std::to_string(out.rows[i].line) +
                    ": 日期早于上一行：交割单须按时间先后排列";
            return std::nullopt;
        }
    return out;
}

} // namespace terminal::replay
