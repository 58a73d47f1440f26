// CChartModel: what one chart shows: the goods' bars with their moving
// averages, an optional overlay rebased to the goods' start, the visible
// window of bars and the cross-hair position.
#pragma once

#include "terminal/window/ChartSeries.h"

#include <array>
#include <optional>
#include <vector>

namespace terminal {

class CChartModel {
public:
    static constexpr std::array<int, 4> kMaPeriods = {5, 10, 20, 60};

    // Shows the bars from the series' firstShown on; the bars before it
    // only feed the moving averages.
    void SetSeries(SChartSeries series);
    // Removes the overlay when given nullopt.
    void SetOverlay(std::optional<SChartSeries> overlay);

    const SChartSeries& Series() const { return m_series; }
    const std::optional<SChartSeries>& Overlay() const { return m_overlay; }
    bool Empty() const { return m_series.empty(); }
    int BarCount() const { return static_cast<int>(m_series.size()); }

    // Moving average k (of kMaPeriods) at bar i; NaN where undefined.
    double Ma(std::size_t k, int i) const { return m_ma[k][static_cast<std::size_t>(i)]; }
    // The overlay at bar i, rebased to the close of the first bar shown
    // (so that both lines start together however the view is zoomed);
    // NaN where undefined or without overlay.
    double OverlayAt(int i) const;
    // Every bar shown has open = high = low = close (the custom index):
    // the chart draws its closes as a line, not as candles.
    bool IsLine() const { return m_isLine; }
    // Whether any bar has a volume; goods without (the custom index) show
    // their drawdown instead.
    bool HasVolume() const { return m_hasVolume; }
    // The fall of the close at bar i from its highest close since the first
    // bar shown, in % (0 or negative); NaN before that bar.
    double DrawdownPct(int i) const;

    // Visible bars [First(), First() + Visible()). Zero visible means all.
    int First() const { return m_first; }
    int Visible() const { return m_visible; }
    // Shows count bars ending at the last bar (all when count <= 0 or more
    // than there are).
    void ShowLast(int count);
    // Every bar from the series' firstShown on.
    void ShowAll();
    // Narrows (factor < 1) or widens the window around its right end.
    void Zoom(double factor);

    // Bar under the cross-hair, -1 when hidden.
    int Cross() const { return m_cross; }
    void SetCross(int bar);
    // Moves the cross-hair by delta bars, showing it at the last bar first.
    void MoveCross(int delta);

private:
    void Recompute();

    SChartSeries m_series;
    std::optional<SChartSeries> m_overlay;
    std::array<std::vector<double>, kMaPeriods.size()> m_ma;
    std::vector<double> m_overlayRebased;
    std::vector<double> m_drawdown;
    bool m_hasVolume = false;
    bool m_isLine = false;
    int m_first = 0;
    int m_visible = 0;
    int m_cross = -1;
};

} // namespace terminal
