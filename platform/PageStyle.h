// The module's palette and font: the colours its pages draw lines, frames,
// tabs and texts in, and the one face and size of their text. Here, below
// both, because the dialog pages (ui/) and the liquidity page (fixincome/)
// share them.
#pragma once

#include "platform/Dc.h"
#include "platform/GdiObjects.h"
#include "platform/Platform.h"
#include "platform/WinTypes.h"

namespace platform {

inline constexpr COLORREF kLineColor = Rgb(160, 160, 160); // lines and frames, 1 px
inline constexpr COLORREF kTextColor = Rgb(0, 0, 0);
inline constexpr COLORREF kHintColor = Rgb(236, 28, 36);   // hint and result texts
inline constexpr COLORREF kHelpColor = Rgb(0, 0, 249);     // the equity page's help labels
inline constexpr COLORREF kRedeemColor = Rgb(255, 0, 0);   // products to redeem early
inline constexpr COLORREF kTabSelectedFill = Rgb(204, 204, 204);
inline constexpr COLORREF kTabOtherFill = Rgb(240, 240, 240);
inline constexpr COLORREF kListBackground = Rgb(255, 255, 255);

inline constexpr const char* kFontFace = "宋体";
inline constexpr int kFontPixels = 12; // at 96 DPI

// The pages' font at the host DPI, weight FW_NORMAL or FW_BOLD.
inline void CreatePageFont(CFont& font, int weight)
{
    font.CreateFont(ScaleDpi(kFontPixels), weight, GB2312_CHARSET, kFontFace);
}

// The pages' drawing state for frames and labels: the line pen, their font,
// transparent text in the text colour (put back with CDcStateGuard).
inline void SelectPageStyle(CDC& dc, CPen& linePen, CFont& font)
{
    dc.SelectObject(&linePen);
    dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kTextColor);
}

} // namespace platform
