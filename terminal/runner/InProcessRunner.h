// CInProcessRunner: one back-test in this process, over a market the terminal
// host has loaded, with the outputs returned in memory: the custom index
// series (the records the index file would hold) and, when asked, the bytes
// of the holdings and funds reports. Nothing is written unless asked.
//
// The host's market is read-only for the runs, so several runners may work
// on one host at once, one runner per thread; each runner keeps its own
// engine (and that engine's day-series cache) from run to run.
//
// Every run goes through the run service (engine/RunService.h). With the
// module loaded it is the module's, so that the terminal runs every
// back-test on the module's engine and links none of its own; a program
// without the module (the Python package, the tests, the benchmarks) links
// veltrum_runner_own, which gives it one (OwnRunService.cpp).
//
//   auto host = terminal::CTerminalHost::Create(std::move(market));
//   runner::CInProcessRunner runner(*host);
//   runner::SRunResult r = runner.Run(settings, boardPathGbk);
//   if (r.finished) use(r.series);
#pragma once

#include "engine/CalcSettings.h"
#include "engine/EngineHost.h"
#include "engine/FillLog.h"
#include "index/YieldItem.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CSafeMessageHelper;

namespace engine {
class IRunService;
}

namespace terminal {
class CTerminalHost;
}

namespace terminal::runner {

struct SRunOptions {
    // Keep both reports' bytes (GBK text, as their files would hold them);
    // the run makes them whatever the settings' report check says.
    bool reports = false;
    // Also write the index file under the host directory and the reports at
    // the settings' path, as the module's own run does.
    bool writeFiles = false;
    // The run stops at the next day once *stop becomes non-zero.
    const std::atomic<uint8_t>* stop = nullptr;
    // Receives the run's progress messages (kMsgRunState, kMsgRunProgress,
    // kMsgRunEnded of engine/CalcEngine.h) from the run's thread, for the
    // caller to dispatch where it shows them; none when null.
    CSafeMessageHelper* relay = nullptr;
    // The last day the run reads (yyyymmdd); 0: the market's last day.
    int32_t endDate = 0;
};

struct SRunResult {
    bool finished = false;  // the day loop ran to its end
    bool cancelled = false; // the stop flag ended it
    std::string failure;    // UTF-8: why the run did not start, else empty
    int32_t days = 0;       // simulated days
    double feesPaid = 0;    // equity trading fees, yuan
    // The calendar's last trading day when the start date left no day to
    // simulate, else 0.
    int32_t refusedLastDay = 0;
    int32_t selectionDays = 0; // days on which at least one stock passed the selection
    std::vector<SYieldItem> series;
    std::string holdingsReport; // with SRunOptions::reports
    std::string fundsReport;
    // The A-share mode's fill log: every order and refusal (empty without the mode).
    std::vector<engine::SFill> fills;
};

// Makes a run service of this program's own over host; what a program
// without the module's engine hands SetOwnRunService.
using FMakeRunService = std::unique_ptr<engine::IRunService> (*)(terminal::CTerminalHost& host);
// Runners made afterwards over a host without the module run on this
// program's own engine (see OwnRunService.cpp); null: they fail. Returns the
// factory it replaces.
FMakeRunService SetOwnRunService(FMakeRunService make);

class CInProcessRunner {
public:
    explicit CInProcessRunner(terminal::CTerminalHost& host);
    ~CInProcessRunner();
    CInProcessRunner(const CInProcessRunner&) = delete;
    CInProcessRunner& operator=(const CInProcessRunner&) = delete;

    // Runs the settings (already through the settings rules) on the board at
    // boardPathGbk, e.g. "内地股市\沪深A股" in GBK.
    SRunResult Run(const SCalcSettings& settings, const std::string& boardPathGbk,
                   const SRunOptions& options = {});

private:
    terminal::CTerminalHost& m_host;
    // The module's service when the host has loaded the module, else this
    // program's own; null when there is neither (every run then fails).
    std::unique_ptr<engine::IRunService> m_service;
};

} // namespace terminal::runner
