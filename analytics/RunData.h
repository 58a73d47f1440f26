// The inputs of a run's analytics as plain in-memory data: the index series,
// the funds and holdings report rows, a few settings figures and a benchmark
// series. Nothing here names a file: a caller that has a finished run in
// memory (a sweep, the Python package) fills these directly; RunReader.h
// turns the files of a run into them.
#pragma once

#include "engine/FillLog.h"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace analytics {

// Trading days per year used to annualise.
inline constexpr double kTradingDaysPerYear = 252.0;
// The custom index stands at this value before the first day of a run.
inline constexpr double kIndexBase = 1000.0;
// A figure that cannot be given (too few days, a zero divisor, no data).
inline constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// One simulated day of the custom index (a record of the index series).
struct SIndexDay {
    int32_t date = 0;         // yyyymmdd
    double value = 0;         // index value at the day's close
    double equity = 0;        // equity total of the day, yuan (stocks, budgets of empty positions, free cash)
    double fixedIncome = 0;   // fixed-income part of the day, yuan
};

// One row of the funds report ("日期,权益,市值,机动资金,固收,总资金").
struct SFundsRow {
    int32_t date = 0;
    double equity = 0;        // 权益
    double marketValue = 0;   // 市值: equity less free cash
    double cash = 0;          // 机动资金
    double fixedIncome = 0;   // 固收
    double total = 0;         // 总资金
};

// One row of the holdings report: a position held at the close of a day. The
// run lists its holdings every day it holds any, so a day without rows held
// no stock.
struct SHoldingRow {
    int32_t date = 0;
    std::string code;         // short code, e.g. "600000"
    std::string name;         // UTF-8
    int64_t shares = 0;
    double marketValue = 0;   // shares × close, yuan
};

// The figures of the run's settings the analytics use, and the settings as
// text for a report's title.
struct SRunFacts {
    double totalCapital = 0;       // starting capital, yuan
    double fixedIncomeRate = 0;    // annual, fraction (0.03 = 3 %)
    double feeFraction = 0;        // equity fee per traded yuan (equityFeeBp / 10000)
    double feesPaid = kNoValue;    // equity fees of the run, yuan; NaN when the run did not say
    std::string title;             // UTF-8, e.g. the settings file's name
    std::vector<std::pair<std::string, std::string>> settings; // label, value (UTF-8), in display order
    std::vector<engine::SFill> fills; // the A-share mode's fill log; empty without the mode
};

// A finished run.
struct SRunData {
    std::vector<SIndexDay> days;         // in date order
    std::vector<SFundsRow> funds;        // empty when no funds report was written
    std::vector<SHoldingRow> holdings;   // date order
    bool holdingsListed = false;         // holdings were recorded (there may still be no row)
    SRunFacts facts;
};

// One close of the benchmark.
struct SPricePoint {
    int32_t date = 0;
    double close = 0;
};

// The series a run is compared with: any goods' closes in date order.
struct SBenchmarkSeries {
    std::string code;                    // full code, e.g. "SHHQ000001"
    std::string name;                    // UTF-8, e.g. "上证指数"
    std::vector<SPricePoint> points;     // empty: no benchmark
};

} // namespace analytics
