// DrawFolderTab: a panel outlined as a folder with a tab on its top left
// that carries the label, as the equity and the liquidity pages frame their
// groups.
#pragma once

#include "platform/Dc.h"

#include <string_view>

namespace platform {

// Outlines rect, drawn 2 px inside it, with the tab (label width + 20 px,
// 22 px high at 96 DPI) above its top edge, in the current pen, and centres
// the label (UTF-8) in the tab in the current font and text colour.
void DrawFolderTab(CDC& dc, const CRect& rect, std::string_view label);

} // namespace platform
