// CDC over a QPainter: the selected pen, brush and font, the current
// position, lines, fills of rectangles and regions, and text.
#include "platform/Dc.h"

#include "platform/PlatformImpl.h"

#include <QFontMetrics>
#include <QPainterPath>

namespace platform {

SDcData::SDcData(QPaintDevice* device) : painter(device)
{
    defaultPen.CreateSolidPen(1, Rgb(0, 0, 0));
    defaultBrush.CreateSolidBrush(Rgb(255, 255, 255));
    pen = &defaultPen;
    brush = &defaultBrush;
    font = &defaultFont;
    if (auto* widget = dynamic_cast<QWidget*>(device))
        painter.setFont(widget->font());
    deviceFont = painter.font();
    painter.setRenderHint(QPainter::Antialiasing, false);
}

namespace {

QPen QPenOf(const CPen* pen)
{
    QPen p(ToQColor(pen->GetColor()));
    p.setWidth(pen->GetWidth());
    p.setCapStyle(Qt::FlatCap);
    p.setJoinStyle(Qt::MiterJoin);
    return p;
}

int Flags(uint32_t format)
{
    int flags = 0;
    if (format & DT_CENTER)
        flags |= Qt::AlignHCenter;
    else if (format & DT_RIGHT)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            flags |= Qt::AlignVCenter;
        else if (format & DT_BOTTOM)
            flags |= Qt::AlignBottom;
        else
            flags |= Qt::AlignTop;
        flags |= Qt::TextSingleLine;
    } else {
        flags |= Qt::AlignTop;
        if (format & DT_WORDBREAK)
            flags |= Qt::TextWordWrap;
    }
    return flags;
}

} // namespace

CDC::CDC(SDcData* data) : m_pData(data) {}

CPen* CDC::SelectObject(CPen* pen)
{
    CPen* previous = m_pData->pen;
    if (pen != nullptr)
        m_pData->pen = pen;
    return previous;
}

CBrush* CDC::SelectObject(CBrush* brush)
{
    CBrush* previous = m_pData->brush;
    if (brush != nullptr)
        m_pData->brush = brush;
    return previous;
}

CFont* CDC::SelectObject(CFont* font)
{
    CFont* previous = m_pData->font;
    if (font != nullptr) {
        m_pData->font = font;
        // Putting back the default font must put back the device's font too.
        m_pData->painter.setFont(font->GetData() != nullptr ? font->GetData()->font
                                                            : m_pData->deviceFont);
    }
    return previous;
}

int CDC::SetBkMode(int mode)
{
    const int previous = m_pData->bkMode;
    m_pData->bkMode = mode;
    return previous;
}

COLORREF CDC::SetTextColor(COLORREF color)
{
    const COLORREF previous = m_pData->textColor;
    m_pData->textColor = color;
    return previous;
}

COLORREF CDC::SetBkColor(COLORREF color)
{
    const COLORREF previous = m_pData->bkColor;
    m_pData->bkColor = color;
    return previous;
}

void CDC::MoveTo(int x, int y)
{
    m_pData->position = QPoint(x, y);
}

void CDC::LineTo(int x, int y)
{
    QPainter& p = m_pData->painter;
    p.setPen(QPenOf(m_pData->pen));
    const QPoint from = m_pData->position;
    const QPoint to(x, y);
    // The end point itself is not drawn, as for classic line drawing.
    if (from != to) {
        if (from.x() == to.x())
            p.drawLine(from, QPoint(to.x(), to.y() + (to.y() > from.y() ? -1 : 1)));
        else if (from.y() == to.y())
            p.drawLine(from, QPoint(to.x() + (to.x() > from.x() ? -1 : 1), to.y()));
        else
            p.drawLine(from, to);
    }
    m_pData->position = to;
}

void CDC::Polyline(const CPoint* points, int count)
{
    if (points == nullptr || count < 2)
        return;
    const QPoint keep = m_pData->position;
    MoveTo(points[0]);
    for (int i = 1; i < count; ++i)
        LineTo(points[i]);
    m_pData->position = keep;
}

void CDC::FillRgn(const CRgn* region, const CBrush* brush)
{
    if (region == nullptr || brush == nullptr || region->GetData() == nullptr)
        return;
    QPainterPath path;
    path.addPolygon(QPolygonF(region->GetData()->polygon));
    path.closeSubpath();
    path.setFillRule(region->GetData()->rule);
    m_pData->painter.fillPath(path, ToQColor(brush->GetColor()));
}

void CDC::FillRect(const CRect& rect, const CBrush* brush)
{
    if (brush == nullptr)
        return;
    FillSolidRect(rect, brush->GetColor());
}

void CDC::FillSolidRect(const CRect& rect, COLORREF color)
{
    if (rect.IsRectEmpty())
        return;
    m_pData->painter.fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()),
                              ToQColor(color));
}

CSize CDC::GetTextExtent(std::string_view text) const
{
    const QFontMetrics fm(m_pData->painter.font());
    return CSize(fm.horizontalAdvance(ToQ(text)), fm.height());
}

void CDC::DrawText(std::string_view text, const CRect& rect, uint32_t format)
{
    QPainter& p = m_pData->painter;
    const QRect r(rect.left, rect.top, rect.Width(), rect.Height());
    if (m_pData->bkMode == OPAQUE) {
        const QRect bounds = p.boundingRect(r, Flags(format), ToQ(text));
        p.fillRect(bounds.intersected(r), ToQColor(m_pData->bkColor));
    }
    p.setPen(ToQColor(m_pData->textColor));
    p.drawText(r, Flags(format), ToQ(text));
}

void CDC::TextOut(int x, int y, std::string_view text)
{
    QPainter& p = m_pData->painter;
    const QFontMetrics fm(p.font());
    const QString q = ToQ(text);
    if (m_pData->bkMode == OPAQUE)
        p.fillRect(QRect(x, y, fm.horizontalAdvance(q), fm.height()), ToQColor(m_pData->bkColor));
    p.setPen(ToQColor(m_pData->textColor));
    p.drawText(QPoint(x, y + fm.ascent()), q);
}

} // namespace platform
