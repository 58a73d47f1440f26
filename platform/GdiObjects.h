// Drawing objects selected into a device context: solid pens, solid
// brushes, fonts and polygon regions. Each owns its drawing resource.
#pragma once

#include "platform/WinTypes.h"

#include <memory>
#include <string>

namespace platform {

class CPen {
public:
    CPen();
    // Solid pen of the width in pixels.
    CPen(int width, COLORREF color);
    ~CPen() = default;
    void CreateSolidPen(int width, COLORREF color);
    bool IsCreated() const { return m_bCreated; }
    int GetWidth() const { return m_nWidth; }
    COLORREF GetColor() const { return m_color; }

private:
    bool m_bCreated = false;
    int m_nWidth = 1;
    COLORREF m_color = 0;
};

class CBrush {
public:
    CBrush();
    explicit CBrush(COLORREF color);
    ~CBrush() = default;
    void CreateSolidBrush(COLORREF color);
    bool IsCreated() const { return m_bCreated; }
    COLORREF GetColor() const { return m_color; }

private:
    bool m_bCreated = false;
    COLORREF m_color = 0;
};

struct SFontData;

class CFont {
public:
    CFont();
    ~CFont();
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    // pixelHeight is the character height in pixels (already DPI-scaled by
    // the caller); weight FW_NORMAL or FW_BOLD; face in UTF-8 ("宋体").
    bool CreateFont(int pixelHeight, int weight, int charset, const char* face);
    void DeleteObject();
    bool IsCreated() const;
    int GetPixelHeight() const;
    int GetWeight() const;
    std::string GetFaceName() const;

    // The platform's font data; null until created.
    const SFontData* GetData() const { return m_pData.get(); }

private:
    std::unique_ptr<SFontData> m_pData;
};

struct SRgnData;

class CRgn {
public:
    CRgn();
    ~CRgn();
    CRgn(const CRgn&) = delete;
    CRgn& operator=(const CRgn&) = delete;

    // fillMode ALTERNATE (odd-even) or WINDING.
    bool CreatePolygonRgn(const CPoint* points, int count, int fillMode);
    void DeleteObject();
    bool IsCreated() const;
    // Whether the point lies inside the region's filled area.
    bool PtInRegion(CPoint p) const;
    // Smallest rectangle holding the region.
    CRect GetRgnBox() const;

    const SRgnData* GetData() const { return m_pData.get(); }

private:
    std::unique_ptr<SRgnData> m_pData;
};

} // namespace platform
