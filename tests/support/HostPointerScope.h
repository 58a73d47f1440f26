// CHostPointerScope: the module-wide host pointers and the platform layer's
// host services set as the plug-in sets them, for the life of the scope; what
// was there before comes back at its end.
#pragma once

#include "host/ModuleHost.h"
#include "platform/ModuleState.h"
#include "plugin/HostPointers.h"

class CHostPointerScope {
public:
    explicit CHostPointerScope(const SModuleHost& host)
        : m_saved(plugin::HostPointers()),
          m_savedRoot(platform::HostRoot()),
          m_savedMessages(platform::HostMessages())
    {
        plugin::SetHostPointers(host);
    }
    ~CHostPointerScope()
    {
        plugin::SetHostPointers(m_saved);
        platform::SetHostServices(m_savedRoot, m_savedMessages);
    }
    CHostPointerScope(const CHostPointerScope&) = delete;
    CHostPointerScope& operator=(const CHostPointerScope&) = delete;

private:
    SModuleHost m_saved;
    host::IHostRoot* m_savedRoot;
    host::IMessageService* m_savedMessages;
};
