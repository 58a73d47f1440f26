// The module's palette and font: the colours its pages draw lines, frames,
// tabs and texts in, and the one face and size of their text. The liquidity
// page (fixincome/) uses them too.
#pragma once

#include "platform/Dc.h"
#include "platform/GdiObjects.h"
#include "platform/Platform.h"
#include "platform/WinTypes.h"

namespace ui {

inline constexpr platform::COLORREF kLineColor = platform::Rgb(160, 160, 160); // lines and frames, 1 px
inline constexpr platform::COLORREF kTextColor = platform::Rgb(0, 0, 0);
inline constexpr platform::COLORREF kHintColor = platform::Rgb(236, 28, 36);   // hint and result texts
inline constexpr platform::COLORREF kHelpColor = platform::Rgb(0, 0, 249);     // the equity page's help labels
inline constexpr platform::COLORREF kRedeemColor = platform::Rgb(255, 0, 0);   // products to redeem early
inline constexpr platform::COLORREF kTabSelectedFill = platform::Rgb(204, 204, 204);
inline constexpr platform::COLORREF kTabOtherFill = platform::Rgb(240, 240, 240);
inline constexpr platform::COLORREF kListBackground = platform::Rgb(255, 255, 255);

inline constexpr const char* kFontFace = "宋体";
inline constexpr int kFontPixels = 12; // at 96 DPI

// The pages' font at the host DPI, weight FW_NORMAL or FW_BOLD.
inline void CreatePageFont(platform::CFont& font, int weight)
{
    font.CreateFont(platform::ScaleDpi(kFontPixels), weight, platform::GB2312_CHARSET, kFontFace);
}

// The pages' drawing state for frames and labels: the line pen, their font,
// transparent text in the text colour (put back with platform::CDcStateGuard).
inline void SelectPageStyle(platform::CDC& dc, platform::CPen& linePen, platform::CFont& font)
{
    dc.SelectObject(&linePen);
    dc.SelectObject(&font);
    dc.SetBkMode(platform::TRANSPARENT);
    dc.SetTextColor(kTextColor);
}

} // namespace ui
