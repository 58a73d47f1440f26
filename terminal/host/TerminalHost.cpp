// The host root object: home folder, services, command items, module loading.
#include "terminal/host/TerminalHost.h"

#include "common/Text.h"
#include "terminal/command/CommandIo.h"
#include "terminal/host/BoardDirectory.h"
#include "terminal/host/BoardHistoryService.h"
#include "terminal/host/CommandSite.h"
#include "terminal/host/CorporateActionService.h"
#include "terminal/host/FinanceIndicators.h"
#include "terminal/host/GoodsRegistry.h"
#include "terminal/host/HeadlessUi.h"
#include "terminal/host/MarketObjects.h"
#include "terminal/host/MessageService.h"
#include "terminal/host/ModuleLoader.h"
#include "terminal/host/MarketPanelService.h"
#include "terminal/host/OwnFiles.h"
#include "terminal/store/ConfigStore.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace terminal {

namespace {

std::string MakeTemporaryHome()
{
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec)
        base = "/tmp";
    std::string pattern = (base / "veltrum-home-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary home folder in " + base.string());
    return pattern;
}

std::string WithTrailingSlash(std::string dir)
{
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

// Why the module could not use the folder, or empty: it builds its file
// paths from the folder's GBK text, copied into 256-byte buffers, and takes
// a backslash in it for a folder separator.
std::string HomeDirProblem(const std::string& dir)
{
    if (dir.find('\\') != std::string::npos)
        return "home folder path has a backslash, which the module would take for a folder "
               "separator: " + dir;
    if (!common::FitsGbk(dir))
        return "home folder path has characters outside GBK: " + dir;
    if (common::Utf8ToGbk(dir).size() >= 256)
        return "home folder path too long (at most 255 bytes): " + dir;
    return {};
}

} // namespace

std::unique_ptr<CTerminalHost> CTerminalHost::Create(std::unique_ptr<CMarket> market,
                                                     STerminalOptions options)
{
    return std::make_unique<CTerminalHost>(std::move(market), std::move(options));
}

CTerminalHost::CTerminalHost(std::unique_ptr<CMarket> market, STerminalOptions options)
    : m_options(std::move(options)), m_market(std::move(market)),
      m_marketPanels(std::make_unique<CMarketPanelService>()),
      m_ownFiles(std::make_unique<COwnFiles>()),
      m_actions(std::make_unique<CCorporateActionService>())
{
    if (!m_market)
        m_market = std::make_unique<CMarket>();
    m_ownsHomeDir = m_options.homeDir.empty();
    m_homeDir = WithTrailingSlash(m_ownsHomeDir ? MakeTemporaryHome() : m_options.homeDir);
    const std::string problem = HomeDirProblem(m_homeDir);
    if (!problem.empty()) {
        if (m_ownsHomeDir) {
            std::error_code ec;
            std::filesystem::remove_all(m_homeDir, ec);
        }
        throw CHomeRefused(problem);
    }
    if (!m_ownsHomeDir) {
        std::error_code ec;
        std::filesystem::create_directories(m_homeDir, ec);
        if (ec)
            throw std::runtime_error("cannot create the home folder " + m_homeDir + ": " +
                                     ec.message());
    }
    if (m_options.ui == nullptr)
        m_headlessUi = std::make_unique<CHeadlessUi>();

    m_finance = std::make_unique<CFinanceIndicators>();
    m_goods = std::make_unique<CGoodsRegistry>(*m_market, m_finance->Dictionary());
    m_finance->SetGoods(m_goods.get());
    m_boards = std::make_unique<CBoardDirectory>(*m_market, *m_goods);
    m_messageService = std::make_unique<CMessageService>(*this, *m_boards);
    m_marketObjects = std::make_unique<CMarketObjects>(*this, *m_boards, *m_goods, *m_finance);
    m_boardHistory = std::make_unique<CBoardHistoryService>(*m_market);
    m_service2015 = std::make_unique<CRequiredService2015>();
    m_menuSite = std::make_unique<CCommandSite>(*this, host::kCommandSiteMenu);
    m_toolbarSite = std::make_unique<CCommandSite>(*this, host::kCommandSiteToolbar);

    m_configStore = std::make_unique<CConfigStore>();
    m_ownFiles->Add(CConfigStore::PathFor(m_homeDir));
    for (const std::string& file : m_options.ownFiles)
        m_ownFiles->Add(std::filesystem::u8path(file));
    std::string error;
    if (!m_configStore->Open(CConfigStore::PathFor(m_homeDir), error))
        PrintError(stderr, kProgramName, error);

    m_loader = std::make_unique<CModuleLoader>(*this, [this] {
        m_finance->DetachPlugin();
        std::lock_guard lock(m_mutex);
        m_commandItems.clear();
    });
}

