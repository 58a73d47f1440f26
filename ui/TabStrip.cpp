// Geometry and drawing of the main dialog's slanted tab strips.
#include "ui/TabStrip.h"

#include "platform/DcStateGuard.h"
#include "platform/PageStyle.h"

using platform::CPoint;
using platform::CRect;

namespace {

int Scale(int n, int dpi)
{
    return n * dpi / 96;
}

} // namespace

std::vector<STabShape> CTabStrip::Layout(const CRect& frame, const std::vector<int>& labelWidths,
                                         int selected, int dpi)
{
    const int s24 = Scale(24, dpi);
    const int s14 = Scale(14, dpi);
    const int s10 = Scale(10, dpi);
    const int t = frame.top;
    int x = frame.left;
    std::vector<STabShape> shapes;
    for (size_t n = 0; n < labelWidths.size(); ++n) {
        const int i = static_cast<int>(n);
        const int w = labelWidths[n] + s14;
        const int xr = x + w;
        STabShape shape;
        auto& p = shape.points;
        if (i == selected) {
            p = {{x, t}, {x, t - s24}, {xr, t - s24}, {xr + s24, t}};
        } else {
            if (i == 0)
                p = {{x, t}, {x, t - s24}, {xr, t - s24}};
            else
                p = {{x + s10, t}, {x, t - s10}, {x, t - s24}, {xr, t - s24}};
            if (selected == i + 1) {
                p.push_back({xr + s14, t - s10});
                p.push_back({xr + s14, t});
            } else {
                p.push_back({xr + s24, t});
            }
        }
        shape.item = STabItem{i, i == selected ? 1 : 0, CRect(x, t - s24, xr, t)};
        shapes.push_back(std::move(shape));
        x = x + w + s14;
    }
    return shapes;
}

void CTabStrip::Draw(platform::CDC& dc, const CRect& frame, const std::vector<std::string>& labels,
                     int selected, int dpi, platform::CPen* linePen, platform::CFont* labelFont,
                     std::vector<STabItem>& out)
{
    out.clear();
    platform::CDcStateGuard state(dc);
    dc.SelectObject(linePen);
    dc.SelectObject(labelFont);

    dc.MoveTo(frame.left, frame.top);
    dc.LineTo(frame.right, frame.top);
    dc.LineTo(frame.right, frame.bottom);
    dc.LineTo(frame.left, frame.bottom);
    dc.LineTo(frame.left, frame.top);

    std::vector<int> widths;
    widths.reserve(labels.size());
    for (const auto& label : labels)
        widths.push_back(dc.GetTextExtent(label).cx);
    const auto shapes = Layout(frame, widths, selected, dpi);
    platform::CBrush selectedBrush(platform::kTabSelectedFill);
    platform::CBrush otherBrush(platform::kTabOtherFill);
    dc.SetTextColor(platform::kTextColor);
    for (size_t i = 0; i < shapes.size(); ++i) {
        const STabShape& shape = shapes[i];
        platform::CRgn region;
        region.CreatePolygonRgn(shape.points.data(), static_cast<int>(shape.points.size()),
                                platform::ALTERNATE);
        dc.FillRgn(&region, shape.item.bSelected ? &selectedBrush : &otherBrush);
        dc.Polyline(shape.points.data(), static_cast<int>(shape.points.size()));
        dc.DrawText(labels[i], shape.item.rcTab,
                    platform::DT_CENTER | platform::DT_VCENTER | platform::DT_SINGLELINE);
        out.push_back(shape.item);
    }
}
