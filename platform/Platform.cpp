// Module-wide helpers: the host services the framework calls, the host's DPI
// and pixel scaling, registered window messages, the host's message box and
// the widget application check.
#include "platform/Platform.h"

#include "platform/WinTypes.h"

#include "common/Text.h"
#include "platform/ModuleState.h"

#include <QApplication>

#include <string>

namespace platform {

namespace {

// A registered name hashes to a fixed id, with or without an application:
// no table of names is kept, so the same name gives the same id in every
// module of the process.
uint32_t HashName(const char* name)
{
    uint32_t h = 2166136261u;
    for (const char* p = name; *p != '\0'; ++p) {
        h ^= static_cast<unsigned char>(*p);
        h *= 16777619u;
    }
    return 0xC000u + (h % 0x3FFFu);
}

const SModuleHost* s_pModuleHost = nullptr;

} // namespace

void SetModuleHost(const SModuleHost* host)
{
    s_pModuleHost = host;
}

const SModuleHost* CurrentModuleHost()
{
    return s_pModuleHost;
}

host::IHostRoot* HostRoot()
{
    return s_pModuleHost != nullptr ? s_pModuleHost->root : nullptr;
}

host::IMessageService* HostMessages()
{
    return s_pModuleHost != nullptr ? s_pModuleHost->messages : nullptr;
}

int GetHostDpi()
{
    host::IHostRoot* root = HostRoot();
    if (root == nullptr)
        return 96;
    const int dpi = root->GetScreenDpi();
    return dpi > 0 ? dpi : 96;
}

int ScaleDpi(int n)
{
    return n * GetHostDpi() / 96;
}

int PointsToPixels(int pointSize)
{
    const long long p = static_cast<long long>(pointSize) * GetHostDpi();
    return static_cast<int>((p + 36) / 72);
}

uint32_t RegisterWindowMessage(const char* name)
{
    // The same name gives the same id; a name's id never depends on the
    // order of registration.
    return HashName(name != nullptr ? name : "");
}

int HostMessageBox(std::string_view text)
{
    host::IMessageService* messages = HostMessages();
    if (messages == nullptr)
        return 0;
    const std::string gbk = common::Utf8ToGbk(text);
    return messages->MessageBox(kMsgBoxOk, gbk.c_str(), 0, 0);
}

bool HasApplication()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace platform
