// The one place where the plug-in object gets its main dialog. The user-
// interface library implements CreateMainDialog in ui/MainDialog.cpp; tests
// of the plug-in object put their own dialog behind it.
#pragma once

#include "host/HostTypes.h"
#include "host/IMessageService.h"
#include "host/ModuleHost.h"

#include <memory>

namespace plugin {

// The main dialog as the plug-in object drives it.
class IMainDialog {
public:
    virtual ~IMainDialog() = default;
    // Makes the dialog's window the active window.
    virtual void Activate() = 0;
    // Centres the window on its owner, shows it (normal show command) and
    // brings it to the top.
    virtual void CenterShowRaise() = 0;
    // Sets the worker's stop request of a running simulation; does not wait.
    virtual void StopRun() = 0;
    // Destroys the window: stops and waits for a running simulation, tears
    // down the relay. Called once before the object is deleted.
    virtual void DestroyWindow() = 0;
};

// Constructs the main dialog and creates its window modeless from its
// template, owned by owner, with the module instance, over the host's
// services. Null when the window cannot be created (no template, no widget
// application).
std::unique_ptr<IMainDialog> CreateMainDialog(host::HostWnd owner,
                                              host::HModuleInstance instance,
                                              const SModuleHost& services);

} // namespace plugin
