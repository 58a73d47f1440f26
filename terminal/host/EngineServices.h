// The services an engine run reads, taken from the terminal host: what the
// in-process runner, the engine tests and the benchmarks hand an engine.
#pragma once

#include "engine/EngineHost.h"
#include "terminal/host/TerminalHost.h"

namespace terminal {

// With the host's market panels; a caller that wants the engine to make its
// panels from the series' calls clears `panels`.
inline SEngineHost EngineServicesOf(CTerminalHost& host)
{
    SEngineHost services;
    services.goodsDirectory = host.GoodsDirectory();
    services.goodsById = host.GoodsById();
    services.boardHistory = host.BoardHistory();
    services.finance = host.FinanceIndicators();
    services.root = &host;
    services.messages = host.MessageService();
    services.panels = host.MarketPanels();
    services.ownFiles = host.OwnFiles();
    services.actions = host.CorporateActions();
    return services;
}

} // namespace terminal
