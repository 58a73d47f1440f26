// Pure computations over chart series.
#include "terminal/window/ChartSeries.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace terminal {

namespace {
// Plain functions that cut, average and rescale bars held as parallel vectors, which Append keeps
// equally long. The slices build new series and leave the source alone. MovingAverage and
// RebaseOverlay return one value for each input bar, with NaN where none is defined, so their
// results can be indexed like the bars. Slicing with history and rebasing rely on dates in
// ascending order.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

void SChartSeries::Append(int32_t date, float o, float h, float l, float c, float v)
{
    dates.push_back(date);
    open.push_back(o);
    high.push_back(h);
    low.push_back(l);
    close.push_back(c);
    volume.push_back(v);
}

bool SDateRange::Contains(int32_t date) const
{
    // Dates compare as unsigned numbers, as everywhere in the host.
    const auto d = static_cast<uint32_t>(date);
    // A bound of 0 is open; the others are inclusive.
    if (from != 0 && d < static_cast<uint32_t>(from))
        return false;
    if (to != 0 && d > static_cast<uint32_t>(to))
        return false;
    return true;
}

SChartSeries SliceByDates(const SChartSeries& series, SDateRange range)
{
    SChartSeries out;
    out.fullCode = series.fullCode;
    out.name = series.name;
    for (std::size_t i = 0; i < series.size(); ++i) {
        if (range.Contains(series.dates[i]))
            out.Append(series.dates[i], series.open[i], series.high[i], series.low[i],
                       series.close[i], series.volume[i]);
    }
    return out;
}

// Finds the first and last bar in range, then reaches back by up to history bars. If the range
// starts at bar 100, a history of 59 copies from bar 41 with firstShown 59; if it starts at bar
// 30, all 30 earlier bars are taken.
SChartSeries SliceWithHistory(const SChartSeries& series, SDateRange range, std::size_t history)
{
    SChartSeries out;
    out.fullCode = series.fullCode;
    out.name = series.name;
    std::size_t first = series.size();
    std::size_t last = 0; // one past the last bar in range
    for (std::size_t i = 0; i < series.size(); ++i) {
        if (range.Contains(series.dates[i])) {
            first = std::min(first, i);
            last = i + 1;
        }
    }
    // Nothing lies in range: the result has code and name but no bars.
    if (first >= last)
        return out;
    const std::size_t begin = first > history ? first - history : 0;
    for (std::size_t i = begin; i < last; ++i)
        out.Append(series.dates[i], series.open[i], series.high[i], series.low[i],
                   series.close[i], series.volume[i]);
    out.firstShown = first - begin;
    return out;
}

std::vector<double> MovingAverage(const std::vector<float>& closes, int period)
{
    std::vector<double> out(closes.size(), kNaN);
    if (period <= 0)
        return out;
    double sum = 0.0;
    for (std::size_t i = 0; i < closes.size(); ++i) {
        sum += closes[i];
        // The sum slides: the close that drops out of the period is subtracted. For closes 1 to 6
        // and period 5, bar 4 gives 15 / 5 = 3 and bar 5 gives (21 - 1) / 5 = 4.
        if (i >= static_cast<std::size_t>(period))
            sum -= closes[i - static_cast<std::size_t>(period)];
        if (i + 1 >= static_cast<std::size_t>(period))
            out[i] = sum / period;
    }
    return out;
}

std::vector<double> RebaseOverlay(const SChartSeries& base, const SChartSeries& overlay,
                                  std::size_t start)
{
    std::vector<double> out(base.size(), kNaN);
    if (base.empty() || overlay.empty())
        return out;

    // The overlay value carried onto each base date.
    std::vector<double> carried(base.size(), kNaN);
    std::size_t j = 0;
    bool have = false;
    double last = kNaN;
    for (std::size_t i = 0; i < base.size(); ++i) {
        const auto d = static_cast<uint32_t>(base.dates[i]);
        // Both series are walked once, side by side. A base date missing from the overlay keeps
        // the latest earlier overlay close; dates before the overlay's first bar stay NaN.
        while (j < overlay.size() && static_cast<uint32_t>(overlay.dates[j]) <= d) {
            last = overlay.close[j];
            have = true;
            ++j;
        }
        if (have)
            carried[i] = last;
    }

    // Scale at the first base date from start on where both have a value;
    // the bars before it are scaled alike.
    for (std::size_t i = start; i < base.size(); ++i) {
        if (std::isnan(carried[i]))
            continue;
        // A zero cannot be scaled to the base close, so the whole result stays NaN.
        if (carried[i] == 0.0)
            return out;
        // With a base close of 50 and an overlay value of 200 the factor is 0.25, so both lines
        // meet at this bar and a later 220 is drawn at 55.
        const double factor = base.close[i] / carried[i];
        for (std::size_t k = 0; k < base.size(); ++k)
            out[k] = std::isnan(carried[k]) ? kNaN : carried[k] * factor;
        return out;
    }
    return out;
}

} // namespace terminal