CTerminalHost::~CTerminalHost()
{
    UnloadModule();
    m_loader.reset();
    m_configStore.reset();
    if (m_ownsHomeDir) {
        std::error_code ec;
        std::filesystem::remove_all(m_homeDir, ec);
    }
}

ITerminalUi& CTerminalHost::Ui()
{
    return m_options.ui != nullptr ? *m_options.ui : *m_headlessUi;
}

void CTerminalHost::GetHostDirectory(char* buffer256)
{
    if (buffer256 == nullptr)
        return;
    const std::string gbk = common::Utf8ToGbk(m_homeDir);
    const std::size_t n = std::min<std::size_t>(gbk.size(), 255);
    std::memcpy(buffer256, gbk.data(), n);
    buffer256[n] = '\0';
}

int32_t CTerminalHost::QueryService(int32_t serviceId, void** out)
{
    void* service = nullptr;
    switch (serviceId) {
    case host::kServiceMessages:
        service = static_cast<host::IMessageService*>(m_messageService.get());
        break;
    case host::kServiceConfigStore:
        service = static_cast<host::IConfigStore*>(m_configStore.get());
        break;
    case host::kServiceGoodsById:
        service = static_cast<host::IGoodsById*>(m_goods.get());
        break;
    case host::kServiceMarketObjects:
        service = static_cast<host::IMarketObjects*>(m_marketObjects.get());
        break;
    case host::kServiceBoardHistory:
        service = static_cast<host::IBoardHistoryService*>(m_boardHistory.get());
        break;
    case host::kServiceRequired2015:
        service = static_cast<host::IRequiredService2015*>(m_service2015.get());
        break;
    case host::kServiceMarketPanel:
        service = static_cast<host::IMarketPanelService*>(m_marketPanels.get());
        break;
    case host::kServiceOwnFiles:
        service = static_cast<host::IOwnFiles*>(m_ownFiles.get());
        break;
    case host::kServiceCorporateActions:
        service = static_cast<host::ICorporateActionService*>(m_actions.get());
        break;
    default:
        if (const auto added = m_addedServices.find(serviceId); added != m_addedServices.end())
            service = added->second;
        break;
    }
    if (out != nullptr)
        *out = service;
    return service != nullptr ? 1 : 0;
}

host::ICommandSite* CTerminalHost::GetCommandSite(int32_t siteId)
{
    if (siteId == host::kCommandSiteMenu)
        return m_menuSite.get();
    if (siteId == host::kCommandSiteToolbar)
        return m_toolbarSite.get();
    return nullptr;
}

host::IHostTooltip* CTerminalHost::CreateTooltip(host::HostWnd owner, int32_t)
{
    return Ui().CreateTooltip(owner);
}

host::HostWnd CTerminalHost::GetMainWindow()
{
    return Ui().MainWindow();
}

int32_t CTerminalHost::GetScreenDpi()
{
    if (m_options.dpi > 0)
        return m_options.dpi;
    const int dpi = Ui().ScreenDpi();
    return dpi > 0 ? dpi : 96;
}

host::IMessageService* CTerminalHost::MessageService() { return m_messageService.get(); }
host::IMarketObjects* CTerminalHost::MarketObjects() { return m_marketObjects.get(); }
host::IGoodsById* CTerminalHost::GoodsById() { return m_goods.get(); }
host::IConfigStore* CTerminalHost::ConfigStore() { return m_configStore.get(); }
host::IBoardHistoryService* CTerminalHost::BoardHistory() { return m_boardHistory.get(); }
host::IFinanceIndicators* CTerminalHost::FinanceIndicators() { return m_finance.get(); }
host::IBoardDirectory* CTerminalHost::BoardDirectory() { return m_boards.get(); }
host::IGoodsDirectory* CTerminalHost::GoodsDirectory() { return m_goods.get(); }
host::IInterfaceFactory* CTerminalHost::InterfaceFactory() { return &m_marketObjects->Factory(); }

