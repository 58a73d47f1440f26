// Drawing of the day K-line chart.
#include "terminal/window/ChartPainter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <algorithm>
#include <cmath>

namespace terminal {

const QColor CChartPainter::kBackground(0, 0, 0);
const QColor CChartPainter::kUp(255, 60, 57);
const QColor CChartPainter::kDown(0, 200, 120);
const QColor CChartPainter::kOverlay(0, 200, 255);
const QColor CChartPainter::kDrawdown(70, 120, 200);
const QColor CChartPainter::kLine(255, 90, 90);

namespace {

const QColor kFrame(160, 160, 160);
const QColor kGrid(60, 60, 60);
const QColor kText(200, 200, 200);
const QColor kCross(230, 230, 230);

QString DateText(int32_t date)
{
    return QString::asprintf("%04d-%02d-%02d", date / 10000, date / 100 % 100, date % 100);
}

QString PriceText(double v)
{
    return QString::number(v, 'f', 2);
}

QString VolumeText(double v)
{
    if (v >= 1e8)
        return QString::number(v / 1e8, 'f', 2) + QStringLiteral("亿");
    if (v >= 1e4)
        return QString::number(v / 1e4, 'f', 2) + QStringLiteral("万");
    return QString::number(v, 'f', 0);
}

} // namespace

QColor CChartPainter::MaColor(std::size_t k)
{
    static const QColor colors[] = {QColor(255, 255, 255), QColor(255, 215, 0),
                                    QColor(255, 80, 255), QColor(80, 220, 80)};
    return colors[k % 4];
}

double CChartPainter::SRange::Y(const QRect& pane, double value) const
{
    const double span = high - low;
    const double t = span > 0 ? (value - low) / span : 0.5;
    return pane.bottom() - t * (pane.height() - 1);
}

CChartPainter::SLayout CChartPainter::Layout(const QRect& area) const
{
    SLayout l;
    const int line = 18;
    const int axisWidth = 72;
    const QRect inner = area.adjusted(2, 0, -2, -2);
    l.title = QRect(inner.left(), inner.top(), inner.width(), line);
    const int plotLeft = inner.left();
    const int plotRight = inner.right() - axisWidth;
    const int top = l.title.bottom() + 1;
    const int bottom = inner.bottom() - line;
    const int h = std::max(20, bottom - top);
    const int priceH = h * 72 / 100;
    l.price = QRect(QPoint(plotLeft, top), QPoint(plotRight, top + priceH - 1));
    l.volume = QRect(QPoint(plotLeft, top + priceH + 4), QPoint(plotRight, top + h - 1));
    l.dates = QRect(QPoint(plotLeft, top + h), QPoint(plotRight, inner.bottom()));
    l.axis = QRect(QPoint(plotRight + 1, top), QPoint(inner.right(), top + h - 1));
    const int visible = std::max(1, m_model.Visible());
    l.step = static_cast<double>(l.price.width()) / visible;
    return l;
}

double CChartPainter::BarCenter(const SLayout& l, int bar) const
{
    return l.price.left() + (bar - m_model.First() + 0.5) * l.step;
}

int CChartPainter::BarAtX(const QRect& area, int x) const
{
    if (m_model.Empty())
        return -1;
    const SLayout l = Layout(area);
    if (x < l.price.left() || x > l.price.right())
        return -1;
    const int offset = static_cast<int>((x - l.price.left()) / l.step);
    const int bar = m_model.First() + std::min(offset, m_model.Visible() - 1);
    return bar;
}

CChartPainter::SRange CChartPainter::PriceRange() const
{
    SRange r{1e300, -1e300};
    const SChartSeries& s = m_model.Series();
    auto take = [&r](double v) {
        if (std::isfinite(v)) {
            r.low = std::min(r.low, v);
            r.high = std::max(r.high, v);
        }
    };
    for (int i = m_model.First(); i < m_model.First() + m_model.Visible(); ++i) {
        const auto u = static_cast<std::size_t>(i);
        take(s.low[u]);
        take(s.high[u]);
        for (std::size_t k = 0; k < CChartModel::kMaPeriods.size(); ++k)
            take(m_model.Ma(k, i));
        take(m_model.OverlayAt(i));
    }
    if (r.low > r.high)
        return SRange{0, 1};
    const double pad = (r.high - r.low) * 0.05;
    if (pad == 0)
        return SRange{r.low - 1, r.high + 1};
    return SRange{r.low - pad, r.high + pad};
}

double CChartPainter::MaxVolume() const
{
    double m = 0;
    const SChartSeries& s = m_model.Series();
    for (int i = m_model.First(); i < m_model.First() + m_model.Visible(); ++i)
        m = std::max(m, static_cast<double>(s.volume[static_cast<std::size_t>(i)]));
    return m;
}

void CChartPainter::Paint(QPainter& p, const QRect& area) const
{
    p.save();
    p.fillRect(area, kBackground);
    p.setRenderHint(QPainter::Antialiasing, false);
    const SLayout l = Layout(area);
    PaintFrames(p, l);
    if (m_model.Empty()) {
        p.setPen(kText);
        p.drawText(l.price, Qt::AlignCenter, QStringLiteral("没有日线数据"));
        p.restore();
        return;
    }
    const SRange r = PriceRange();
    PaintPriceAxis(p, l, r);
    PaintDateAxis(p, l);
    PaintVolume(p, l);
    if (!m_model.IsLine())
        PaintCandles(p, l, r);
    PaintLines(p, l, r);
    PaintLegend(p, l);
    PaintCross(p, l, r);
    p.restore();
}

void CChartPainter::PaintFrames(QPainter& p, const SLayout& l) const
{
    p.setPen(QPen(kFrame, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(l.price.adjusted(0, 0, -1, -1));
    p.drawRect(l.volume.adjusted(0, 0, -1, -1));
}

void CChartPainter::PaintCandles(QPainter& p, const SLayout& l, const SRange& r) const
{
    const SChartSeries& s = m_model.Series();
    const double bodyWidth = std::max(1.0, l.step * 0.7);
    p.setClipRect(l.price);
    for (int i = m_model.First(); i < m_model.First() + m_model.Visible(); ++i) {
        const auto u = static_cast<std::size_t>(i);
        const bool up = s.close[u] >= s.open[u];
        const QColor c = up ? kUp : kDown;
        const double x = BarCenter(l, i);
        p.setPen(QPen(c, 1));
        p.drawLine(QPointF(x, r.Y(l.price, s.high[u])), QPointF(x, r.Y(l.price, s.low[u])));
        const double yOpen = r.Y(l.price, s.open[u]);
        const double yClose = r.Y(l.price, s.close[u]);
        if (bodyWidth >= 3) {
            const QRectF body(x - bodyWidth / 2, std::min(yOpen, yClose), bodyWidth,
                              std::max(1.0, std::abs(yOpen - yClose)));
            // Rising bodies are hollow, falling ones filled, as chart readers expect.
            p.setBrush(up ? QBrush(kBackground) : QBrush(c));
            p.drawRect(body);
        }
    }
    p.setClipping(false);
}

void CChartPainter::PaintLines(QPainter& p, const SLayout& l, const SRange& r) const
{
    p.setClipRect(l.price);
    p.setRenderHint(QPainter::Antialiasing, true);
    auto line = [&](auto valueAt, const QColor& color, qreal width) {
        QPainterPath path;
        bool open = false;
        for (int i = m_model.First(); i < m_model.First() + m_model.Visible(); ++i) {
            const double v = valueAt(i);
            if (!std::isfinite(v)) {
                open = false;
                continue;
            }
            const QPointF pt(BarCenter(l, i), r.Y(l.price, v));
            if (open)
                path.lineTo(pt);
            else
                path.moveTo(pt);
            open = true;
        }
        p.setPen(QPen(color, width));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    };
    for (std::size_t k = 0; k < CChartModel::kMaPeriods.size(); ++k)
        line([&](int i) { return m_model.Ma(k, i); }, MaColor(k), 1);
    if (m_model.Overlay())
        line([&](int i) { return m_model.OverlayAt(i); }, kOverlay, 1.5);
    if (m_model.IsLine()) {
        const SChartSeries& s = m_model.Series();
        line([&](int i) { return static_cast<double>(s.close[static_cast<std::size_t>(i)]); }, kLine, 1.5);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setClipping(false);
}

void CChartPainter::PaintVolume(QPainter& p, const SLayout& l) const
{
    if (!m_model.HasVolume()) {
        PaintDrawdown(p, l);
        return;
    }
    const SChartSeries& s = m_model.Series();
    const double maxVol = std::max(MaxVolume(), 1.0);
    const QRect pane = l.volume.adjusted(1, 1, -1, -1);
    const double bodyWidth = std::max(1.0, l.step * 0.7);
    for (int i = m_model.First(); i < m_model.First() + m_model.Visible(); ++i) {
        const auto u = static_cast<std::size_t>(i);
        const double h = s.volume[u] / maxVol * (pane.height() - 1);
        const QColor c = s.close[u] >= s.open[u] ? kUp : kDown;
        const double x = BarCenter(l, i);
        p.fillRect(QRectF(x - bodyWidth / 2, pane.bottom() - h, bodyWidth, h + 1), c);
    }
    p.setPen(kText);
    p.drawText(l.axis.left() + 4, l.volume.top() + 12, VolumeText(maxVol));
}

void CChartPainter::PaintDrawdown(QPainter& p, const SLayout& l) const
{
    // A goods without turnover (the custom index): how far each close lies
    // below the highest close before it, from 0 at the top down to the
    // deepest fall shown.
    double deepest = 0;
    for (int i = m_model.First(); i < m_model.First() + m_model.Visible(); ++i) {
        const double d = m_model.DrawdownPct(i);
        if (std::isfinite(d))
            deepest = std::min(deepest, d);
    }
    const QRect pane = l.volume.adjusted(1, 1, -1, -1);
    const double span = deepest < 0 ? -deepest : 1.0;
    const double bodyWidth = std::max(1.0, l.step);
    for (int i = m_model.First(); i < m_model.First() + m_model.Visible(); ++i) {
        const double d = m_model.DrawdownPct(i);
        if (!std::isfinite(d) || d >= 0)
            continue;
        const double h = -d / span * (pane.height() - 1);
        const double x = BarCenter(l, i);
        p.fillRect(QRectF(x - bodyWidth / 2, pane.top(), bodyWidth, h + 1), kDrawdown);
    }
    const QFontMetrics fm = p.fontMetrics();
    // The label sits over the bars: on a backing of its own, to be read.
    const QString label = QStringLiteral("回撤 (距前高)");
    p.fillRect(QRect(l.volume.left() + 2, l.volume.top() + 2, fm.horizontalAdvance(label) + 4,
                     fm.height()),
               kBackground);
    p.setPen(kText);
    p.drawText(l.volume.left() + 4, l.volume.top() + fm.ascent() + 2, label);
    p.drawText(l.axis.left() + 4, l.volume.top() + fm.ascent(), QStringLiteral("0%"));
    p.drawText(l.axis.left() + 4, l.volume.bottom() - 2,
               QString::number(deepest, 'f', 2) + QStringLiteral("%"));
}

void CChartPainter::PaintPriceAxis(QPainter& p, const SLayout& l, const SRange& r) const
{
    const int ticks = std::max(2, l.price.height() / 50);
    const QFontMetrics fm = p.fontMetrics();
    for (int t = 0; t <= ticks; ++t) {
        const double v = r.low + (r.high - r.low) * t / ticks;
        const int y = static_cast<int>(std::lround(r.Y(l.price, v)));
        p.setPen(QPen(kGrid, 1, Qt::DotLine));
        p.drawLine(l.price.left() + 1, y, l.price.right() - 1, y);
        p.setPen(kText);
        p.drawText(l.axis.left() + 4, y + fm.ascent() / 2, PriceText(v));
    }
}

void CChartPainter::PaintDateAxis(QPainter& p, const SLayout& l) const
{
    const SChartSeries& s = m_model.Series();
    const QFontMetrics fm = p.fontMetrics();
    const int minGap = fm.horizontalAdvance(QStringLiteral("0000-00-00")) + 12;
    int lastX = -1000000;
    int lastMonth = -1;
    for (int i = m_model.First(); i < m_model.First() + m_model.Visible(); ++i) {
        const int32_t d = s.dates[static_cast<std::size_t>(i)];
        const int month = d / 100;
        const int x = static_cast<int>(BarCenter(l, i));
        // Label the first bar of a month when there is room for it.
        if (month != lastMonth && x - lastX >= minGap &&
            x + minGap / 2 <= l.dates.right() + minGap / 4) {
            p.setPen(QPen(kGrid, 1, Qt::DotLine));
            p.drawLine(x, l.price.top() + 1, x, l.volume.bottom() - 1);
            p.setPen(kText);
            p.drawText(x + 2, l.dates.top() + fm.ascent() + 2,
                       QString::asprintf("%04d-%02d", d / 10000, d / 100 % 100));
            lastX = x;
        }
        lastMonth = month;
    }
}

void CChartPainter::PaintLegend(QPainter& p, const SLayout& l) const
{
    const SChartSeries& s = m_model.Series();
    const int bar = m_model.Cross() >= 0 ? m_model.Cross()
                                         : m_model.First() + m_model.Visible() - 1;
    const QFontMetrics fm = p.fontMetrics();
    int x = l.title.left() + 2;
    const int y = l.title.top() + fm.ascent() + 2;
    auto put = [&](const QString& text, const QColor& color) {
        p.setPen(color);
        p.drawText(x, y, text);
        x += fm.horizontalAdvance(text) + 12;
    };
    put(QString::fromStdString(s.name) + QStringLiteral(" (") +
            QString::fromStdString(s.fullCode) + QStringLiteral(") 日线"),
        kText);
    for (std::size_t k = 0; k < CChartModel::kMaPeriods.size(); ++k) {
        const double v = m_model.Ma(k, bar);
        put(QStringLiteral("MA%1: %2")
                .arg(CChartModel::kMaPeriods[k])
                .arg(std::isfinite(v) ? PriceText(v) : QStringLiteral("-")),
            MaColor(k));
    }
    if (m_model.Overlay()) {
        const double v = m_model.OverlayAt(bar);
        put(QString::fromStdString(m_model.Overlay()->name) + QStringLiteral("(同起点): ") +
                (std::isfinite(v) ? PriceText(v) : QStringLiteral("-")),
            kOverlay);
    }
}

void CChartPainter::PaintCross(QPainter& p, const SLayout& l, const SRange& r) const
{
    const int bar = m_model.Cross();
    if (bar < m_model.First() || bar >= m_model.First() + m_model.Visible())
        return;
    const SChartSeries& s = m_model.Series();
    const auto u = static_cast<std::size_t>(bar);
    const int x = static_cast<int>(BarCenter(l, bar));
    const int y = static_cast<int>(std::lround(r.Y(l.price, s.close[u])));
    p.setPen(QPen(kCross, 1, Qt::DashLine));
    p.drawLine(x, l.price.top() + 1, x, l.volume.bottom() - 1);
    p.drawLine(l.price.left() + 1, y, l.price.right() - 1, y);

    const float prevClose = bar > 0 ? s.close[u - 1] : s.open[u];
    const double change = prevClose != 0 ? (s.close[u] - prevClose) / prevClose * 100.0 : 0.0;
    const QStringList lines = {
        DateText(s.dates[u]),
        QStringLiteral("开盘 ") + PriceText(s.open[u]),
        QStringLiteral("最高 ") + PriceText(s.high[u]),
        QStringLiteral("最低 ") + PriceText(s.low[u]),
        QStringLiteral("收盘 ") + PriceText(s.close[u]),
        QStringLiteral("涨幅 ") + QString::number(change, 'f', 2) + QStringLiteral("%"),
        m_model.HasVolume()
            ? QStringLiteral("成交量 ") + VolumeText(s.volume[u])
            : QStringLiteral("回撤 ") + QString::number(m_model.DrawdownPct(bar), 'f', 2) +
                  QStringLiteral("%"),
    };
    const QFontMetrics fm = p.fontMetrics();
    int w = 0;
    for (const QString& t : lines)
        w = std::max(w, fm.horizontalAdvance(t));
    const int lineH = fm.height();
    QRect box(0, l.price.top() + 4, w + 12, lineH * static_cast<int>(lines.size()) + 8);
    // Keep the box away from the cross-hair.
    box.moveLeft(x - l.price.left() < l.price.width() / 2 ? l.price.right() - box.width() - 4
                                                          : l.price.left() + 4);
    p.fillRect(box, QColor(20, 20, 40));
    p.setPen(QPen(kFrame, 1));
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.setPen(kText);
    for (int i = 0; i < lines.size(); ++i)
        p.drawText(box.left() + 6, box.top() + 4 + fm.ascent() + i * lineH, lines[i]);

    // The close's tag sits inside the price pane against the axis, so the
    // axis labels stay readable under the cross-hair.
    const QString tag = PriceText(s.close[u]);
    const QRect tagBox(l.price.right() - fm.horizontalAdvance(tag) - 9, y - lineH / 2,
                       fm.horizontalAdvance(tag) + 8, lineH);
    p.fillRect(tagBox, QColor(40, 40, 90));
    p.drawText(tagBox.left() + 4, y + fm.ascent() / 2, tag);
}

} // namespace terminal
