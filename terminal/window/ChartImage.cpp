// Headless chart rendering.
#include "terminal/window/ChartImage.h"

#include "terminal/window/ChartPainter.h"

#include <QImage>
#include <QPainter>

namespace terminal {

// Fills an image with the chart's background, lets a CChartPainter draw the model over its whole
// rectangle, and ends the painter in an inner scope before the finished pixels are encoded and
// written.
bool RenderChartPng(const CChartModel& model, QSize size, const QString& file,
                    std::string* error)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(CChartPainter::kBackground);
    {
        QPainter p(&image);
        CChartPainter(model).Paint(p, image.rect());
    }
    if (!image.save(file, "PNG")) {
        if (error)
            *error = "无法写入图片文件 " + file.toStdString();
        return false;
    }
    return true;
}

} // namespace terminal
