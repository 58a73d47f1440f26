// CChartWidget: the on-screen day K-line chart with a mouse- and
// keyboard-driven cross-hair and zoom.
#pragma once

#include "terminal/window/ChartModel.h"

#include <QWidget>

namespace terminal {

class CChartWidget : public QWidget {
    Q_OBJECT
public:
    // Bars a chart opens on, and End returns to; Home shows them all.
    static constexpr int kRecentBars = 120;

    explicit CChartWidget(QWidget* parent = nullptr);

    CChartModel& Model() { return m_model; }
    const CChartModel& Model() const { return m_model; }
    // Call after changing the model.
    void ModelChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    CChartModel m_model;
};

} // namespace terminal
