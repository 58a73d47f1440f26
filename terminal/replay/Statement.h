// A broker's trade statement (交割单 / 历史成交) read from the CSV file a
// broker's client exports: GBK or UTF-8, with or without a byte-order mark,
// with the usual Chinese headers found through an alias table or a mapping
// file for other layouts. Every row becomes a dated operation on cash or on
// a stock; anything the reader cannot place is refused with file:line and
// nothing is returned.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace terminal::replay {

enum class EStatementOp : uint8_t {
    deposit,     // 银行转证券
    withdrawal,  // 证券转银行
    buy,
    sell,
    dividend,    // 红利入账, 股息入账
    dividendTax, // 股息红利税补缴
    bonusShares, // 红股入账
    interest,    // 利息归本
};
const char* OpName(EStatementOp op); // Chinese, for messages

struct SStatementRow {
    int line = 0;           // in the file
    int32_t date = 0;       // yyyymmdd
    std::string time;       // as written, may be empty
    std::string code;       // full code ("SHHQ600000"); empty for cash operations
    std::string name;       // UTF-8
    EStatementOp op = EStatementOp::deposit;
    int64_t shares = 0;     // not negative
    double price = 0;
    double amount = 0;      // 成交金额, not negative
    double commission = 0;
    double stampDuty = 0;
    double transferFee = 0;
    double otherFees = 0;
    double net = 0;         // 发生金额: money into the account (+) or out (-)
    bool netGiven = false;  // the file has the column
    std::optional<double> balance; // 资金余额 after the row
    std::string contract;   // 合同编号
    std::string remark;     // 备注
};

struct SStatement {
    std::string file;
    std::vector<SStatementRow> rows; // file order, which is time order within a day
};

// Another layout: header text -> field ("date", "time", "code", "name",
// "operation", "shares", "price", "amount", "commission", "stamp_duty",
// "transfer_fee", "other_fees", "net", "balance", "contract", "remark",
// "market"), and operation text -> operation ("deposit", "withdrawal",
// "buy", "sell", "dividend", "dividend_tax", "bonus_shares", "interest").
struct SStatementMapping {
    std::map<std::string, std::string> columns;
    std::map<std::string, std::string> operations;
};
// Reads a mapping file (JSON: {"columns": {...}, "operations": {...}}).
std::optional<SStatementMapping> ReadMapping(const std::filesystem::path& file,
                                             std::string& error);

// The statement in file; nullopt with error ("<file>:<line>: reason").
std::optional<SStatement> ReadStatement(const std::filesystem::path& file,
                                        const SStatementMapping* mapping, std::string& error);

// "600000" with the market "上海" (or none) -> "SHHQ600000": Shanghai for
// 6xxxxx and 5xxxxx, Shenzhen for 0xxxxx, 1xxxxx and 3xxxxx, Beijing for
// 4xxxxx, 8xxxxx and 920xxx. Empty when the code is not six digits.
std::string FullCodeOf(const std::string& code, const std::string& market);

} // namespace terminal::replay
