// CChartPainter: draws a chart model into a rectangle: candles, volume bars
// (or, for goods without volume, the drawdown from the running peak),
// moving averages, the overlay line, price and date axes, and the
// cross-hair with the values of its bar. Shared by the on-screen chart and
// the PNG export so that both look the same.
#pragma once

#include "terminal/window/ChartModel.h"

#include <QColor>
#include <QRect>

class QPainter;

namespace terminal {

class CChartPainter {
public:
    // Pane geometry for a chart drawn into a rectangle.
    struct SLayout {
        QRect title;  // legend line
        QRect price;  // candles, moving averages, overlay
        QRect volume; // volume bars
        QRect dates;  // date labels
        QRect axis;   // price labels (right of the panes)
        double step = 0; // pixels per bar
    };

    static const QColor kBackground;
    static const QColor kUp;   // rising bar
    static const QColor kDown; // falling bar
    static const QColor kOverlay;
    static const QColor kDrawdown; // the lower pane of goods without volume
    static const QColor kLine; // the closes of a goods drawn as a line
    static QColor MaColor(std::size_t k);

    explicit CChartPainter(const CChartModel& model) : m_model(model) {}

    SLayout Layout(const QRect& area) const;
    void Paint(QPainter& painter, const QRect& area) const;
    // The visible bar under x, or -1.
    int BarAtX(const QRect& area, int x) const;

private:
    struct SRange {
        double low = 0, high = 1;
        double Y(const QRect& pane, double value) const;
    };
    SRange PriceRange() const;
    double MaxVolume() const;
    double BarCenter(const SLayout& l, int bar) const;

    void PaintFrames(QPainter& p, const SLayout& l) const;
    void PaintCandles(QPainter& p, const SLayout& l, const SRange& r) const;
    void PaintLines(QPainter& p, const SLayout& l, const SRange& r) const;
    void PaintVolume(QPainter& p, const SLayout& l) const;
    void PaintDrawdown(QPainter& p, const SLayout& l) const;
    void PaintPriceAxis(QPainter& p, const SLayout& l, const SRange& r) const;
    void PaintDateAxis(QPainter& p, const SLayout& l) const;
    void PaintLegend(QPainter& p, const SLayout& l) const;
    void PaintCross(QPainter& p, const SLayout& l, const SRange& r) const;

    const CChartModel& m_model;
};

} // namespace terminal
