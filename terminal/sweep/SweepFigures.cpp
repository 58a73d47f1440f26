// The sweep's figures from the analytics' metrics of a run.
#include "terminal/sweep/SweepFigures.h"

#include "analytics/RunMetrics.h"
#include "analytics/RunReader.h"

namespace terminal::sweep {

namespace {

// Describes the nine figures a sweep keeps in one table and fills them from an analytics run.
// ComputeFigures returns them as an SRunFigures; the member pointers here let other code read,
// name and sort a figure without a switch. Row order is the column order, so moving a row moves
// its column.
const SFigureInfo kFigures[] = {
    {"return", &SRunFigures::totalReturn, true, 6},
    {"annual_return", &SRunFigures::annualReturn, true, 6},
    {"volatility", &SRunFigures::volatility, false, 6},
    {"sharpe", &SRunFigures::sharpe, true, 6},
    {"max_drawdown", &SRunFigures::maxDrawdown, false, 6},
    {"calmar", &SRunFigures::calmar, true, 6},
    {"excess_return", &SRunFigures::excessReturn, true, 6},
    {"fees", &SRunFigures::fees, false, 2},
    {"turnover", &SRunFigures::turnover, false, 6},
};

} // namespace

std::span<const SFigureInfo> Figures()
{
    return kFigures;
}

// Compares exact, case-sensitive names; the pointer refers to the static table and stays valid.
const SFigureInfo* FindFigure(const std::string& name)
{
    for (const SFigureInfo& figure : kFigures)
        if (name == figure.name)
            return &figure;
    return nullptr;
}

SRunFigures ComputeFigures(const std::vector<SYieldItem>& series, double feesPaid,
                           const SCalcSettings& settings, const std::string& boardPathUtf8,
                           const analytics::SBenchmarkSeries& benchmark)
{
    analytics::SRunData run;
    // Just the days and facts are filled in, so the metrics have to come from these and the
    // benchmark.
    run.days = analytics::IndexDaysFrom(series);
    run.facts = analytics::FactsFromSettings(settings, boardPathUtf8, feesPaid);
    const analytics::SRunMetrics m = analytics::ComputeMetrics(run, benchmark);
    SRunFigures figures;
    figures.totalReturn = m.totalReturn;
    figures.annualReturn = m.annualReturn;
    figures.volatility = m.annualVolatility;
    figures.sharpe = m.sharpe;
    figures.maxDrawdown = m.maxDrawdown.depth;
    figures.calmar = m.calmar;
    figures.excessReturn = m.excessReturn;
    figures.fees = m.feesPaid;
    figures.turnover = m.turnoverPerYear;
    return figures;
}

} // namespace terminal::sweep
