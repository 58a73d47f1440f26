// SChartSeries: the day bars of one goods as the chart draws them, and the
// pure computations over them (date slicing, moving averages, rebasing an
// overlay onto the chart's dates).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace terminal {

struct SChartSeries {
    std::string fullCode; // UTF-8, e.g. "SHHQ600000"
    std::string name;     // UTF-8
    std::vector<int32_t> dates; // ascending yyyymmdd
    std::vector<float> open, high, low, close, volume;
    // Bars before this one were fetched only so that the moving averages are
    // defined from the first bar asked for; the chart starts here.
    std::size_t firstShown = 0;

    std::size_t size() const { return dates.size(); }
    bool empty() const { return dates.empty(); }
    void Append(int32_t date, float o, float h, float l, float c, float v);
};

// Inclusive date bounds; 0 leaves that side open.
struct SDateRange {
    int32_t from = 0;
    int32_t to = 0;
    bool Contains(int32_t date) const;
};

// The bars of series whose dates lie in range.
SChartSeries SliceByDates(const SChartSeries& series, SDateRange range);

// The bars in range plus up to history bars before it, with firstShown at the
// first bar in range; an empty series when no bar lies in range.
SChartSeries SliceWithHistory(const SChartSeries& series, SDateRange range, std::size_t history);

// Simple moving average of the closes over period bars; NaN where fewer than
// period bars are available.
std::vector<double> MovingAverage(const std::vector<float>& closes, int period);

// The overlay's closes carried onto the base's dates (the last overlay bar
// on or before each date) and scaled so that the overlay meets the base's
// close at the first bar from start on where both have a value. NaN before
// the overlay's first bar, and everywhere when the overlay has no usable
// starting value.
std::vector<double> RebaseOverlay(const SChartSeries& base, const SChartSeries& overlay,
                                  std::size_t start = 0);

} // namespace terminal
