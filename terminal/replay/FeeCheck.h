// The fees of a statement's trades against the dated A-share rulebook and
// the user's commission: every commission, stamp duty and transfer fee that
// differs from what the rules give, to the fen.
#pragma once

#include "engine/Rulebook.h"
#include "terminal/replay/Statement.h"

#include <string>
#include <vector>

namespace terminal::replay {

struct SFeeDifference {
    int line = 0;
    int32_t date = 0;
    std::string code;
    std::string fee;      // "佣金", "印花税" or "过户费"
    double expected = 0;  // by the rules, to the fen
    double charged = 0;   // in the statement
    std::string message;  // "第 12 行 20230905 SZHQ000001 卖出：印花税应为 2.75 元，交割单为 5.50 元"
};

struct SFeeCheckOptions {
    engine::SCommission commission; // the account's rate and minimum
    bool checkCommission = true;    // false: the rate is not known, commissions are not checked
};

std::vector<SFeeDifference> CheckFees(const SStatement& statement, const engine::Rulebook& rules,
                                      const SFeeCheckOptions& options);

} // namespace terminal::replay
