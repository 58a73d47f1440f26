// The interactive chart widget.
#include "terminal/window/ChartWidget.h"

#include "terminal/window/ChartPainter.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace terminal {

CChartWidget::CChartWidget(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(320, 240);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CChartWidget::ModelChanged()
{
    update();
}

void CChartWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    CChartPainter(m_model).Paint(p, rect());
}

void CChartWidget::mouseMoveEvent(QMouseEvent* event)
{
    const int bar = CChartPainter(m_model).BarAtX(rect(), event->position().toPoint().x());
    if (bar != m_model.Cross()) {
        m_model.SetCross(bar);
        update();
    }
}

void CChartWidget::leaveEvent(QEvent*)
{
    if (m_model.Cross() >= 0) {
        m_model.SetCross(-1);
        update();
    }
}

void CChartWidget::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        m_model.MoveCross(-1);
        break;
    case Qt::Key_Right:
        m_model.MoveCross(1);
        break;
    case Qt::Key_Up:
        m_model.Zoom(0.8);
        break;
    case Qt::Key_Down:
        m_model.Zoom(1.25);
        break;
    case Qt::Key_Home:
        m_model.ShowAll();
        break;
    case Qt::Key_End:
        m_model.ShowLast(std::min(kRecentBars, m_model.BarCount() -
                                                   static_cast<int>(m_model.Series().firstShown)));
        break;
    case Qt::Key_Escape:
        if (m_model.Cross() < 0) {
            event->ignore();
            return;
        }
        m_model.SetCross(-1);
        break;
    default:
        // Typed codes go on to the window's keyboard wizard.
        event->ignore();
        return;
    }
    update();
}

void CChartWidget::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return;
    m_model.Zoom(delta > 0 ? 0.8 : 1.25);
    update();
}

} // namespace terminal
