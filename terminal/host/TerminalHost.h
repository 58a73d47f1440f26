// CTerminalHost: the terminal's host root object. It owns the market and
// every host service over it (message box, market objects, goods by id,
// configuration store, board history, service 2015, financial indicators),
// keeps the command items a module adds, and loads and drives plug-in
// modules. Link `veltrum_terminal_host`.
//
// In tests:
//   auto host = terminal::CTerminalHost::Create(
//       terminal::CMarketBuilder().Calendar({20240102, 20240103}).Build());
//   host::IHostRoot* root = host.get();          // what a module is given
//   host->Messages();                            // texts of the message boxes shown
// Without a home folder the host makes a fresh temporary one and removes it
// when it is destroyed. Without a terminal UI it is headless: message boxes
// print to stderr and answer OK, no main window, no board chooser.
#pragma once

#include "host/IConfigStore.h"
#include "host/ICorporateActions.h"
#include "host/IFinance.h"
#include "host/IGoodsInfo.h"
#include "host/IHostRoot.h"
#include "host/IMarketObjects.h"
#include "host/IMessageService.h"
#include "host/IPluginInterfaces.h"
#include "host/IMarketPanel.h"
#include "host/IOwnFiles.h"
#include "terminal/command/ExitCodes.h"
#include "terminal/host/TerminalUi.h"
#include "terminal/model/Market.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace terminal {

class CBoardDirectory;
class CBoardHistoryService;
class CCommandSite;
class CConfigStore;
class CCorporateActionService;
class CFinanceIndicators;
class CGoodsRegistry;
class CHeadlessUi;
class CMarketObjects;
class CMarketPanelService;
class COwnFiles;
class CMessageService;
class CModuleLoader;
class CRequiredService2015;

struct STerminalOptions {
    // Host directory (UTF-8); a trailing '/' is added, the folder is created.
    // Empty: a fresh temporary folder, removed with the host.
    std::string homeDir;
    // Screen DPI; 0 takes the UI's (96 when headless).
    int dpi = 0;
    // The windowed terminal's UI (not owned; must outlive the host); null
    // makes the host headless.
    ITerminalUi* ui = nullptr;
    // Files of the host besides its configuration store (UTF-8): the market
    // store and the caches beside it, which no report may overwrite.
    std::vector<std::string> ownFiles;
};

// One item a module added to a command site.
struct SCommandItem {
    int32_t site = 0; // kCommandSiteMenu or kCommandSiteToolbar
    host::SCommandRecord record{};
    host::ICommandItemProvider* handler = nullptr;
    std::string text; // record text as UTF-8
};

// Outcome of loading a module; exitCode is what the program exits with.
enum class EModuleLoad : int {
    Ok = kExitOk,
    MissingModule = kExitMissingModule,  // the file cannot be opened
    MissingExport = kExitMissingExport,  // no factory, or it gives no plug-in object
    InitialiseRefused = kExitInitialiseRefused,
    AlreadyLoaded = kExitAlreadyLoaded,
};

struct SModuleLoadResult {
    EModuleLoad status = EModuleLoad::Ok;
    std::string error; // UTF-8, names the file; empty on success
    bool ok() const { return status == EModuleLoad::Ok; }
    int exitCode() const { return static_cast<int>(status); }
};

// Thrown by CTerminalHost::Create for a home folder path the module cannot
// take: refused input rather than a failure.
class CHomeRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CTerminalHost final : public host::IHostRoot {
public:
    static std::unique_ptr<CTerminalHost> Create(std::unique_ptr<CMarket> market,
                                                 STerminalOptions options = {});
    CTerminalHost(std::unique_ptr<CMarket> market, STerminalOptions options);
    // Unloads the module first (QueryClose, Release), then the services.
    ~CTerminalHost();
    CTerminalHost(const CTerminalHost&) = delete;
    CTerminalHost& operator=(const CTerminalHost&) = delete;

    // host::IHostRoot
    void GetHostDirectory(char* buffer256) override;
    int32_t QueryService(int32_t serviceId, void** out) override;
    host::ICommandSite* GetCommandSite(int32_t siteId) override;
    host::IHostTooltip* CreateTooltip(host::HostWnd owner, int32_t reserved) override;
    host::HostWnd GetMainWindow() override;
    int32_t GetScreenDpi() override;

