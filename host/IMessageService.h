// Service 45: board keys, message boxes, the module's strings and dialog
// templates; and the resource table through which a module instance offers
// its strings and templates to the host.
#pragma once

#include "host/HostTypes.h"

#include <cstdint>

namespace host {

// A module instance: the module's own resources. The host answers string
// and template requests for a module from this table.
struct IModuleResources {
    // The string with the given id (GBK), or null.
    virtual const char* FindString(int32_t id) = 0;
    // The dialog template with the given id (its form is the module's), or
    // null.
    virtual const void* FindDialogTemplate(int32_t id) = 0;

protected:
    ~IModuleResources() = default;
};
using HModuleInstance = IModuleResources*;

// What the host gives for a dialog template request.
struct SDialogTemplateRef {
    const void* pTemplate;    // the template in memory
    const void* pControlData; // control-initialisation data, or null
    HModuleInstance instance; // the module to create the window with
};

struct IMessageService {
    // Writes the key of the board with the given path into a 256-byte
    // buffer; non-zero when the path names a board.
    virtual int32_t GetBoardKey(int32_t reserved, const char* path,
                                char* buffer256) = 0;
    // Modal message box (type kMessageBoxOk) owned by the host's main window;
    // callable from any thread. Returns the button pressed.
    virtual int32_t MessageBox(int32_t type, const char* text, int32_t reserved1,
                               int32_t reserved2) = 0;
    // Copies string id of the module into buffer (NUL-terminated, cut to
    // size); returns the number of bytes copied without the NUL, 0 if none.
    virtual int32_t LoadString(HModuleInstance instance, int32_t id,
                               char* buffer, int32_t size) = 0;
    // The template to create dialog id of the module with, or null.
    virtual const SDialogTemplateRef* GetDialogTemplate(HModuleInstance instance,
                                                        int32_t id,
                                                        int32_t reserved) = 0;

protected:
    ~IMessageService() = default;
};

} // namespace host
