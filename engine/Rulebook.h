// The dated A-share rules of the A-share mode: price limits by board, status
// and date, lot sizes, stamp duty by side, the transfer fee, the dividend tax
// by holding period, and the fees of one order to the fen. The rules are
// data (engine/AshareRulebook.csv, built into the program), one row per rule
// and period with its public source; this unit only looks them up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class EBoard : uint8_t { shMain, szMain, chinext, star, bse, unknown };
enum class ESide : uint8_t { buy, sell };
// What a stock is on a day, for the price limits.
enum class EListingStatus : uint8_t {
    normal,
    st,       // under special treatment (the name starts with ST or *ST)
    ipoFirst, // its first trading day
    ipoEarly, // its 2nd to 5th trading day
};

// The board from a full goods code ("SHHQ600000", "SZHQ300750", "BJHQ830799")
// or a short one with an exchange ("SH", "SZ", "BJ") given apart: Shanghai
// 600/601/603/605 main board and 688/689 STAR; Shenzhen 000-003 main board
// and 300/301 ChiNext; Beijing 4xxxxx, 8xxxxx and 920xxx. Anything else:
// unknown (no rule applies, the caller keeps its own).
EBoard BoardOfCode(std::string_view fullCode);
// The board's name in the table: sh_main, sz_main, chinext, star, bse.
const char* BoardName(EBoard board);

// A price limit on one side: a fraction of the previous close, or none.
struct SPriceLimit {
    bool limited = false;
    double fraction = 0;
};

// The order sizes a board accepts: at least minimum shares, then steps of
// step; a sale of the whole holding may be any size.
struct SLotRule {
    int32_t minimum = 100;
    int32_t step = 100;
};

// The fees of one order, each rounded to the fen (half up).
struct SOrderFees {
    double commission = 0;
    double stampDuty = 0;
    double transferFee = 0;
    double Total() const { return commission + stampDuty + transferFee; }
};

// The broker's commission: a rate of the turnover with a minimum per order.
struct SCommission {
    double rate = 0.00025;  // 万分之二点五
    double minimum = 5.0;   // yuan per order
};

// One row of the table.
struct SRuleRow {
    std::string rule;   // limit_up, limit_down, lot_min, lot_step, stamp_duty_buy, ...
    int32_t from = 0;   // yyyymmdd, included
    int32_t to = 0;     // yyyymmdd, included; 0: still in force
    std::string board;  // a board's name or *
    std::string status; // normal, st, ipo1, ipo2_5, le1m, 1m1y, gt1y or *
    std::string value;  // as written
    std::string source;
    int line = 0;       // in the table's text
};

class Rulebook {
public:
    // The table built into the program.
    static const Rulebook& Builtin();
    // A table from its CSV text; nullopt with error ("line N: ...") when a
    // row is malformed or two rows of one rule, board and status overlap.
    static std::optional<Rulebook> Parse(std::string_view csv, std::string& error);

    const std::vector<SRuleRow>& Rows() const { return m_rows; }

    SPriceLimit LimitUp(int32_t date, EBoard board, EListingStatus status) const;
    SPriceLimit LimitDown(int32_t date, EBoard board, EListingStatus status) const;
    SLotRule Lots(int32_t date, EBoard board) const;
    double StampDutyRate(int32_t date, ESide side) const;
    // The transfer fee of an order of shares at price on date.
    double TransferFee(int32_t date, EBoard board, int32_t shares, double price) const;
    // The tax rate on a cash dividend paid on payDate for shares held since
    // boughtDate (calendar days between them decide the period: one month
    // or less, up to a year, longer).
    double DividendTaxRate(int32_t payDate, int32_t boughtDate) const;

    // The fees of one order, each to the fen.
    SOrderFees FeesOf(int32_t date, EBoard board, ESide side, int32_t shares, double price,
                      const SCommission& commission) const;

private:
    // The row of rule in force on date for board and status: a row for the
    // board wins over one for every board, a row for the status over one for
    // every status. Null when none is.
    const SRuleRow* Find(std::string_view rule, int32_t date, EBoard board,
                         std::string_view status) const;
    SPriceLimit Limit(std::string_view rule, int32_t date, EBoard board,
                      EListingStatus status) const;

    std::vector<SRuleRow> m_rows;
};

// Money to the fen, half up (brokers' rounding of each fee).
double RoundToFen(double yuan);

} // namespace engine
