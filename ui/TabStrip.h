// The slanted tab strips the main dialog paints over its panels: the tab
// outlines and label boxes for a frame (pure geometry, testable without a
// window) and their drawing into a device context.
#pragma once

#include "platform/Dc.h"
#include "platform/GdiObjects.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

// One tab of a painted strip.
struct STabItem {
    int32_t nIndex;        // position in its strip, from 0
    int32_t bSelected;     // 1 for the selected tab
    platform::CRect rcTab; // the tab's top box in client coordinates
};

// A tab's outline (not closed) and its record.
struct STabShape {
    std::vector<platform::CPoint> points;
    STabItem item;
};

class CTabStrip {
public:
    // The tabs standing on frame's top edge, left to right; labelWidths are
    // the label widths in pixels; dpi scales every constant (n × dpi / 96).
    static std::vector<STabShape> Layout(const platform::CRect& frame,
                                         const std::vector<int>& labelWidths, int selected,
                                         int dpi);

    // Outlines the frame, then fills, outlines and labels each tab; out
    // receives the strip's tabs (replacing what it held). Pen and font are
    // put back as they were.
    static void Draw(platform::CDC& dc, const platform::CRect& frame,
                     const std::vector<std::string>& labels, int selected, int dpi,
                     platform::CPen* linePen, platform::CFont* labelFont,
                     std::vector<STabItem>& out);
};
