// The plug-in object: interface lookup, initialisation with the host's
// services, notifications, the command item and its lifecycle.
#include "plugin/VeltrumObj.h"

#include "finarg/FinRawArg.h"
#include "host/HostTypes.h"
#include "host/IFinance.h"
#include "index/IndexFile.h"
#include "platform/ModuleState.h"
#include "plugin/HostPointers.h"
#include "plugin/VeltrumApp.h"
#include "res/StringTable.h"

#include <cstring>

namespace {

template <typename T>
T* QueryService(host::IHostRoot* root, int32_t id)
{
    void* service = nullptr;
    if (!root || root->QueryService(id, &service) == 0)
        return nullptr;
    return static_cast<T*>(service);
}

} // namespace

CVeltrumObj::CVeltrumObj() = default;

CVeltrumObj::~CVeltrumObj()
{
    if (m_pDlgManage) {
        m_pDlgManage->DestroyWindow();
        m_pDlgManage.reset();
    }
    m_atvIdxData.Clear();
}

void* CVeltrumObj::GetInterface(int32_t id)
{
    switch (id) {
    case host::kIfacePluginAlias:
    case host::kIfacePlugin: return static_cast<host::IPlugin*>(this);
    case host::kIfaceCommandItemProvider: return static_cast<host::ICommandItemProvider*>(this);
    case host::kIfacePluginRegularDll: return static_cast<host::IPluginRegularDLL*>(this);
    case host::kIfaceExternalDataHelper:
        return static_cast<host::IGoodsInfoExternalDataHelper*>(this);
    case host::kIfacePluginQueryClose: return static_cast<host::IPluginQueryClose*>(this);
    default: return nullptr;
    }
}

const char* const* CVeltrumObj::GetDependencies()
{
    static const char* const kDependencies[] = {"Quantor.dll", "QuantorUI.dll", nullptr};
    return kDependencies;
}

const int32_t* CVeltrumObj::GetNotifications()
{
    static const int32_t kNotifications[] = {host::kNotifyFinanceReady,
                                             host::kNotifyCommandsReady, 0};
    return kNotifications;
}

int32_t CVeltrumObj::Initialise(host::IHostRoot* root)
{
    SModuleHost& services = plugin::Host();
    services.reload = this;
    services.root = root;
    services.messages = QueryService<host::IMessageService>(root, host::kServiceMessages);
    platform::SetModuleHost(&services);
    services.marketObjects = QueryService<host::IMarketObjects>(root, host::kServiceMarketObjects);
    services.goodsById = QueryService<host::IGoodsById>(root, host::kServiceGoodsById);
    if (!services.marketObjects || !services.goodsById)
        return 0;
    services.boardDirectory = static_cast<host::IBoardDirectory*>(
        services.marketObjects->GetSubObject(host::kSubBoardDirectoryKind, host::kSubBoardDirectoryId));
    services.configStore = QueryService<host::IConfigStore>(root, host::kServiceConfigStore);
    if (!services.configStore)
        return 0;
    services.boardHistory = QueryService<host::IBoardHistoryService>(root, host::kServiceBoardHistory);
    if (!services.boardHistory)
        return 0;
    services.goodsDirectory = static_cast<host::IGoodsDirectory*>(
        services.marketObjects->GetSubObject(host::kSubGoodsDirectoryKind, host::kSubGoodsDirectoryId));
    if (!services.goodsDirectory)
        return 0;
    // Optional: for a host without market panels the engine makes them from
    // the series' calls.
    services.panels = QueryService<host::IMarketPanelService>(root, host::kServiceMarketPanel);
    // Optional: without it only the module's own files are known as such.
    services.ownFiles = QueryService<host::IOwnFiles>(root, host::kServiceOwnFiles);
    // Optional: without it the A-share mode knows no corporate actions.
    services.actions = QueryService<host::ICorporateActionService>(root, host::kServiceCorporateActions);
    // Optional: without it the statement replay page says the host has none.
    services.replay = QueryService<host::IReplayService>(root, host::kServiceReplay);
    void* service = nullptr;
    const int32_t found = root->QueryService(host::kServiceRequired2015, &service);
    services.service2015 = static_cast<host::IRequiredService2015*>(service);
    return found != 0 ? 1 : 0;
}

