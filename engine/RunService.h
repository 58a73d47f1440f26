// The run service: the one way a back-test is run without the main dialog.
// Settings, a board and where the outputs go in; the run's summary, its
// index series and, when asked, the bytes of both reports out. The module's
// batch entry, the terminal's in-process runner (the sweep, the forecast, the
// walk-forward test) and the Python package all run through it; the main
// dialog hands its own engine the same way.
//
// IRunService is what the module hands the terminal (VeltrumCreateRunService
// of engine/BatchEntry.h), so that a process that has loaded the module runs
// every back-test on the module's engine; CRunService is the implementation,
// one engine kept warm from run to run.
#pragma once

#include "engine/CalcEngine.h"
#include "engine/CalcSettings.h"
#include "index/YieldItem.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CSafeMessageHelper;

namespace engine {

struct SRunRequest {
    SCalcSettings settings{};      // already through the settings rules
    host::IBoard* board = nullptr; // the stock pool; the run refuses none
    // The last day the run reads (yyyymmdd); 0: the market's last day.
    int32_t endDate = 0;
    // Write the index file under the host directory and the reports at the
    // settings' path, as the main dialog's run does; otherwise nothing is
    // written and the reports (when keepReports) go to memory.
    bool writeFiles = false;
    // Without writeFiles: keep both reports' bytes (GBK text, as their files
    // would hold them); the settings' report check is then overridden.
    bool keepReports = false;
    // The run stops at the next day once *stop becomes non-zero.
    const std::atomic<uint8_t>* stop = nullptr;
    // Receives the run's messages (kMsgRunState, kMsgRunProgress, ...) from
    // the run's thread; none when null.
    CSafeMessageHelper* relay = nullptr;
};

struct SRunOutcome {
    SRunSummary summary;            // summary.failure says why a run did not start
    std::vector<SYieldItem> series; // the days simulated (also after cancellation)
    std::string holdingsReport;     // with keepReports
    std::string fundsReport;
    std::vector<SFill> fills;       // the A-share mode's fill log; empty otherwise
};

class IRunService {
public:
    virtual ~IRunService() = default;
    // Runs one back-test on the calling thread; returns when it is over.
    virtual SRunOutcome Run(const SRunRequest& request) = 0;
};

class CRunService final : public IRunService {
public:
    explicit CRunService(const SEngineHost& host);
    // Over an engine of the caller's (the main dialog's), which must outlive
    // this service.
    explicit CRunService(CCalcEngine& engine);
    ~CRunService() override;
    CRunService(const CRunService&) = delete;
    CRunService& operator=(const CRunService&) = delete;

    SRunOutcome Run(const SRunRequest& request) override;

private:
    std::unique_ptr<CCalcEngine> m_own;
    CCalcEngine& m_engine;
};

} // namespace engine
