// The command line's key figures.
#include "analytics/SummaryText.h"

#include "analytics/FigureText.h"

namespace analytics {

std::string FormatKeyFigures(const SRunMetrics& m)
{
    // A run without days has no figures to show, so the result is an empty string and not lines of
    // zeros.
    if (m.days == 0)
        return {};
    std::string text;
    auto line = [&text](const char* label, const std::string& figures) {
        std::string padded = label;
        padded += ':';
        // Figures start at column 23, counted from 0: "turnover:" has 9 characters and gets 14
        // spaces. A label too long for that still gets one space.
        padded.resize(std::max<std::size_t>(padded.size() + 1, 23), ' ');
        text += padded + figures + "\n";
    };
    // Without a benchmark code the whole line is left out, so the text then starts with the sharpe
    // ratio.
    if (!m.benchmarkCode.empty())
        line("benchmark", m.benchmarkName + " " + m.benchmarkCode + " " +
                              PercentText(m.benchmarkTotalReturn) + ", excess return " +
                              PercentText(m.excessReturn) + ", beta " + NumberText(m.beta) +
                              ", alpha " + PercentText(m.alpha));
    line("sharpe ratio", NumberText(m.sharpe) + " (sortino " + NumberText(m.sortino) + ", calmar " +
                             NumberText(m.calmar) + ", risk-free rate " +
                             PercentText(m.riskFreeRate) + ")");
    // Three cases: a depth of 0 means there was no fall to recover from, and after a fall a
    // recovery date of 0 means it was not made good.
    std::string recovery = m.maxDrawdown.depth > 0
                               ? (m.maxDrawdown.recoveryDate != 0
                                      ? "recovered " + DateText(m.maxDrawdown.recoveryDate)
                                      : std::string("not recovered"))
                               : std::string("no fall");
    line("drawdown recovery", recovery + ", longest fall " + std::to_string(m.longestDrawdownDays) +
                                  " days");
    line("equity share", PercentText(m.equityShareMean, 1) + " on average (" +
                             PercentText(m.equityShareMin, 1) + " .. " +
                             PercentText(m.equityShareMax, 1) + ")");
    // The fees are marked when they are an estimate, so that they are not read as reported ones.
    line("turnover", NumberText(m.turnoverPerYear) + " a year, fees " +
                         PercentText(m.feesShareOfCapital) + " of the capital" +
                         (m.feesEstimated ? " (estimated)" : ""));
    return text;
}

} // namespace analytics