void CVeltrumObj::OnNotify(int32_t notificationId)
{
    if (notificationId == host::kNotifyFinanceReady)
        RegisterFinancialArg();
    else if (notificationId == host::kNotifyCommandsReady)
        AddCommandItems();
}

void CVeltrumObj::RegisterFinancialArg()
{
    SModuleHost& services = plugin::Host();
    if (!services.marketObjects)
        return;
    auto* factory = static_cast<host::IInterfaceFactory*>(services.marketObjects->GetSubObject(
        host::kSubInterfaceFactoryKind, host::kSubInterfaceFactoryId));
    if (!factory)
        return;
    services.finance =
        static_cast<host::IFinanceIndicators*>(factory->CreateInterface(host::kIidFinanceIndicators));
    if (!services.finance)
        return;
    host::IArgRegistry* registry = services.finance->GetArgRegistry();
    if (!registry)
        return;
    const int32_t category = registry->GetCategory(kFinArgCategory, 2);
    auto* container = static_cast<host::IArgContainer*>(registry->GetInterface(host::kIfaceArgContainer));
    if (!container)
        return;
    auto* arg = new CFinRawArg(services.finance);
    // Taken: the host owns it from now on. Refused: it must not outlive this.
    if (container->AddRawArg(arg, category) == 0)
        delete arg;
}

void CVeltrumObj::AddCommandItems()
{
    host::SCommandRecord record;
    std::memset(&record, 0, sizeof(record));
    record.nKind = kCommandRecordKind;
    const SModuleHost& services = plugin::Host();
    if (services.messages)
        services.messages->LoadString(CVeltrumApp::Get().GetInstance(), res::kIdsCommandItem,
                                  record.szText, sizeof(record.szText));
    record.szText[sizeof(record.szText) - 1] = '\0';
    record.nFlags = kCommandFlagsMenu;
    record.nEnabled = 1;
    if (services.root) {
        if (host::ICommandSite* site = services.root->GetCommandSite(host::kCommandSiteMenu))
            site->AddItem(record, static_cast<host::ICommandItemProvider*>(this));
        record.nFlags = kCommandFlagsToolbar;
        if (host::ICommandSite* site = services.root->GetCommandSite(host::kCommandSiteToolbar))
            site->AddItem(record, static_cast<host::ICommandItemProvider*>(this));
    }
    if (services.finance) {
        ReloadIndexData();
        services.finance->RegisterDataSource(kCustomIndexCode, kCustomIndexName,
                                       static_cast<host::IGoodsInfoExternalDataHelper*>(this));
    }
}

void CVeltrumObj::Release()
{
    SModuleHost& services = plugin::Host();
    if (services.reload == static_cast<IIndexReload*>(this))
        services.reload = nullptr;
    delete this;
}

void CVeltrumObj::Reserved1(int32_t)
{
}

void CVeltrumObj::Reserved2(int32_t)
{
}

void CVeltrumObj::Execute(host::ICommandContext* context)
{
    if (!context || context->GetAction() != host::kCommandActionRun)
        return;
    if (m_pDlgManage) {
        m_pDlgManage->Activate();
    } else {
        // The main dialog is created here, once; later runs only show it.
        SModuleHost services = plugin::Host();
        const host::HostWnd owner = services.root ? services.root->GetMainWindow() : nullptr;
        services.reload = this;
        m_pDlgManage = plugin::CreateMainDialog(owner, CVeltrumApp::Get().GetInstance(), services);
        if (!m_pDlgManage)
            return;
    }
    m_pDlgManage->CenterShowRaise();
}

int32_t CVeltrumObj::PreTranslateMessage(host::SHostMessage* message)
{
    return CVeltrumApp::Get().PreTranslateMessage(message);
}

int32_t CVeltrumObj::OnIdle(int32_t idleCount)
{
    return CVeltrumApp::Get().OnIdle(idleCount);
}

int32_t CVeltrumObj::QueryClose()
{
    if (m_pDlgManage)
        m_pDlgManage->StopRun();
    return 1;
}

void CVeltrumObj::ReloadIndexData()
{
    m_bReload = 0;
    host::IHostRoot* root = plugin::Host().root;
    const std::string indexFile = root ? IndexFilePath(HostDirectory(root)) : std::string();
    m_atvIdxData.Load(indexFile, kCustomIndexCode, kCustomIndexName);
}
