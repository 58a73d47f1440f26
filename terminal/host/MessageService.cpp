// Message boxes, string loading and dialog templates of service 45.
#include "terminal/host/MessageService.h"

#include "common/Text.h"
#include "terminal/host/BoardDirectory.h"
#include "terminal/host/HostBoard.h"
#include "terminal/host/TerminalHost.h"

#include <cstring>
#include <string_view>

namespace terminal {

namespace {

// Longest prefix of the GBK text that fits limit bytes without splitting a
// double-byte character.
std::size_t GbkFit(std::string_view gbk, std::size_t limit)
{
    std::size_t i = 0;
    while (i < gbk.size()) {
        const std::size_t len = static_cast<unsigned char>(gbk[i]) >= 0x81 ? 2 : 1;
        // Stops before a character that would pass the limit, or a lead byte with nothing after
        // it. With limit 4, one ASCII and two double-byte characters (5 bytes) give 3, as 3 + 2 is
        // over 4.
        if (i + len > limit || i + len > gbk.size())
            break;
        i += len;
    }
    return i;
}

} // namespace

// Tries the text as a path first and as a key second. The buffer must hold 256 bytes; it is
// emptied before the lookup, so a failed call leaves an empty string.
int32_t CMessageService::GetBoardKey(int32_t, const char* path, char* buffer256)
{
    if (buffer256 == nullptr)
        return 0;
    buffer256[0] = '\0';
    if (path == nullptr)
        return 0;
    const CHostBoard* board = m_boards.FindByPath(path);
    if (board == nullptr)
        board = m_boards.FindByKey(path);
    if (board == nullptr)
        return 0;
    const std::size_t n = std::min<std::size_t>(board->Key().size(), 255);
    std::memcpy(buffer256, board->Key().data(), n);
    buffer256[n] = '\0';
    return 1;
}

int32_t CMessageService::MessageBox(int32_t, const char* text, int32_t, int32_t)
{
    return m_host.ShowMessage(common::GbkToUtf8(text != nullptr ? text : ""));
}

int32_t CMessageService::LoadString(host::HModuleInstance instance, int32_t id, char* buffer,
                                    int32_t size)
{
    if (buffer == nullptr || size <= 0)
        return 0;
    buffer[0] = '\0';
    const char* text = instance != nullptr ? instance->FindString(id) : nullptr;
    if (text == nullptr)
        return 0;
    // One byte is kept for the terminator, so size 1 yields an empty string and the result 0, the
    // same result as for a missing string.
    const std::size_t n = GbkFit(text, static_cast<std::size_t>(size) - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return static_cast<int32_t>(n);
}

const host::SDialogTemplateRef* CMessageService::GetDialogTemplate(host::HModuleInstance instance,
                                                                   int32_t id, int32_t)
{
    if (instance == nullptr)
        return nullptr;
    const void* tpl = instance->FindDialogTemplate(id);
    if (tpl == nullptr)
        return nullptr;
    std::lock_guard lock(m_templateMutex);
    // Entries of a std::map do not move when others are added, so earlier pointers hold; asking
    // again for the same instance and id refills the same entry.
    host::SDialogTemplateRef& ref = m_templates[{instance, id}];
    ref = {tpl, nullptr, instance};
    return &ref;
}

} // namespace terminal
