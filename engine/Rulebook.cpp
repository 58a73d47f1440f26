// Looking up the dated A-share rules and the fees of an order.
#include "engine/Rulebook.h"

#include "common/CivilDate.h"

#include <charconv>
#include <cmath>
#include <string>

// The text of engine/AshareRulebook.csv, generated into the build.
extern const char* const kAshareRulebookCsv;

namespace engine {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool ParseDateField(std::string_view text, int32_t& out)
{
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && common::IsValidDate(out);
}

bool ParseNumber(std::string_view text, double& out)
{
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

// The value's number, the part before a unit such as "/face".
double NumberOf(const SRuleRow& row)
{
    double v = 0;
    std::string_view text = row.value;
    ParseNumber(text.substr(0, text.find('/')), v);
    return v;
}

const char* StatusName(EListingStatus status)
{
    switch (status) {
    case EListingStatus::st:
        return "st";
    case EListingStatus::ipoFirst:
        return "ipo1";
    case EListingStatus::ipoEarly:
        return "ipo2_5";
    case EListingStatus::normal:
        break;
    }
    return "normal";
}

bool KnownBoard(std::string_view b)
{
    return b == "*" || b == "sh_main" || b == "sz_main" || b == "chinext" || b == "star" ||
           b == "bse";
}

bool KnownStatus(std::string_view s)
{
    return s == "*" || s == "normal" || s == "st" || s == "ipo1" || s == "ipo2_5" || s == "le1m" ||
           s == "1m1y" || s == "gt1y";
}

bool KnownRule(std::string_view r)
{
    return r == "limit_up" || r == "limit_down" || r == "lot_min" || r == "lot_step" ||
           r == "stamp_duty_buy" || r == "stamp_duty_sell" || r == "transfer_fee" ||
           r == "dividend_tax";
}

bool ValidValue(const SRuleRow& row)
{
    std::string_view v = row.value;
    if (v == "none")
        return row.rule == "limit_up" || row.rule == "limit_down";
    std::string_view unit;
    if (auto slash = v.find('/'); slash != std::string_view::npos) {
        unit = v.substr(slash + 1);
        v = v.substr(0, slash);
        if (row.rule != "transfer_fee" || unit != "face")
            return false;
    }
    double n = 0;
    if (!ParseNumber(v, n) || n < 0)
        return false;
    if (row.rule == "lot_min" || row.rule == "lot_step")
        return n >= 1 && n == std::floor(n) && n <= 1e6;
    return n < 1;
}

} // namespace

EBoard BoardOfCode(std::string_view code)
{
    if (code.size() < 8)
        return EBoard::unknown;
    std::string_view market = code.substr(0, 2);
    std::string_view digits = code.substr(code.size() - 6);
    for (char c : digits)
        if (c < '0' || c > '9')
            return EBoard::unknown;
    if (market == "SH" || market == "sh") {
        if (StartsWith(digits, "688") || StartsWith(digits, "689"))
            return EBoard::star;
        if (StartsWith(digits, "600") || StartsWith(digits, "601") || StartsWith(digits, "603") ||
            StartsWith(digits, "605"))
            return EBoard::shMain;
    } else if (market == "SZ" || market == "sz") {
        if (StartsWith(digits, "300") || StartsWith(digits, "301"))
            return EBoard::chinext;
        if (StartsWith(digits, "000") || StartsWith(digits, "001") || StartsWith(digits, "002") ||
            StartsWith(digits, "003"))
            return EBoard::szMain;
    } else if (market == "BJ" || market == "bj") {
        if (digits[0] == '4' || digits[0] == '8' || StartsWith(digits, "920"))
            return EBoard::bse;
    }
    return EBoard::unknown;
}

const char* BoardName(EBoard board)
{
    switch (board) {
    case EBoard::shMain:
        return "sh_main";
    case EBoard::szMain:
        return "sz_main";
    case EBoard::chinext:
        return "chinext";
    case EBoard::star:
        return "star";
    case EBoard::bse:
        return "bse";
    case EBoard::unknown:
        break;
    }
    return "";
}

double RoundToFen(double yuan)
{
    // The tiny lift keeps a product such as 12.345 (stored as 12.34499...)
    // rounding up as it does on paper.
    return std::floor(yuan * 100 + 0.5 + 1e-7) / 100;
}

const Rulebook& Rulebook::Builtin()
{
    static const Rulebook book = [] {
        std::string error;
        auto parsed = Parse(kAshareRulebookCsv, error);
        // The table is part of the program and checked by its tests.
        return parsed ? std::move(*parsed) : Rulebook{};
    }();
    return book;
}

std::optional<Rulebook> Rulebook::Parse(std::string_view csv, std::string& error)
{
    Rulebook book;
    int line = 0;
    bool header = false;
    while (!csv.empty()) {
        std::size_t end = csv.find('\n');
        std::string_view text = Trim(csv.substr(0, end));
        csv = end == std::string_view::npos ? std::string_view{} : csv.substr(end + 1);
        ++line;
        if (text.empty() || text.front() == '#')
            continue;
        if (!header) {
            if (!StartsWith(text, "rule,from,to,board,status,value,source")) {
                error = "line " + std::to_string(line) + ": the header must be "
                        "rule,from,to,board,status,value,source";
                return std::nullopt;
            }
            header = true;
            continue;
        }
        // Six fields, then the source, which may hold commas of its own.
        std::string_view fields[6];
        for (auto& f : fields) {
            std::size_t comma = text.find(',');
            if (comma == std::string_view::npos) {
                error = "line " + std::to_string(line) + ": a row needs 7 fields";
                return std::nullopt;
            }
            f = Trim(text.substr(0, comma));
            text = text.substr(comma + 1);
        }
        SRuleRow row{std::string(fields[0]), 0, 0, std::string(fields[3]), std::string(fields[4]),
                     std::string(fields[5]), std::string(Trim(text)), line};
        auto bad = [&](const std::string& what) {
            error = "line " + std::to_string(line) + ": " + what;
            return std::nullopt;
        };
        if (!KnownRule(row.rule))
            return bad("unknown rule \"" + row.rule + "\"");
        if (!ParseDateField(fields[1], row.from))
            return bad("bad from-date \"" + std::string(fields[1]) + "\"");
        if (!fields[2].empty() && !ParseDateField(fields[2], row.to))
            return bad("bad to-date \"" + std::string(fields[2]) + "\"");
        if (row.to != 0 && row.to < row.from)
            return bad("the period ends before it starts");
        if (!KnownBoard(row.board))
            return bad("unknown board \"" + row.board + "\"");
        if (!KnownStatus(row.status))
            return bad("unknown status \"" + row.status + "\"");
        if (!ValidValue(row))
            return bad("bad value \"" + row.value + "\" for " + row.rule);
        if (row.source.empty())
            return bad("every rule needs its source");
        for (const SRuleRow& other : book.m_rows) {
            if (other.rule != row.rule || other.board != row.board || other.status != row.status)
                continue;
            bool apart = (other.to != 0 && other.to < row.from) || (row.to != 0 && row.to < other.from);
            if (!apart)
                return bad("overlaps line " + std::to_string(other.line));
        }
        book.m_rows.push_back(std::move(row));
    }
    if (!header) {
        error = "line " + std::to_string(line) + ": no header";
        return std::nullopt;
    }
    return book;
}

const SRuleRow* Rulebook::Find(std::string_view rule, int32_t date, EBoard board,
                               std::string_view status) const
{
    const SRuleRow* best = nullptr;
    int bestScore = -1;
    std::string_view boardName = BoardName(board);
    for (const SRuleRow& row : m_rows) {
        if (row.rule != rule || date < row.from || (row.to != 0 && date > row.to))
            continue;
        bool boardMatch = row.board == boardName && !boardName.empty();
        if (!boardMatch && row.board != "*")
            continue;
        bool statusMatch = row.status == status;
        if (!statusMatch && row.status != "*")
            continue;
        int score = (boardMatch ? 2 : 0) + (statusMatch ? 1 : 0);
        if (score > bestScore) {
            best = &row;
            bestScore = score;
        }
    }
    return best;
}

SPriceLimit Rulebook::Limit(std::string_view rule, int32_t date, EBoard board,
                            EListingStatus status) const
{
    const SRuleRow* row = Find(rule, date, board, StatusName(status));
    // A listing's early days without a row of their own, or an ST stock
    // without one, follow the board's normal rule.
    if (!row && status != EListingStatus::normal)
        row = Find(rule, date, board, "normal");
    if (!row)
        return {};
    if (row->value == "none")
        return {false, 0};
    return {true, NumberOf(*row)};
}

SPriceLimit Rulebook::LimitUp(int32_t date, EBoard board, EListingStatus status) const
{
    return Limit("limit_up", date, board, status);
}

SPriceLimit Rulebook::LimitDown(int32_t date, EBoard board, EListingStatus status) const
{
    return Limit("limit_down", date, board, status);
}

SLotRule Rulebook::Lots(int32_t date, EBoard board) const
{
    SLotRule lots;
    if (const SRuleRow* row = Find("lot_min", date, board, "*"))
        lots.minimum = int32_t(NumberOf(*row));
    if (const SRuleRow* row = Find("lot_step", date, board, "*"))
        lots.step = int32_t(NumberOf(*row));
    return lots;
}

double Rulebook::StampDutyRate(int32_t date, ESide side) const
{
    const SRuleRow* row =
        Find(side == ESide::buy ? "stamp_duty_buy" : "stamp_duty_sell", date, EBoard::unknown, "*");
    return row ? NumberOf(*row) : 0;
}

double Rulebook::TransferFee(int32_t date, EBoard board, int32_t shares, double price) const
{
    const SRuleRow* row = Find("transfer_fee", date, board, "*");
    if (!row)
        return 0;
    bool onFace = row->value.ends_with("/face");
    // On face value the base is the number of shares at a par of one yuan.
    double base = onFace ? double(shares) : double(shares) * price;
    return RoundToFen(base * NumberOf(*row));
}

double Rulebook::DividendTaxRate(int32_t payDate, int32_t boughtDate) const
{
    // The holding runs to the day before payDate.
    int32_t last = common::AddDays(payDate, -1);
    const char* period = "gt1y";
    if (last <= common::AddMonths(boughtDate, 1))
        period = "le1m";
    else if (last <= common::AddMonths(boughtDate, 12))
        period = "1m1y";
    const SRuleRow* row = Find("dividend_tax", payDate, EBoard::unknown, period);
    return row ? NumberOf(*row) : 0;
}

SOrderFees Rulebook::FeesOf(int32_t date, EBoard board, ESide side, int32_t shares, double price,
                            const SCommission& commission) const
{
    SOrderFees fees;
    const double turnover = double(shares) * price;
    fees.commission = RoundToFen(std::max(turnover * commission.rate, commission.minimum));
    fees.stampDuty = RoundToFen(turnover * StampDutyRate(date, side));
    fees.transferFee = TransferFee(date, board, shares, price);
    return fees;
}

} // namespace engine
