// Checking a statement's fees against the rulebook.
#include "terminal/replay/FeeCheck.h"

#include "common/Text.h"

#include <cmath>

namespace terminal::replay {

std::vector<SFeeDifference> CheckFees(const SStatement& statement, const engine::Rulebook& rules,
                                      const SFeeCheckOptions& options)
{
    std::vector<SFeeDifference> out;
    for (const SStatementRow& row : statement.rows) {
        if (row.op != EStatementOp::buy && row.op != EStatementOp::sell)
            continue;
        const engine::ESide side = row.op == EStatementOp::buy ? engine::ESide::buy : engine::ESide::sell;
        const engine::EBoard board = engine::BoardOfCode(row.code);
        // The rules are the ones of the stock's own trade; a turnover as the
        // statement gives it, so that a rounded average price does not count.
        const double price = row.shares > 0 ? row.amount / double(row.shares) : row.price;
        const engine::SOrderFees fees =
            rules.FeesOf(row.date, board, side, int32_t(row.shares), price, options.commission);
        const std::pair<const char*, std::pair<double, double>> checks[] = {
            {"佣金", {fees.commission, row.commission}},
            {"印花税", {fees.stampDuty, row.stampDuty}},
            {"过户费", {fees.transferFee, row.transferFee}},
        };
        for (const auto& [name, values] : checks) {
            const auto [expected, charged] = values;
            if (name == std::string("佣金") && !options.checkCommission)
                continue;
            if (std::fabs(expected - engine::RoundToFen(charged)) < 0.005)
                continue;
            SFeeDifference d{row.line, row.date, row.code, name, expected, charged, {}};
            d.message = "第 " + std::to_string(row.line) + " 行 " + std::to_string(row.date) + " " +
                        row.code + " " + OpName(row.op) + "：" + name + "应为 " + common::FixedText(expected, 2) +
                        " 元，交割单为 " + common::FixedText(charged, 2) + " 元";
            out.push_back(std::move(d));
        }
    }
    return out;
}

} // namespace terminal::replay
