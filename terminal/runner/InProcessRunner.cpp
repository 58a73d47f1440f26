// The in-process run: one run service per runner, on the module's engine
// when the host has loaded the module, its outputs kept in memory.
#include "terminal/runner/InProcessRunner.h"

#include "engine/BatchEntry.h"
#include "engine/RunService.h"
#include "terminal/host/TerminalHost.h"

#include <atomic>

namespace terminal::runner {

namespace {

std::atomic<FMakeRunService> g_makeOwnService{nullptr};

std::unique_ptr<engine::IRunService> MakeRunService(CTerminalHost& host)
{
    if (const auto create =
            reinterpret_cast<PfnCreateRunService>(host.ModuleSymbol(kRunServiceEntryName)))
        if (engine::IRunService* service = create())
            return std::unique_ptr<engine::IRunService>(service);
    const FMakeRunService own = g_makeOwnService.load();
    return own != nullptr ? own(host) : nullptr;
}

} // namespace

FMakeRunService SetOwnRunService(FMakeRunService make)
{
    return g_makeOwnService.exchange(make);
}

CInProcessRunner::CInProcessRunner(terminal::CTerminalHost& host)
    : m_host(host), m_service(MakeRunService(host))
{
}

CInProcessRunner::~CInProcessRunner() = default;

SRunResult CInProcessRunner::Run(const SCalcSettings& settings, const std::string& boardPathGbk,
                                 const SRunOptions& options)
{
    SRunResult result;
    host::IBoard* board = m_host.BoardDirectory()->FindBoard(boardPathGbk.c_str());
    if (!board) {
        result.failure = "找不到板块";
        return result;
    }
    if (!m_service) {
        result.failure = "模块未加载";
        return result;
    }
    engine::SRunRequest request;
    request.settings = settings;
    request.board = board;
    request.endDate = options.endDate;
    request.writeFiles = options.writeFiles;
    request.keepReports = options.reports;
    request.stop = options.stop;
    request.relay = options.relay;
    engine::SRunOutcome outcome = m_service->Run(request);

    const SRunSummary& summary = outcome.summary;
    result.cancelled = summary.cancelled;
    // An index that is not finite fails a run whether or not it is saved.
    result.finished = summary.started && !summary.cancelled && summary.saveError.empty() &&
                      (!options.writeFiles || summary.saved);
    result.days = summary.days;
    result.feesPaid = summary.feesPaid;
    result.refusedLastDay = summary.refusedLastDay;
    result.selectionDays = summary.selectionDays;
    result.fills = std::move(outcome.fills);
    if (!summary.started)
        result.failure = summary.failure;
    else if (!summary.cancelled && !summary.saveError.empty())
        result.failure = summary.saveError;
    else if (options.writeFiles && !summary.cancelled && !summary.saved)
        result.failure = "数据保存失败";
    result.series = std::move(outcome.series);
    result.holdingsReport = std::move(outcome.holdingsReport);
    result.fundsReport = std::move(outcome.fundsReport);
    return result;
}

} // namespace terminal::runner
