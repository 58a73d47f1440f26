// The module-wide host pointers: set by IPlugin::Initialise and by
// notification 50000, kept until the module is unloaded, never released.
// Only the plug-in reads them; everything below it gets the same services
// handed down as one SModuleHost (host/ModuleHost.h).
#pragma once

#include "host/IConfigStore.h"
#include "host/IFinance.h"
#include "host/IHostRoot.h"
#include "host/IMarketObjects.h"
#include "host/IMessageService.h"
#include "host/ModuleHost.h"

class CVeltrumObj;

extern CVeltrumObj* g_pVeltrumObj;                 // the plug-in object
extern host::IHostRoot* g_pHostRoot;               // host root object
extern host::IMessageService* g_pMsgService;       // service 45
extern host::IMarketObjects* g_pMarketObjects;     // service 100
extern host::IGoodsById* g_pGoodsById;             // service 94
extern host::IConfigStore* g_pConfigStore;         // service 59
extern host::IBoardHistoryService* g_pBoardHistory;// service 260
extern host::IRequiredService2015* g_pService2015; // service 2015
extern host::IBoardDirectory* g_pBoardDirectory;   // sub-object of 100
extern host::IGoodsDirectory* g_pGoodsDirectory;   // sub-object of 100
extern host::IFinanceIndicators* g_pFinance;       // from notification 50000
extern host::IMarketPanelService* g_pMarketPanels;   // our terminal's service, may be missing
extern host::IOwnFiles* g_pOwnFiles;               // our terminal's service, may be missing
extern host::ICorporateActionService* g_pCorporateActions; // our terminal's service, may be missing

namespace plugin {

// The services the pointers hold now, with the plug-in object (if any) as
// the reload target.
SModuleHost HostPointers();
// Sets every pointer but g_pVeltrumObj from host, and the services the
// platform layer uses itself (screen DPI, dialog templates, message box).
void SetHostPointers(const SModuleHost& host);

} // namespace plugin
