// CHostPointerScope: the plug-in's record of the host services set as the
// plug-in sets it (the platform layer reading from it), for the life of the
// scope; what was there before comes back at its end.
#pragma once

#include "host/ModuleHost.h"
#include "platform/ModuleState.h"
#include "plugin/HostPointers.h"

class CHostPointerScope {
public:
    explicit CHostPointerScope(const SModuleHost& host)
        : m_saved(plugin::Host()), m_savedPlatform(platform::CurrentModuleHost())
    {
        plugin::SetHost(host);
    }
    ~CHostPointerScope()
    {
        plugin::SetHost(m_saved);
        platform::SetModuleHost(m_savedPlatform);
    }
    CHostPointerScope(const CHostPointerScope&) = delete;
    CHostPointerScope& operator=(const CHostPointerScope&) = delete;

private:
    SModuleHost m_saved;
    const SModuleHost* m_savedPlatform;
};
