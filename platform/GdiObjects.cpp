// Pens, brushes, fonts and polygon regions: the drawing objects handed to a
// device context, each holding what the painter needs.
#include "platform/GdiObjects.h"

#include "platform/PlatformImpl.h"

namespace platform {

CPen::CPen() = default;

CPen::CPen(int width, COLORREF color)
{
    CreateSolidPen(width, color);
}

void CPen::CreateSolidPen(int width, COLORREF color)
{
    m_bCreated = true;
    m_nWidth = width < 1 ? 1 : width;
    m_color = color;
}

CBrush::CBrush() = default;

CBrush::CBrush(COLORREF color)
{
    CreateSolidBrush(color);
}

void CBrush::CreateSolidBrush(COLORREF color)
{
    m_bCreated = true;
    m_color = color;
}

CFont::CFont() = default;

CFont::~CFont() = default;

bool CFont::CreateFont(int pixelHeight, int weight, int, const char* face)
{
    auto data = std::make_unique<SFontData>();
    data->face = face != nullptr ? face : "";
    data->pixelHeight = pixelHeight < 0 ? -pixelHeight : pixelHeight;
    data->weight = weight;
    data->font.setFamilies(FontFamilies(data->face));
    data->font.setPixelSize(data->pixelHeight > 0 ? data->pixelHeight : 12);
    data->font.setWeight(weight >= FW_BOLD ? QFont::Bold : QFont::Normal);
    m_pData = std::move(data);
    return true;
}

void CFont::DeleteObject()
{
    m_pData.reset();
}

bool CFont::IsCreated() const
{
    return m_pData != nullptr;
}

int CFont::GetPixelHeight() const
{
    return m_pData ? m_pData->pixelHeight : 0;
}

int CFont::GetWeight() const
{
    return m_pData ? m_pData->weight : 0;
}

std::string CFont::GetFaceName() const
{
    return m_pData ? m_pData->face : std::string();
}

CRgn::CRgn() = default;

CRgn::~CRgn() = default;

bool CRgn::CreatePolygonRgn(const CPoint* points, int count, int fillMode)
{
    if (points == nullptr || count < 3)
        return false;
    auto data = std::make_unique<SRgnData>();
    for (int i = 0; i < count; ++i)
        data->polygon << QPoint(points[i].x, points[i].y);
    data->rule = fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
    m_pData = std::move(data);
    return true;
}

void CRgn::DeleteObject()
{
    m_pData.reset();
}

bool CRgn::IsCreated() const
{
    return m_pData != nullptr;
}

bool CRgn::PtInRegion(CPoint p) const
{
    if (!m_pData)
        return false;
    return m_pData->polygon.containsPoint(QPoint(p.x, p.y), m_pData->rule);
}

CRect CRgn::GetRgnBox() const
{
    if (!m_pData)
        return {};
    const QRect r = m_pData->polygon.boundingRect();
    return CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

} // namespace platform
