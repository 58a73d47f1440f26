// The folder-tab outline of the module's pages.
#include "platform/FolderTab.h"

#include "platform/Platform.h"

namespace platform {

void DrawFolderTab(CDC& dc, const CRect& rect, std::string_view label)
{
    CRect r = rect;
    r.DeflateRect(2, 2);
    const int w = dc.GetTextExtent(label).cx + ScaleDpi(20);
    const int tabTop = r.top - ScaleDpi(22);
    const CPoint outline[] = {{r.left, r.top},     {r.left, tabTop},  {r.left + w, tabTop},
                              {r.left + w, r.top}, {r.right, r.top},  {r.right, r.bottom},
                              {r.left, r.bottom},  {r.left, r.top}};
    dc.Polyline(outline, static_cast<int>(sizeof outline / sizeof outline[0]));
    dc.DrawText(label, CRect(r.left, r.top - ScaleDpi(20), r.left + w, r.top),
                DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

} // namespace platform
