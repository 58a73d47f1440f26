// The engine's services taken from the module's.
#include "engine/EngineHost.h"

SEngineHost EngineHostOf(const SModuleHost& module)
{
    SEngineHost host;
    host.goodsDirectory = module.goodsDirectory;
    host.goodsById = module.goodsById;
    host.boardHistory = module.boardHistory;
    host.finance = module.finance;
    host.root = module.root;
    host.messages = module.messages;
    host.panels = module.marketPanels;
    host.ownFiles = module.ownFiles;
    host.actions = module.corporateActions;
    return host;
}
