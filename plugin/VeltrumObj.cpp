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
    platform::CModuleStateGuard state;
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
    platform::CModuleStateGuard state;
    static const char* const kDependencies[] = {"Quantor.dll", "QuantorUI.dll", nullptr};
    return kDependencies;
}

const int32_t* CVeltrumObj::GetNotifications()
{
    platform::CModuleStateGuard state;
    static const int32_t kNotifications[] = {host::kNotifyFinanceReady,
                                             host::kNotifyCommandsReady, 0};
    return kNotifications;
}

int32_t CVeltrumObj::Initialise(host::IHostRoot* root)
{
    platform::CModuleStateGuard state;
    g_pVeltrumObj = this;
    g_pHostRoot = root;
    g_pMsgService = QueryService<host::IMessageService>(root, host::kServiceMessages);
    platform::SetHostServices(g_pHostRoot, g_pMsgService);
    g_pMarketObjects = QueryService<host::IMarketObjects>(root, host::kServiceMarketObjects);
    g_pGoodsById = QueryService<host::IGoodsById>(root, host::kServiceGoodsById);
    if (!g_pMarketObjects || !g_pGoodsById)
        return 0;
    g_pBoardDirectory = static_cast<host::IBoardDirectory*>(g_pMarketObjects->GetSubObject(
        host::kSubBoardDirectoryKind, host::kSubBoardDirectoryId));
    g_pConfigStore = QueryService<host::IConfigStore>(root, host::kServiceConfigStore);
    if (!g_pConfigStore)
        return 0;
    g_pBoardHistory = QueryService<host::IBoardHistoryService>(root, host::kServiceBoardHistory);
    if (!g_pBoardHistory)
        return 0;
    g_pGoodsDirectory = static_cast<host::IGoodsDirectory*>(g_pMarketObjects->GetSubObject(
        host::kSubGoodsDirectoryKind, host::kSubGoodsDirectoryId));
    if (!g_pGoodsDirectory)
        return 0;
    // Optional: for a host without market panels the engine makes them from
    // the series' calls.
    void* panels = nullptr;
    g_pMarketPanels = root->QueryService(host::kServiceMarketPanel, &panels) != 0
                          ? static_cast<host::IMarketPanelService*>(panels)
                          : nullptr;
    // Optional: without it only the module's own files are known as such.
    void* ownFiles = nullptr;
    g_pOwnFiles = root->QueryService(host::kServiceOwnFiles, &ownFiles) != 0
                      ? static_cast<host::IOwnFiles*>(ownFiles)
                      : nullptr;
    // Optional: without it the A-share mode knows no corporate actions.
    void* actions = nullptr;
    g_pCorporateActions = root->QueryService(host::kServiceCorporateActions, &actions) != 0
                              ? static_cast<host::ICorporateActionService*>(actions)
                              : nullptr;
    void* service = nullptr;
    const int32_t found = root->QueryService(host::kServiceRequired2015, &service);
    g_pService2015 = static_cast<host::IRequiredService2015*>(service);
    return found != 0 ? 1 : 0;
}

void CVeltrumObj::OnNotify(int32_t notificationId)
{
    platform::CModuleStateGuard state;
    if (notificationId == host::kNotifyFinanceReady)
        RegisterFinancialArg();
    else if (notificationId == host::kNotifyCommandsReady)
        AddCommandItems();
}

void CVeltrumObj::RegisterFinancialArg()
{
    if (!g_pMarketObjects)
        return;
    auto* factory = static_cast<host::IInterfaceFactory*>(g_pMarketObjects->GetSubObject(
        host::kSubInterfaceFactoryKind, host::kSubInterfaceFactoryId));
    if (!factory)
        return;
    g_pFinance =
        static_cast<host::IFinanceIndicators*>(factory->CreateInterface(host::kIidFinanceIndicators));
    if (!g_pFinance)
        return;
    host::IArgRegistry* registry = g_pFinance->GetArgRegistry();
    if (!registry)
        return;
    const int32_t category = registry->GetCategory(kFinArgCategory, 2);
    auto* container = static_cast<host::IArgContainer*>(registry->GetInterface(host::kIfaceArgContainer));
    if (!container)
        return;
    auto* arg = new CFinRawArg(g_pFinance);
    // Taken: the host owns it from now on. Refused: it must not outlive this.
    if (container->AddRawArg(arg, category) == 0)
        delete arg;
}

void CVeltrumObj::AddCommandItems()
{
    host::SCommandRecord record;
    std::memset(&record, 0, sizeof(record));
    record.nKind = kCommandRecordKind;
    if (g_pMsgService)
        g_pMsgService->LoadString(CVeltrumApp::Get().GetInstance(), res::kIdsCommandItem,
                                  record.szText, sizeof(record.szText));
    record.szText[sizeof(record.szText) - 1] = '\0';
    record.nFlags = kCommandFlagsMenu;
    record.nEnabled = 1;
    if (g_pHostRoot) {
        if (host::ICommandSite* site = g_pHostRoot->GetCommandSite(host::kCommandSiteMenu))
            site->AddItem(record, static_cast<host::ICommandItemProvider*>(this));
        record.nFlags = kCommandFlagsToolbar;
        if (host::ICommandSite* site = g_pHostRoot->GetCommandSite(host::kCommandSiteToolbar))
            site->AddItem(record, static_cast<host::ICommandItemProvider*>(this));
    }
    if (g_pFinance) {
        ReloadIndexData();
        g_pFinance->RegisterDataSource(kCustomIndexCode, kCustomIndexName,
                                       static_cast<host::IGoodsInfoExternalDataHelper*>(this));
    }
}

void CVeltrumObj::Release()
{
    platform::CModuleStateGuard state;
    if (g_pVeltrumObj == this)
        g_pVeltrumObj = nullptr;
    delete this;
}

void CVeltrumObj::Reserved1(int32_t)
{
    platform::CModuleStateGuard state;
}

void CVeltrumObj::Reserved2(int32_t)
{
    platform::CModuleStateGuard state;
}

void CVeltrumObj::Execute(host::ICommandContext* context)
{
    platform::CModuleStateGuard state;
    if (!context || context->GetAction() != host::kCommandActionRun)
        return;
    if (m_pDlgManage) {
        m_pDlgManage->Activate();
    } else {
        // The main dialog is created here, once; later runs only show it.
        const host::HostWnd owner = g_pHostRoot ? g_pHostRoot->GetMainWindow() : nullptr;
        SModuleHost services = plugin::HostPointers();
        services.reload = this;
        m_pDlgManage = plugin::CreateMainDialog(owner, CVeltrumApp::Get().GetInstance(), services);
        if (!m_pDlgManage)
            return;
    }
    m_pDlgManage->CenterShowRaise();
}

int32_t CVeltrumObj::PreTranslateMessage(host::SHostMessage* message)
{
    platform::CModuleStateGuard state;
    return CVeltrumApp::Get().PreTranslateMessage(message);
}

int32_t CVeltrumObj::OnIdle(int32_t idleCount)
{
    platform::CModuleStateGuard state;
    return CVeltrumApp::Get().OnIdle(idleCount);
}

int32_t CVeltrumObj::QueryClose()
{
    platform::CModuleStateGuard state;
    if (m_pDlgManage)
        m_pDlgManage->StopRun();
    return 1;
}

void CVeltrumObj::ReloadIndexData()
{
    m_bReload = 0;
    const std::string indexFile =
        g_pHostRoot ? IndexFilePath(HostDirectory(g_pHostRoot)) : std::string();
    m_atvIdxData.Load(indexFile, kCustomIndexCode, kCustomIndexName);
}
