// Definitions of the module-wide host pointers (see HostPointers.h).
#include "plugin/HostPointers.h"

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
