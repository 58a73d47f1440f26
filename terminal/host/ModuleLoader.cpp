// Module loading with dlopen, initialisation, notifications and unloading.
#include "terminal/host/ModuleLoader.h"

#include "terminal/command/CommandIo.h"
#include "terminal/host/TerminalHost.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>

namespace terminal {

namespace {

constexpr int32_t kHostNotificationOrder[] = {host::kNotifyFinanceReady,
                                              host::kNotifyCommandsReady};

// A dependency is loaded only by a plain file name from the module's own
// folder, never by a path the module chose.
bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

SModuleLoadResult Failure(EModuleLoad status, std::string error)
{
    SModuleLoadResult r;
    r.status = status;
    r.error = std::move(error);
    return r;
}

} // namespace

CModuleLoader::CModuleLoader(host::IHostRoot& root, std::function<void()> afterRelease)
    : m_root(root), m_afterRelease(std::move(afterRelease))
{
}

CModuleLoader::~CModuleLoader()
{
    Unload();
}

void* CModuleLoader::Symbol(const char* name) const
{
    return m_handle && name ? dlsym(m_handle, name) : nullptr;
}

std::vector<int32_t> CModuleLoader::NotificationOrder(const int32_t* requested)
{
    std::vector<int32_t> out;
    if (requested == nullptr)
        return out;
    for (int32_t id : kHostNotificationOrder)
        for (const int32_t* p = requested; *p != 0; ++p)
            if (*p == id) {
                out.push_back(id);
                break;
            }
    return out;
}

SModuleLoadResult CModuleLoader::Load(const std::string& path)
{
    if (m_plugin != nullptr)
        return Failure(EModuleLoad::AlreadyLoaded, "a module is already loaded: " + path);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return Failure(EModuleLoad::MissingModule, "module not found: " + path);
    dlerror();
    // A closed module's code stays mapped: what it registered with shared
    // libraries (the C++ runtime, Qt) may still point into it.
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (m_handle == nullptr) {
        const char* why = dlerror();
        return Failure(EModuleLoad::MissingModule,
                       "cannot load module " + path + ": " + (why != nullptr ? why : "unknown"));
    }
    auto factory = reinterpret_cast<host::PfnGetPluginObject>(
        dlsym(m_handle, host::kPluginFactoryName));
    if (factory == nullptr) {
        CloseHandles();
        return Failure(EModuleLoad::MissingExport, std::string("module ") + path +
                                                       " has no export " +
                                                       host::kPluginFactoryName);
    }
    auto* plugin = static_cast<host::IPlugin*>(factory(host::kPluginVersion, host::kIfacePlugin));
    if (plugin == nullptr) {
        CloseHandles();
        return Failure(EModuleLoad::MissingExport,
                       "module " + path + " gives no plug-in object");
    }
    m_moduleDir = std::filesystem::path(path).parent_path().string();
    SModuleLoadResult result = Attach(plugin);
    if (!result.ok())
        result.error = "module " + path + ": " + result.error;
    return result;
}

SModuleLoadResult CModuleLoader::Attach(host::IPlugin* plugin)
{
    if (plugin == nullptr)
        return Failure(EModuleLoad::MissingExport, "no plug-in object");
    if (m_plugin != nullptr)
        return Failure(EModuleLoad::AlreadyLoaded, "a module is already loaded");
    LoadDependencies(plugin->GetDependencies());
    if (plugin->Initialise(&m_root) == 0) {
        plugin->Release();
        if (m_afterRelease)
            m_afterRelease();
        CloseHandles();
        return Failure(EModuleLoad::InitialiseRefused, "the plug-in refused to initialise");
    }
    m_plugin = plugin;
    m_sent.clear();
    for (int32_t id : NotificationOrder(plugin->GetNotifications())) {
        m_sent.push_back(id);
        plugin->OnNotify(id);
    }
    return {};
}

void CModuleLoader::LoadDependencies(const char* const* names)
{
    // Dependencies are optional companions beside the module; a missing one
    // is not an error, and a plug-in linked into the program has none.
    if (names == nullptr || m_moduleDir.empty())
        return;
    for (const char* const* p = names; *p != nullptr; ++p) {
        const std::string name = *p;
        if (!IsPlainFileName(name))
            continue;
        const std::filesystem::path file = std::filesystem::path(m_moduleDir) / name;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec))
            continue;
        if (void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
            m_dependencies.push_back(handle);
            m_dependencyNames.push_back(name);
        } else {
            const char* why = dlerror();
            PrintError(stderr, kProgramName,
                       "dependency " + file.string() + " not loaded: " + (why != nullptr ? why : "unknown"));
        }
    }
}

bool CModuleLoader::QueryClose()
{
    if (m_plugin == nullptr)
        return true;
    auto* query = static_cast<host::IPluginQueryClose*>(
        m_plugin->GetInterface(host::kIfacePluginQueryClose));
    return query == nullptr || query->QueryClose() != 0;
}

void CModuleLoader::Unload()
{
    if (m_plugin != nullptr) {
        QueryClose();
        host::IPlugin* plugin = m_plugin;
        m_plugin = nullptr;
        plugin->Release();
        if (m_afterRelease)
            m_afterRelease();
    }
    CloseHandles();
}

void CModuleLoader::CloseHandles()
{
    if (m_handle != nullptr) {
        dlclose(m_handle);
        m_handle = nullptr;
    }
    for (auto it = m_dependencies.rbegin(); it != m_dependencies.rend(); ++it)
        dlclose(*it);
    m_dependencies.clear();
    m_dependencyNames.clear();
    m_moduleDir.clear();
}

} // namespace terminal
