// What the host handed the plug-in: one SModuleHost for the whole module, set
// by IPlugin::Initialise and by notification 50000, kept until the module is
// unloaded, never released. Its `reload` is the plug-in object the host
// initialised. Only the plug-in writes it; the dialog, its pages and the
// engine get it handed down (host/ModuleHost.h), and the platform layer reads
// the two services it calls itself from it (platform/ModuleState.h).
#pragma once

#include "host/ModuleHost.h"

namespace plugin {

SModuleHost& Host();

// Replaces what the plug-in holds, as Initialise and notification 50000
// would have set it (tests put a host of their own behind the module).
void SetHost(const SModuleHost& host);

} // namespace plugin
