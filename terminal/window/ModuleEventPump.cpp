// Event-loop hooks for a loaded module.
#include "terminal/window/ModuleEventPump.h"

#include <QCoreApplication>
#include <QEvent>
#include <QInputEvent>
#include <QTimer>
#include <QWidget>

namespace terminal {

namespace {

// The events a host hands to pre-translation: input taken from the queue.
bool IsInput(QEvent::Type t)
{
    switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

// Events after which the module gets idle time again.
bool WakesIdle(QEvent::Type t)
{
    // MetaCall covers queued slot calls, and the last test takes in every application-defined
    // event. A repaint alone does not wake the module.
    return IsInput(t) || t == QEvent::Timer || t == QEvent::MetaCall ||
           t == QEvent::WindowActivate || t == QEvent::Show || t == QEvent::Close ||
           t >= QEvent::User;
}

} // namespace

// A filter on the application object sees events for objects throughout the main thread, so the
// application must exist before the pump does. A timer with interval 0 fires once the waiting
// events have been handled, which serves as the idle signal.
CModuleEventPump::CModuleEventPump(QObject* parent) : QObject(parent), m_idle(new QTimer(this))
{
    m_idle->setInterval(0);
    connect(m_idle, &QTimer::timeout, this, [this] { OnIdleTick(); });
    QCoreApplication::instance()->installEventFilter(this);
}

CModuleEventPump::~CModuleEventPump()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void CModuleEventPump::Attach(host::IPluginRegularDLL* module)
{
    m_module = module;
    // Forgets the last event, so a new module's first input is not taken for one travelling up.
    m_lastEvent = nullptr;
    m_lastTarget = nullptr;
    if (m_module)
        WakeIdle();
    else
        m_idle->stop();
}

bool CModuleEventPump::IdlePending() const
{
    return m_idle->isActive();
}

void CModuleEventPump::WakeIdle()
{
    // The count starts over at each waking event, but a timer already running is left alone.
    m_idleCount = 0;
    if (!m_idle->isActive())
        m_idle->start();
}

void CModuleEventPump::OnIdleTick()
{
    // If the module returns nonzero for 0 and 1 and zero for 2, it gets three calls and then rests
    // until WakeIdle. The count rises before OnIdle runs, so a reset made during the call stands.
    if (!m_module || m_module->OnIdle(m_idleCount++) == 0)
        m_idle->stop();
}

bool CModuleEventPump::eventFilter(QObject* watched, QEvent* event)
{
    // The idle timer's own ticks must not count as activity: each would set the count back to 0
    // and idling would not end.
    if (!m_module || watched == m_idle)
        return QObject::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (WakesIdle(type))
        WakeIdle();
    // Only input from the window system that is delivered to a widget counts; events made by the
    // program and the delivery to the native window object are left out.
    if (IsInput(type) && event->spontaneous() && watched->isWidgetType()) {
        // An unhandled input event travels up to the parents; the module sees
        // it once, as it was taken from the queue.
        auto* widget = static_cast<QWidget*>(watched);
        const quint64 stamp = static_cast<const QInputEvent*>(event)->timestamp();
        auto* lastWidget = m_lastTarget && m_lastTarget->isWidgetType()
                               ? static_cast<QWidget*>(m_lastTarget.data())
                               : nullptr;
        // A key ignored by an edit field arrives again at its parent panel with the same address,
        // type and timestamp, and the panel is an ancestor of the field, so it is not offered
        // twice.
        const bool travelling = event == m_lastEvent && type == m_lastType &&
                                stamp == m_lastTimestamp && lastWidget &&
                                widget != lastWidget && widget->isAncestorOf(lastWidget);
        m_lastEvent = event;
        m_lastType = type;
        m_lastTimestamp = stamp;
        m_lastTarget = watched;
        // A nonzero answer means the module has used the input, and returning true keeps it from
        // the widget.
        if (!travelling &&
            m_module->PreTranslateMessage(reinterpret_cast<host::SHostMessage*>(event)) != 0)
            return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace terminal
