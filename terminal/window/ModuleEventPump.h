// CModuleEventPump: gives a loaded module the event-loop hooks a host gives
// its plug-ins: input events pass through the module's message
// pre-translation first, and when the queue has gone quiet the module gets
// idle calls with a rising count until it wants no more.
#pragma once

#include "host/IPluginInterfaces.h"

#include <QEvent>
#include <QObject>
#include <QPointer>

class QTimer;

namespace terminal {

class CModuleEventPump : public QObject {
    Q_OBJECT
public:
    explicit CModuleEventPump(QObject* parent = nullptr);
    ~CModuleEventPump() override;

    // Starts serving the module (module-owned pointer); null stops.
    void Attach(host::IPluginRegularDLL* module);
    bool IdlePending() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnIdleTick();
    void WakeIdle();

    host::IPluginRegularDLL* m_module = nullptr;
    QTimer* m_idle;
    int m_idleCount = 0;
    // The input event last pre-translated and the widget it was meant for,
    // to tell its travel up to the parents from a new event. Events are
    // often made at the same address one after the other, so the address
    // alone does not tell them apart: type and timestamp are compared too.
    const QEvent* m_lastEvent = nullptr;
    QEvent::Type m_lastType = QEvent::None;
    quint64 m_lastTimestamp = 0;
    QPointer<QObject> m_lastTarget;
};

} // namespace terminal
