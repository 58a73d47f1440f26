// CMessageService (service 45): board keys, message boxes and a module's own
// strings and dialog templates, read from its resource table.
#pragma once

#include "host/IMessageService.h"

#include <map>
#include <mutex>
#include <utility>

namespace terminal {

class CBoardDirectory;
class CTerminalHost;

class CMessageService final : public host::IMessageService {
public:
    // host and boards must outlive the service.
    CMessageService(CTerminalHost& host, CBoardDirectory& boards) : m_host(host), m_boards(boards) {}

    int32_t GetBoardKey(int32_t reserved, const char* path, char* buffer256) override;
    // Any thread: the box is shown by the host, which records its text.
    int32_t MessageBox(int32_t type, const char* text, int32_t reserved1,
                       int32_t reserved2) override;
    int32_t LoadString(host::HModuleInstance instance, int32_t id, char* buffer,
                       int32_t size) override;
    const host::SDialogTemplateRef* GetDialogTemplate(host::HModuleInstance instance, int32_t id,
                                                      int32_t reserved) override;

private:
    CTerminalHost& m_host;
    CBoardDirectory& m_boards;
    std::mutex m_templateMutex;
    // Handed-out references stay valid for the life of the host.
    std::map<std::pair<host::HModuleInstance, int32_t>, host::SDialogTemplateRef> m_templates;
};

} // namespace terminal
