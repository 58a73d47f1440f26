// Module-wide helpers: the host's DPI and pixel scaling, registered window
// messages, the host's message box and the widget application check.
#include "platform/Platform.h"

#include "platform/WinTypes.h"

#include "common/Text.h"
#include "plugin/HostPointers.h"

#include <QApplication>

#include <string>

namespace platform {

namespace {

// The registered names live with the application object so the module keeps
// no state of its own; without an application names hash to fixed ids.
uint32_t HashName(const char* name)
{
    uint32_t h = 2166136261u;
    for (const char* p = name; *p != '\0'; ++p) {
        h ^= static_cast<unsigned char>(*p);
        h *= 16777619u;
    }
    return 0xC000u + (h % 0x3FFFu);
}

} // namespace

int GetHostDpi()
{
    if (g_pHostRoot == nullptr)
        return 96;
    const int dpi = g_pHostRoot->GetScreenDpi();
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
    if (g_pMsgService == nullptr)
        return 0;
    const std::string gbk = common::Utf8ToGbk(text);
    return g_pMsgService->MessageBox(kMsgBoxOk, gbk.c_str(), 0, 0);
}

bool HasApplication()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace platform
