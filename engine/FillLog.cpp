// Writing the fill log in a trade statement's layout.
#include "engine/FillLog.h"

#include "common/Text.h"

#include <cstdio>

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

} // namespace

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

} // namespace engine
