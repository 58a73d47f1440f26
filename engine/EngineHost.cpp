// The engine's services taken from the module-wide host pointers.
#include "engine/EngineHost.h"

#include "plugin/HostPointers.h"

SEngineHost ModuleEngineHost()
{
    SEngineHost host;
    host.goodsDirectory = g_pGoodsDirectory;
    host.goodsById = g_pGoodsById;
    host.boardHistory = g_pBoardHistory;
    host.finance = g_pFinance;
    host.root = g_pHostRoot;
    host.messages = g_pMsgService;
    return host;
}
