// CVeltrumApp: the module's application object, one per loaded module. Its
// resource table is the module instance the module hands to the host.
#pragma once

#include "host/IMessageService.h"
#include "host/IPluginInterfaces.h"
#include "res/ModuleResources.h"

#include <cstdint>

class CVeltrumApp {
public:
    CVeltrumApp() = default;
    CVeltrumApp(const CVeltrumApp&) = delete;
    CVeltrumApp& operator=(const CVeltrumApp&) = delete;

    // The one instance, constructed when the module is loaded.
    static CVeltrumApp& Get();

    host::HModuleInstance GetInstance() { return &m_resources; }

    // Thread-level message pre-translation and idle processing. The module's
    // windows receive their input from the host's own event loop, so there is
    // nothing to translate and no idle work: both answer 0.
    int32_t PreTranslateMessage(host::SHostMessage* message);
    int32_t OnIdle(int32_t idleCount);

private:
    res::CModuleResources m_resources;
};
