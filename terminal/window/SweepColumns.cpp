// The sweep results' columns as the result view shows them.
#include "terminal/window/SweepColumns.h"

namespace terminal {

namespace {

constexpr SSweepColumn kColumns[] = {
    {"run_id", "运行编号", -1, 1.0},
    {"status", "状态", -1, 1.0},
    {"message", "说明", -1, 1.0},
    {"return", "总收益率 %", 2, 100.0},
    {"annual_return", "年化收益率 %", 2, 100.0},
    {"volatility", "年化波动率 %", 2, 100.0},
    {"sharpe", "夏普比率", 3, 1.0},
    {"max_drawdown", "最大回撤 %", 2, 100.0},
    {"calmar", "卡玛比率", 3, 1.0},
    {"excess_return", "超额收益 %", 2, 100.0},
    {"fees", "手续费 (元)", 2, 1.0},
    {"turnover", "换手率", 3, 1.0},
};

} // namespace

std::span<const SSweepColumn> SweepColumns()
{
    return kColumns;
}

const SSweepColumn* SweepColumnOf(std::string_view name)
{
    for (const SSweepColumn& c : kColumns)
        if (name == c.name)
            return &c;
    return nullptr;
}

} // namespace terminal
