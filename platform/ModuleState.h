// The module's framework state. CModuleStateGuard switches to it for the
// length of one host call and restores the caller's on return; the dialog
// framework here keeps no per-module window state (windows, templates and
// strings are found through the module instance passed explicitly), so the
// guard has nothing to switch; it marks every entry from the host all the
// same. The only state is the two host services the framework itself calls
// (the screen DPI, dialog templates and the message box), which the plug-in
// hands over once when the host initialises it.
#pragma once

#include "host/IHostRoot.h"
#include "host/IMessageService.h"

namespace platform {

class CModuleStateGuard {
public:
    CModuleStateGuard() {}
    ~CModuleStateGuard() {}
    CModuleStateGuard(const CModuleStateGuard&) = delete;
    CModuleStateGuard& operator=(const CModuleStateGuard&) = delete;
};

// Set by the plug-in (either may be null: no host yet, or none any more).
void SetHostServices(host::IHostRoot* root, host::IMessageService* messages);
host::IHostRoot* HostRoot();
host::IMessageService* HostMessages();

} // namespace platform
