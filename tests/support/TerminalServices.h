// ModuleHostOf: the terminal host's services as the plug-in takes them when
// it is initialised, for tests that run module code over the terminal host.
#pragma once

#include "host/ModuleHost.h"
#include "terminal/host/EngineServices.h"
#include "terminal/host/TerminalHost.h"

namespace support {

// No plug-in object to reload.
inline SModuleHost ModuleHostOf(terminal::CTerminalHost& host)
{
    return terminal::EngineServicesOf(host);
}

} // namespace support
