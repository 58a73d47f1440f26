// The chart's data and view state.
#include "terminal/window/ChartModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace terminal {

void CChartModel::SetSeries(SChartSeries series)
{
    m_series = std::move(series);
    m_cross = -1;
    Recompute();
    ShowLast(BarCount() - static_cast<int>(m_series.firstShown));
}

void CChartModel::SetOverlay(std::optional<SChartSeries> overlay)
{
    m_overlay = std::move(overlay);
    Recompute();
}

void CChartModel::Recompute()
{
    for (std::size_t k = 0; k < kMaPeriods.size(); ++k)
        m_ma[k] = MovingAverage(m_series.close, kMaPeriods[k]);
    if (m_overlay)
        m_overlayRebased = RebaseOverlay(m_series, *m_overlay, m_series.firstShown);
    else
        m_overlayRebased.clear();

    m_hasVolume = std::any_of(m_series.volume.begin(), m_series.volume.end(),
                              [](float v) { return v > 0; });
    m_isLine = !m_series.empty();
    for (std::size_t i = m_series.firstShown; i < m_series.size() && m_isLine; ++i) {
        const float c = m_series.close[i];
        m_isLine = m_series.open[i] == c && m_series.high[i] == c && m_series.low[i] == c;
    }
    m_drawdown.assign(m_series.size(), std::numeric_limits<double>::quiet_NaN());
    double peak = 0;
    for (std::size_t i = m_series.firstShown; i < m_series.size(); ++i) {
        const double close = m_series.close[i];
        peak = std::max(peak, close);
        m_drawdown[i] = peak > 0 ? (close / peak - 1.0) * 100.0 : 0.0;
    }
}

double CChartModel::DrawdownPct(int i) const
{
    if (i < 0 || static_cast<std::size_t>(i) >= m_drawdown.size())
        return std::numeric_limits<double>::quiet_NaN();
    return m_drawdown[static_cast<std::size_t>(i)];
}

void CChartModel::ShowAll()
{
    ShowLast(BarCount() - static_cast<int>(m_series.firstShown));
}

double CChartModel::OverlayAt(int i) const
{
    if (i < 0 || static_cast<std::size_t>(i) >= m_overlayRebased.size())
        return std::numeric_limits<double>::quiet_NaN();
    // The overlay is stored rebased to the series' first bar; the view's
    // first bar with a value of both sets the scale shown.
    double scale = 1.0;
    const int end = std::min(m_first + m_visible, static_cast<int>(m_overlayRebased.size()));
    for (int f = std::max(m_first, 0); f < end; ++f) {
        const double at = m_overlayRebased[static_cast<std::size_t>(f)];
        const double close = m_series.close[static_cast<std::size_t>(f)];
        if (std::isfinite(at) && at > 0 && close > 0) {
            scale = close / at;
            break;
        }
    }
    return m_overlayRebased[static_cast<std::size_t>(i)] * scale;
}

void CChartModel::ShowLast(int count)
{
    const int n = BarCount();
    m_visible = (count <= 0 || count > n) ? n : count;
    m_first = n - m_visible;
}

void CChartModel::Zoom(double factor)
{
    const int n = BarCount();
    if (n == 0)
        return;
    const int wanted = static_cast<int>(std::lround(m_visible * factor));
    const int visible = std::clamp(wanted == m_visible ? (factor < 1 ? wanted - 1 : wanted + 1)
                                                       : wanted,
                                   std::min(n, 10), n);
    const int last = m_first + m_visible;
    m_visible = visible;
    m_first = std::max(0, last - visible);
    if (m_first + m_visible > n)
        m_first = n - m_visible;
    if (m_cross >= 0)
        m_cross = std::clamp(m_cross, m_first, m_first + m_visible - 1);
}

void CChartModel::SetCross(int bar)
{
    m_cross = (bar < 0 || bar >= BarCount()) ? -1 : bar;
}

void CChartModel::MoveCross(int delta)
{
    const int n = BarCount();
    if (n == 0)
        return;
    if (m_cross < 0) {
        m_cross = m_first + m_visible - 1;
        return;
    }
    m_cross = std::clamp(m_cross + delta, 0, n - 1);
    // Scroll the window to keep the cross-hair visible.
    if (m_cross < m_first)
        m_first = m_cross;
    else if (m_cross >= m_first + m_visible)
        m_first = m_cross - m_visible + 1;
}

} // namespace terminal