host::IMarketPanelService* CTerminalHost::MarketPanels()
{
    return m_marketPanels.get();
}

host::IOwnFiles* CTerminalHost::OwnFiles()
{
    return m_ownFiles.get();
}

host::ICorporateActionService* CTerminalHost::CorporateActions()
{
    return m_actions.get();
}

void CTerminalHost::AddOwnFile(const std::string& path)
{
    m_ownFiles->Add(std::filesystem::u8path(path));
}

// Set up before the module is loaded; QueryService reads the table unguarded.
void CTerminalHost::AddService(int32_t serviceId, void* service)
{
    if (service != nullptr)
        m_addedServices[serviceId] = service;
    else
        m_addedServices.erase(serviceId);
}

host::IGoodsInfo* CTerminalHost::FindGoods(const std::string& fullCode)
{
    return m_goods->Find(fullCode);
}

CMarket& CTerminalHost::Market() { return *m_market; }
const std::string& CTerminalHost::HomeDir() const { return m_homeDir; }
bool CTerminalHost::Headless() const { return m_options.ui == nullptr; }

std::vector<std::string> CTerminalHost::Messages() const
{
    std::lock_guard lock(m_mutex);
    return m_messages;
}

void CTerminalHost::ClearMessages()
{
    std::lock_guard lock(m_mutex);
    m_messages.clear();
}

std::vector<std::string> CTerminalHost::ShownGoods() const
{
    std::lock_guard lock(m_mutex);
    return m_shownGoods;
}

std::vector<SCommandItem> CTerminalHost::CommandItems() const
{
    std::lock_guard lock(m_mutex);
    return m_commandItems;
}

bool CTerminalHost::RunCommandItem(const std::string& text, int32_t action)
{
    host::ICommandItemProvider* handler = nullptr;
    {
        std::lock_guard lock(m_mutex);
        for (const SCommandItem& item : m_commandItems)
            if (text.empty() || item.text == text) {
                handler = item.handler;
                break;
            }
    }
    if (handler == nullptr)
        return false;
    // Run without the lock: the item may show message boxes.
    CCommandContext context(action);
    handler->Execute(&context);
    return true;
}

SModuleLoadResult CTerminalHost::LoadModule(const std::string& path)
{
    return m_loader->Load(path);
}

SModuleLoadResult CTerminalHost::AttachPlugin(host::IPlugin* plugin)
{
    return m_loader->Attach(plugin);
}

host::IPlugin* CTerminalHost::Plugin()
{
    return m_loader->Plugin();
}

std::vector<std::string> CTerminalHost::LoadedDependencies() const
{
    return m_loader->LoadedDependencies();
}

void* CTerminalHost::ModuleSymbol(const char* name) const
{
    return m_loader ? m_loader->Symbol(name) : nullptr;
}

std::vector<int32_t> CTerminalHost::SentNotifications() const
{
    return m_loader->SentNotifications();
}

bool CTerminalHost::QueryClose()
{
    return m_loader->QueryClose();
}

void CTerminalHost::UnloadModule()
{
    if (m_loader)
        m_loader->Unload();
}

void CTerminalHost::AddCommandItem(int32_t site, const host::SCommandRecord& record,
                                   host::ICommandItemProvider* handler)
{
    SCommandItem item;
    item.site = site;
    item.record = record;
    item.handler = handler;
    const std::size_t len = strnlen(record.szText, sizeof record.szText);
    item.text = common::GbkToUtf8(std::string_view(record.szText, len));
    std::lock_guard lock(m_mutex);
    m_commandItems.push_back(std::move(item));
}

int CTerminalHost::ShowMessage(const std::string& utf8Text)
{
    {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(utf8Text);
    }
    return Ui().MessageBox(utf8Text);
}

bool CTerminalHost::ShowGoods(host::IGoodsInfo* goods)
{
    if (goods == nullptr)
        return false;
    {
        std::lock_guard lock(m_mutex);
        m_shownGoods.push_back(common::GbkToUtf8(goods->GetFullCode()));
    }
    return Ui().ShowGoods(goods);
}

host::IBoard* CTerminalHost::ChooseBoard(host::HostWnd owner)
{
    return Ui().ChooseBoard(owner);
}

} // namespace terminal
