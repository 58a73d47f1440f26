// Rendering a chart model into an image file without a window.
#pragma once

#include "terminal/window/ChartModel.h"

#include <QSize>
#include <QString>

namespace terminal {

// Draws the chart into an image of the size and saves it as PNG. Needs a
// QGuiApplication (the offscreen platform serves). False with a UTF-8 reason
// in error when the file cannot be written.
bool RenderChartPng(const CChartModel& model, QSize size, const QString& file,
                    std::string* error);

} // namespace terminal
