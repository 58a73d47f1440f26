// SEngineHost: the host services an engine run reads, handed in explicitly so
// that a run can work over any host (the terminal, a test market, a batch).
// It is the module's record of the host services itself: a run reads the
// goods directory and the goods by id, the board history (may be missing),
// the indicator table, the host directory, the message box, the market
// panels, the own-files service and the corporate actions (all three may be
// missing).
#pragma once

#include "host/IGoodsInfo.h"
#include "host/ModuleHost.h"

using SEngineHost = SModuleHost;
