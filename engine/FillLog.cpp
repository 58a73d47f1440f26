// Writing the fill log in a trade statement's layout.
#include "engine/FillLog.h"

#include "common/Text.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace engine {

namespace {

const char* Operation(EFillKind kind)
{
    switch (kind) {
    case EFillKind::buy:
        return "证券买入";
    case EFillKind::sell:
        return "证券卖出";
    case EFillKind::dividend:
        return "红利入账";
    case EFillKind::bonusShares:
        return "红股入账";
    case EFillKind::moneyIn:
        return "银证转入";
    case EFillKind::moneyOut:
        return "银证转出";
    case EFillKind::refused:
        break;
    }
    return kNotFilled;
}

// A number as written, with a point whatever the process locale.
double NumberOf(const std::string& text)
{
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

} // namespace

const char* FillKindName(EFillKind kind)
{
    switch (kind) {
    case EFillKind::buy:
        return "buy";
    case EFillKind::sell:
        return "sell";
    case EFillKind::dividend:
        return "dividend";
    case EFillKind::bonusShares:
        return "bonusShares";
    case EFillKind::moneyIn:
        return "moneyIn";
    case EFillKind::moneyOut:
        return "moneyOut";
    case EFillKind::refused:
        break;
    }
    return "refused";
}

std::string FillLogText(const std::vector<SFill>& fills)
{
    std::string text = "成交日期,证券代码,证券名称,操作,成交数量,成交均价,成交金额,佣金,印花税,过户费,"
                       "发生金额,资金余额,备注\n";
    for (const SFill& f : fills) {
        // The six digits: statements name stocks by their short code.
        const std::string shortCode = f.code.size() > 6 ? f.code.substr(f.code.size() - 6) : f.code;
        const double amount = f.kind == EFillKind::buy || f.kind == EFillKind::sell
                                  ? double(f.shares) * f.price
                                  : 0.0;
        text += std::to_string(f.date) + "," + shortCode + "," + f.name + "," + Operation(f.kind) + "," +
                std::to_string(f.shares) + "," + common::FixedText(f.price, 3) + "," +
                common::FixedText(amount, 2) + "," + common::FixedText(f.commission, 2) + "," +
                common::FixedText(f.stampDuty, 2) + "," + common::FixedText(f.transferFee, 2) + "," +
                common::FixedText(f.net, 2) + "," + common::FixedText(f.cashAfter, 2) + "," + f.note +
                "\n";
    }
    return text;
}

bool ParseFillLogText(std::string_view text, std::vector<SFill>& out, std::string& error)
{
    out.clear();
    int line = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string row(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++line;
        if (!row.empty() && row.back() == '\r')
            row.pop_back();
        if (line == 1 || row.empty())
            continue; // the header
        std::vector<std::string> f;
        for (std::size_t from = 0;;) {
            const std::size_t comma = row.find(',', from);
            f.push_back(row.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
            if (comma == std::string::npos)
                break;
            from = comma + 1;
        }
        if (f.size() != 13) {
            error = "line " + std::to_string(line) + ": a fill needs 13 fields";
            return false;
        }
        SFill fill;
        fill.date = std::atoi(f[0].c_str());
        fill.code = f[1];
        fill.name = f[2];
        fill.kind = EFillKind::refused;
        for (EFillKind k : {EFillKind::buy, EFillKind::sell, EFillKind::dividend, EFillKind::bonusShares,
                            EFillKind::moneyIn, EFillKind::moneyOut})
            if (f[3] == Operation(k))
                fill.kind = k;
        if (fill.kind == EFillKind::refused && f[3] != kNotFilled) {
            error = "line " + std::to_string(line) + ": unknown operation \"" + f[3] + "\"";
            return false;
        }
        fill.shares = std::atoll(f[4].c_str());
        fill.price = NumberOf(f[5]);
        fill.commission = NumberOf(f[7]);
        fill.stampDuty = NumberOf(f[8]);
        fill.transferFee = NumberOf(f[9]);
        fill.net = NumberOf(f[10]);
        fill.cashAfter = NumberOf(f[11]);
        fill.note = f[12];
        out.push_back(std::move(fill));
    }
    return true;
}

} // namespace engine
