// Definitions of the module-wide host pointers (see HostPointers.h).
#include "plugin/HostPointers.h"

#include "platform/ModuleState.h"
#include "plugin/VeltrumObj.h"

CVeltrumObj* g_pVeltrumObj = nullptr;
host::IHostRoot* g_pHostRoot = nullptr;
host::IMessageService* g_pMsgService = nullptr;
host::IMarketObjects* g_pMarketObjects = nullptr;
host::IGoodsById* g_pGoodsById = nullptr;
host::IConfigStore* g_pConfigStore = nullptr;
host::IBoardHistoryService* g_pBoardHistory = nullptr;
host::IRequiredService2015* g_pService2015 = nullptr;
host::IBoardDirectory* g_pBoardDirectory = nullptr;
host::IGoodsDirectory* g_pGoodsDirectory = nullptr;
host::IFinanceIndicators* g_pFinance = nullptr;
host::IMarketPanelService* g_pMarketPanels = nullptr;
host::IOwnFiles* g_pOwnFiles = nullptr;
host::ICorporateActionService* g_pCorporateActions = nullptr;

namespace plugin {

SModuleHost HostPointers()
{
    SModuleHost host;
    host.root = g_pHostRoot;
    host.messages = g_pMsgService;
    host.marketObjects = g_pMarketObjects;
    host.goodsById = g_pGoodsById;
    host.configStore = g_pConfigStore;
    host.boardHistory = g_pBoardHistory;
    host.service2015 = g_pService2015;
    host.boardDirectory = g_pBoardDirectory;
    host.goodsDirectory = g_pGoodsDirectory;
    host.finance = g_pFinance;
    host.reload = g_pVeltrumObj;
    host.marketPanels = g_pMarketPanels;
    host.ownFiles = g_pOwnFiles;
    host.corporateActions = g_pCorporateActions;
    return host;
}

void SetHostPointers(const SModuleHost& host)
{
    g_pHostRoot = host.root;
    g_pMsgService = host.messages;
    g_pMarketObjects = host.marketObjects;
    g_pGoodsById = host.goodsById;
    g_pConfigStore = host.configStore;
    g_pBoardHistory = host.boardHistory;
    g_pService2015 = host.service2015;
    g_pBoardDirectory = host.boardDirectory;
    g_pGoodsDirectory = host.goodsDirectory;
    g_pFinance = host.finance;
    g_pMarketPanels = host.marketPanels;
    g_pOwnFiles = host.ownFiles;
    g_pCorporateActions = host.corporateActions;
    platform::SetHostServices(host.root, host.messages);
}

} // namespace plugin
