// One engine run that writes no index file and keeps what it would have
// written: its index series and both reports' text.
#pragma once

#include "engine/CalcEngine.h"
#include "index/YieldItem.h"
#include "tests/support/CommandStreams.h"

#include <string>
#include <vector>

namespace support {

struct SCapturedRun {
    std::vector<SYieldItem> series;
    std::string holdings, funds;
};

// Runs engine (settings and board set) to its end.
inline SCapturedRun RunCapturing(CCalcEngine& engine)
{
    SCapturedRun run;
    CCapture holdings, funds;
    SRunOutputs outputs;
    outputs.writeIndexFile = false;
    outputs.series = &run.series;
    outputs.holdingsReport = holdings.File();
    outputs.fundsReport = funds.File();
    engine.SetOutputs(outputs);
    engine.RunSimulation(nullptr);
    run.holdings = holdings.Text();
    run.funds = funds.Text();
    return run;
}

} // namespace support
