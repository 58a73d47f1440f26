// A small plug-in module for the loader tests. It reports every call from
// the host as a message box ("Initialise", "notify 50000", "QueryClose",
// "Release"), asks for the notifications 80000, 50000 and 12345 in that
// order and names two dependencies and one path that must not be followed.
// Built with FAKE_REFUSE it refuses to initialise.
#include "host/IHostRoot.h"
#include "host/IMessageService.h"
#include "host/IPluginInterfaces.h"

#include <string>

namespace {

host::IMessageService* g_messages = nullptr;

void Say(const std::string& text)
{
    if (g_messages != nullptr)
        g_messages->MessageBox(host::kMessageBoxOk, text.c_str(), 0, 0);
}

class CFakeModulePlugin final : public host::IPlugin, public host::IPluginQueryClose {
public:
    void* GetInterface(int32_t id) override
    {
        if (id == host::kIfacePlugin || id == host::kIfacePluginAlias)
            return static_cast<host::IPlugin*>(this);
        if (id == host::kIfacePluginQueryClose)
            return static_cast<host::IPluginQueryClose*>(this);
        return nullptr;
    }
    const char* const* GetDependencies() override
    {
        static const char* const kDependencies[] = {"Quantor.dll", "QuantorUI.dll",
                                                    "../Quantor.dll", nullptr};
        return kDependencies;
    }
    const int32_t* GetNotifications() override
    {
        static const int32_t kNotifications[] = {80000, 50000, 12345, 0};
        return kNotifications;
    }
    int32_t Initialise(host::IHostRoot* root) override
    {
        void* service = nullptr;
        root->QueryService(host::kServiceMessages, &service);
        g_messages = static_cast<host::IMessageService*>(service);
        Say("Initialise");
#ifdef FAKE_REFUSE
        return 0;
#else
        return 1;
#endif
    }
    void OnNotify(int32_t id) override { Say("notify " + std::to_string(id)); }
    void Release() override
    {
        Say("Release");
        delete this;
    }
    int32_t QueryClose() override
    {
        Say("QueryClose");
        return 1;
    }

private:
    ~CFakeModulePlugin() = default;
};

} // namespace

extern "C" __attribute__((visibility("default"))) void* DllGetPluginObject2017(int32_t version,
                                                                              int32_t id)
{
    if (version != 1)
        return nullptr;
    auto* plugin = new CFakeModulePlugin;
    void* iface = plugin->GetInterface(id);
    if (iface == nullptr)
        plugin->Release();
    return iface;
}
