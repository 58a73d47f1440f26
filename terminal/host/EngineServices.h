// The terminal host's services as one record (host/ModuleHost.h), the same
// record the plug-in holds of what its host handed it: what the in-process
// runner, the engine tests and the benchmarks hand an engine, and what
// tests hand module code that runs over the terminal host.
#pragma once

#include "engine/EngineHost.h"
#include "terminal/host/TerminalHost.h"

namespace terminal {

// With the host's market panels; a caller that wants the engine to make its
// panels from the series' calls clears `panels`. No plug-in object to reload.
inline SEngineHost EngineServicesOf(CTerminalHost& host)
{
    SEngineHost services;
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
    services.panels = host.MarketPanels();
    services.ownFiles = host.OwnFiles();
    services.actions = host.CorporateActions();
    // Registered from above this layer (the program's statement replay), when at all.
    void* replay = nullptr;
    services.replay = host.QueryService(host::kServiceReplay, &replay) != 0
                          ? static_cast<host::IReplayService*>(replay)
                          : nullptr;
    return services;
}

} // namespace terminal
