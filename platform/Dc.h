// The device context handed to paint handlers: selection of pen, brush and
// font, lines, polylines, region and rectangle fills, text drawing and
// extents. Valid only during the paint handler it is passed to.
#pragma once

#include "platform/GdiObjects.h"
#include "platform/WinTypes.h"

#include <memory>
#include <string_view>

namespace platform {

struct SDcData;

class CDC {
public:
    // Built by the platform for a paint handler (or an off-screen image in
    // tests); data is the platform's painter.
    explicit CDC(SDcData* data);
    ~CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // Each returns the object selected before (the context's default
    // object the first time); select that back when done.
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);

    int SetBkMode(int mode);        // returns the previous mode
    COLORREF SetTextColor(COLORREF color);
    COLORREF SetBkColor(COLORREF color);

    void MoveTo(int x, int y);
    void MoveTo(CPoint p) { MoveTo(p.x, p.y); }
    // Draws with the current pen from the current position to (x, y) and
    // makes that the current position.
    void LineTo(int x, int y);
    void LineTo(CPoint p) { LineTo(p.x, p.y); }
    void Polyline(const CPoint* points, int count);

    void FillRgn(const CRgn* region, const CBrush* brush);
    void FillRect(const CRect& rect, const CBrush* brush);
    void FillSolidRect(const CRect& rect, COLORREF color);

    // Width and height of the text (UTF-8) in the current font.
    CSize GetTextExtent(std::string_view text) const;
    // Draws the text (UTF-8) in the rectangle with DT_* flags, in the
    // current font and text colour; OPAQUE mode fills behind it.
    void DrawText(std::string_view text, const CRect& rect, uint32_t format);
    void TextOut(int x, int y, std::string_view text);

    SDcData* GetData() const { return m_pData; }

private:
    SDcData* m_pData;
};

} // namespace platform
