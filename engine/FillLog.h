// The fill log of a run in the A-share mode: every order with its fees and
// the cash after it, and every order the rules refused with the reason. It
// is written in the layout of a broker's trade statement, so that the
// statement replay reads a run's fill log as it reads an account's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class EFillKind : uint8_t {
    buy,
    sell,
    dividend,    // cash dividend credited, after tax
    bonusShares, // 送转 shares credited
    refused,     // an order that did not go
    moneyIn,     // money entering the free cash: a new position's budget, a transfer from fixed income
    moneyOut,    // money leaving it for the fixed income
};

struct SFill {
    int32_t date = 0;
    std::string code;     // full code ("SHHQ600000")
    std::string name;     // UTF-8
    EFillKind kind = EFillKind::buy;
    int64_t shares = 0;
    double price = 0;
    double commission = 0, stampDuty = 0, transferFee = 0;
    double net = 0;       // money into the account (+) or out (-)
    double cashAfter = 0;
    std::string note;     // UTF-8: the refusal's reason ("涨停不买"), or why the row is there
};

// The kind in words, as the JSON report and Python name it: "buy", "sell",
// "dividend", "bonusShares", "refused", "moneyIn", "moneyOut".
const char* FillKindName(EFillKind kind);

// The statement's header line and one line per fill, UTF-8. Refused orders
// carry the operation "未成交", which the statement replay passes over.
std::string FillLogText(const std::vector<SFill>& fills);

// The fill log's text read back (UTF-8, FillLogText's layout): false with
// error ("line N: ...") when a line is not one of its rows. Codes come back
// short, as the log writes them.
bool ParseFillLogText(std::string_view text, std::vector<SFill>& out, std::string& error);

// The file name of the fill log beside a run's reports.
inline constexpr const char* kFillLogFileName = "900001成交记录.csv";

// The operation text of a refused order.
inline constexpr const char* kNotFilled = "未成交";

} // namespace engine
