// The module's state as the framework sees it: the host services it calls
// itself (the screen DPI, dialog templates and the message box), read from
// the plug-in's one record of what the host handed it. The framework keeps
// no other per-module state: windows, templates and strings are found
// through the module instance passed explicitly, so an entry from the host
// has no framework state to switch to.
#pragma once

#include "host/IHostRoot.h"
#include "host/IMessageService.h"
#include "host/ModuleHost.h"

namespace platform {

// Set by the plug-in (null: no host yet). The record stays the plug-in's.
void SetModuleHost(const SModuleHost* host);
const SModuleHost* CurrentModuleHost();
// The record's root object and message service, or null.
host::IHostRoot* HostRoot();
host::IMessageService* HostMessages();

} // namespace platform
