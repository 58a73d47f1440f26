// CModuleLoader: opens a plug-in module, gets its plug-in object through the
// exported factory, initialises it with the host root, loads the modules it
// depends on when they are present, sends the notifications it asked for,
// and on unload asks QueryClose, releases the object and closes the module.
#pragma once

#include "host/IHostRoot.h"
#include "host/IPluginInterfaces.h"

#include <functional>
#include <string>
#include <vector>

namespace terminal {

struct SModuleLoadResult;

class CModuleLoader {
public:
    // afterRelease runs right after the plug-in object is released, while
    // the module is still open (the host drops what the module registered).
    CModuleLoader(host::IHostRoot& root, std::function<void()> afterRelease);
    ~CModuleLoader();
    CModuleLoader(const CModuleLoader&) = delete;
    CModuleLoader& operator=(const CModuleLoader&) = delete;

    SModuleLoadResult Load(const std::string& path);
    SModuleLoadResult Attach(host::IPlugin* plugin);

    host::IPlugin* Plugin() const { return m_plugin; }
    const std::vector<int32_t>& SentNotifications() const { return m_sent; }
    // An exported symbol of the loaded module (a function it offers besides
    // its factory), or null.
    void* Symbol(const char* name) const;
    // Names of the dependency modules found and opened.
    const std::vector<std::string>& LoadedDependencies() const { return m_dependencyNames; }

    bool QueryClose();
    void Unload();

    // The notifications to send for the plug-in's list, in the host's order.
    static std::vector<int32_t> NotificationOrder(const int32_t* requested);

private:
    void LoadDependencies(const char* const* names);
    void CloseHandles();

    host::IHostRoot& m_root;
    std::function<void()> m_afterRelease;
    void* m_handle = nullptr;
    std::string m_moduleDir;
    std::vector<void*> m_dependencies;
    std::vector<std::string> m_dependencyNames;
    host::IPlugin* m_plugin = nullptr;
    std::vector<int32_t> m_sent;
};

} // namespace terminal
