// The services an engine run reads, taken from the terminal host: what the
// in-process runner, the engine tests and the benchmarks hand an engine.
#pragma once

#include "engine/EngineHost.h"
#include "terminal/host/TerminalHost.h"

namespace terminal {

// With the direct column reads of the host's day series; a caller that
// wants the engine's plain interface reads clears `columns`.
inline SEngineHost EngineServicesOf(CTerminalHost& host)
{
    SEngineHost services;
    services.goodsDirectory = host.GoodsDirectory();
    services.goodsById = host.GoodsById();
    services.boardHistory = host.BoardHistory();
    services.finance = host.FinanceIndicators();
    services.root = &host;
    services.messages = host.MessageService();
    services.columns = host.SeriesColumns();
    return services;
}

} // namespace terminal
