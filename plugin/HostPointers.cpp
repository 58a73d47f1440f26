// The module's one record of the host services (see HostPointers.h).
#include "plugin/HostPointers.h"

#include "platform/ModuleState.h"

namespace plugin {

namespace {

SModuleHost g_host;

} // namespace

SModuleHost& Host()
{
    return g_host;
}

void SetHost(const SModuleHost& host)
{
    g_host = host;
    platform::SetModuleHost(&g_host);
}

} // namespace plugin
