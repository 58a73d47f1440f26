// CDcStateGuard: the device context's pen, brush, font, background mode and
// colours as they were when the guard was made, put back when it goes, so a
// painter can select what it needs without undoing each choice by hand.
#pragma once

#include "platform/Dc.h"

namespace platform {

class CDcStateGuard {
public:
    explicit CDcStateGuard(CDC& dc);
    ~CDcStateGuard();
    CDcStateGuard(const CDcStateGuard&) = delete;
    CDcStateGuard& operator=(const CDcStateGuard&) = delete;

private:
    CDC& m_dc;
    CPen* m_pPen;
    CBrush* m_pBrush;
    CFont* m_pFont;
    int m_nBkMode;
    COLORREF m_textColor;
    COLORREF m_bkColor;
};

} // namespace platform
