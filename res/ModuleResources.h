// CModuleResources: the module instance handed to the host, through which
// the host finds the module's strings and dialog templates.
#pragma once

#include "host/IMessageService.h"

namespace res {

class CModuleResources final : public host::IModuleResources {
public:
    const char* FindString(int32_t id) override;
    const void* FindDialogTemplate(int32_t id) override;
};

} // namespace res