    // The services, typed (the same objects QueryService hands out).
    host::IMessageService* MessageService();
    host::IMarketObjects* MarketObjects();
    host::IGoodsById* GoodsById();
    host::IConfigStore* ConfigStore();
    host::IBoardHistoryService* BoardHistory();
    host::IFinanceIndicators* FinanceIndicators();
    host::IBoardDirectory* BoardDirectory();
    host::IGoodsDirectory* GoodsDirectory();
    host::IInterfaceFactory* InterfaceFactory();
    // The market panels of this host's day series (the module queries them
    // as service kServiceMarketPanel).
    host::IMarketPanelService* MarketPanels();
    // Whether a path names one of the host's own files (service
    // kServiceOwnFiles).
    host::IOwnFiles* OwnFiles();
    // The corporate actions of the market's stocks (service
    // kServiceCorporateActions).
    host::ICorporateActionService* CorporateActions();
    // One more of them (UTF-8 path).
    void AddOwnFile(const std::string& path);
    // A further service under its id, e.g. the program's statement replay
    // (kServiceReplay), made above this layer. Not owned: it must outlive
    // the module's use of it (null takes it away again).
    void AddService(int32_t serviceId, void* service);

    // The goods with the full code (UTF-8, e.g. "SHHQ600000" or, once the
    // module registered it, "AIDX900001"), or null.
    host::IGoodsInfo* FindGoods(const std::string& fullCode);

    CMarket& Market();
    const std::string& HomeDir() const; // UTF-8, ends in '/'
    bool Headless() const;

    // Texts (UTF-8) of every message box shown, oldest first; thread-safe.
    std::vector<std::string> Messages() const;
    void ClearMessages();
    // Full codes (UTF-8) of the goods the module asked the host to show.
    std::vector<std::string> ShownGoods() const;

    // Items added to the command sites, in the order they came.
    std::vector<SCommandItem> CommandItems() const;
    // Runs the first item whose text (UTF-8) is text (any item when empty)
    // with the action; false when there is no such item.
    bool RunCommandItem(const std::string& text = {}, int32_t action = host::kCommandActionRun);

    // Loads a module with its factory, initialises it, loads the modules it
    // depends on when present and sends it the notifications it asked for
    // (50000, then 80000).
    SModuleLoadResult LoadModule(const std::string& path);
    // The same for a plug-in object already created (a module linked into
    // the test); the host releases it on unload.
    SModuleLoadResult AttachPlugin(host::IPlugin* plugin);
    // The loaded plug-in object, or null.
    host::IPlugin* Plugin();
    // File names of the dependency modules found beside the module and opened.
    std::vector<std::string> LoadedDependencies() const;
    // An exported symbol of the loaded module (e.g. its batch entry), or null.
    void* ModuleSymbol(const char* name) const;
    // Notifications sent to the plug-in so far, in order.
    std::vector<int32_t> SentNotifications() const;
    // Asks the plug-in whether it may close (true when it has no such
    // interface or nothing is loaded).
    bool QueryClose();
    // QueryClose, detaches everything the module registered, releases the
    // plug-in object and closes the module. Safe to call twice.
    void UnloadModule();

    // Called by the command sites.
    void AddCommandItem(int32_t site, const host::SCommandRecord& record,
                        host::ICommandItemProvider* handler);
    // Called by the message service, from any thread.
    int ShowMessage(const std::string& utf8Text);
    // Called by the market-objects service.
    bool ShowGoods(host::IGoodsInfo* goods);
    host::IBoard* ChooseBoard(host::HostWnd owner);

private:
    ITerminalUi& Ui();

    STerminalOptions m_options;
    std::string m_homeDir;
    bool m_ownsHomeDir = false;
    std::unique_ptr<CMarket> m_market;
    std::unique_ptr<CHeadlessUi> m_headlessUi;

    std::unique_ptr<CFinanceIndicators> m_finance; // before the goods: holds the dictionary
    std::unique_ptr<CGoodsRegistry> m_goods;
    std::unique_ptr<CBoardDirectory> m_boards;
    std::unique_ptr<CMessageService> m_messageService;
    std::unique_ptr<CMarketObjects> m_marketObjects;
    std::unique_ptr<CConfigStore> m_configStore;
    std::unique_ptr<CBoardHistoryService> m_boardHistory;
    std::unique_ptr<CRequiredService2015> m_service2015;
    std::unique_ptr<CCommandSite> m_menuSite;
    std::unique_ptr<CCommandSite> m_toolbarSite;
    std::unique_ptr<CModuleLoader> m_loader;
    // The panels every engine over this market shares.
    std::unique_ptr<CMarketPanelService> m_marketPanels;
    std::unique_ptr<COwnFiles> m_ownFiles;
    std::map<int32_t, void*> m_addedServices;
    std::unique_ptr<CCorporateActionService> m_actions;

    mutable std::mutex m_mutex; // guards the records below
    std::vector<std::string> m_messages;
    std::vector<std::string> m_shownGoods;
    std::vector<SCommandItem> m_commandItems;
};

} // namespace terminal
