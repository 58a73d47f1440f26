// ModuleHostOf: the terminal host's services as the plug-in takes them when
// it is initialised, for tests that run module code over the terminal host.
#pragma once

#include "host/ModuleHost.h"
#include "terminal/host/TerminalHost.h"

namespace support {

// No plug-in object to reload.
inline SModuleHost ModuleHostOf(terminal::CTerminalHost& host)
{
    SModuleHost services;
    services.root = &host;
    services.messages = host.MessageService();
    services.marketObjects = host.MarketObjects();
    services.goodsById = host.GoodsById();
    services.configStore = host.ConfigStore();
    services.boardHistory = host.BoardHistory();
    void* service2015 = nullptr;
    services.service2015 = host.QueryService(host::kServiceRequired2015, &service2015) != 0
                               ? static_cast<host::IRequiredService2015*>(service2015)
                               : nullptr;
    services.boardDirectory = host.BoardDirectory();
    services.goodsDirectory = host.GoodsDirectory();
    services.finance = host.FinanceIndicators();
    services.marketPanels = host.MarketPanels();
    services.ownFiles = host.OwnFiles();
    services.corporateActions = host.CorporateActions();
    return services;
}

} // namespace support
