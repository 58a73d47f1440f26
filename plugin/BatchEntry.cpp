// The batch entry: one back-test without any window, run by the run service
// over the module's record of the host services, as the main dialog runs. The
// run goes on the worker thread while the calling thread relays its progress.
// And the run service itself, for a host that runs back-tests of its own
// in-process.
#include "engine/BatchEntry.h"

#include "common/Text.h"
#include "engine/RunService.h"
#include "plugin/HostPointers.h"
#include "work/SafeMessageHelper.h"
#include "work/SafeWorkThread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

// How often the calling thread relays the run's progress while it waits for
// the run's end, which wakes it at once.
constexpr auto kProgressInterval = std::chrono::milliseconds(20);

void CopyText(char* dst, std::size_t size, const std::string& text)
{
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

// The work item: the service's whole run, which tells its end to the thread
// that waits for it. The caller's stop flag is read by the run itself, so a
// stop set before the run starts is never missed.
class CBatchRun final : public ISafeWorkItem {
public:
    CBatchRun(engine::IRunService& service, const engine::SRunRequest& request)
        : m_service(service), m_request(request)
    {
    }
    void Run(const std::atomic<uint8_t>* stop) override
    {
        if (!m_request.stop)
            m_request.stop = stop;
        m_outcome = m_service.Run(m_request);
        {
            std::lock_guard lock(m_mutex);
            m_ended = true;
        }
        m_endedChanged.notify_all();
    }
    // Waits for the run's end, at most for timeout; true once it ended.
    bool WaitForEnd(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        return m_endedChanged.wait_for(lock, timeout, [this] { return m_ended; });
    }
    // Once the run ended.
    const engine::SRunOutcome& Outcome() const { return m_outcome; }

private:
    engine::IRunService& m_service;
    engine::SRunRequest m_request;
    engine::SRunOutcome m_outcome;
    std::mutex m_mutex;
    std::condition_variable m_endedChanged;
    bool m_ended = false;
};

// Turns the run's progress messages into calls of the caller's callback.
class CBatchProgress final : public ISafeMessageEvent {
public:
    CBatchProgress(PfnBatchProgress progress, void* user) : m_progress(progress), m_user(user) {}
    void OnSafeMessage(int32_t, int32_t id, int32_t data, int32_t value) override
    {
        if (id == kMsgRunState && data == kRunStateShow)
            m_total = value;
        else if (id == kMsgRunProgress && m_progress)
            m_progress(m_user, value, m_total);
    }

private:
    PfnBatchProgress m_progress;
    void* m_user;
    int32_t m_total = 0;
};

} // namespace

extern "C" int32_t VeltrumRunBacktest(const SCalcSettings* settings, const char* boardPath,
                                      PfnBatchProgress progress, void* user,
                                      const std::atomic<uint8_t>* stop, SBatchResult* out,
                                      PfnBatchSeries series, int32_t endDate)
{
    if (!out)
        return 0;
    std::memset(out, 0, sizeof *out);
    auto refuse = [out](const char* utf8) {
        CopyText(out->message, sizeof out->message, common::Utf8ToGbk(utf8));
        return 0;
    };
    if (!settings)
        return refuse("没有设置");
    const SModuleHost& services = plugin::Host();
    if (!services.root || !services.goodsDirectory || !services.boardDirectory)
        return refuse("模块未初始化");
    host::IBoard* board = boardPath ? services.boardDirectory->FindBoard(boardPath) : nullptr;
    if (!board)
        return refuse("找不到板块");

    engine::CRunService service(services);
    CBatchProgress receiver(progress, user);
    CSafeMessageHelper relay;
    relay.SetReceiver(&receiver);
    engine::SRunRequest request;
    request.settings = *settings;
    request.board = board;
    request.endDate = endDate;
    request.writeFiles = true;
    request.stop = stop;
    request.relay = &relay;
    CBatchRun work(service, request);
    {
        CSafeWorkThread worker;
        if (!worker.StartItem(&work))
            return refuse("无法启动计算线程");
        while (!work.WaitForEnd(kProgressInterval))
            relay.Dispatch();
    }
    relay.Dispatch();

    const SRunSummary& summary = work.Outcome().summary;
    const std::vector<SYieldItem>& items = work.Outcome().series;
    // As after a run of the dialog: the host's next request for the custom
    // index (a chart of it) reads the new file.
    if (summary.saved) {
        if (services.reload != nullptr)
            services.reload->RequestReload();
    }
    out->saved = summary.saved && summary.saveError.empty() ? 1 : 0;
    out->cancelled = summary.cancelled ? 1 : 0;
    out->busy = summary.busy ? 1 : 0;
    out->days = summary.days;
    out->refusedLastDay = summary.refusedLastDay;
    out->selectionDays = summary.selectionDays;
    out->feesPaid = summary.feesPaid;
    CopyText(out->indexFile, sizeof out->indexFile, summary.indexFile);
    CopyText(out->holdingsReport, sizeof out->holdingsReport, summary.holdingsReport);
    CopyText(out->fundsReport, sizeof out->fundsReport, summary.fundsReport);
    if (!summary.started)
        CopyText(out->message, sizeof out->message, common::Utf8ToGbk(summary.failure));
    else if (!summary.saveError.empty())
        CopyText(out->message, sizeof out->message, common::Utf8ToGbk(summary.saveError));
    if (series && summary.started)
        series(user, items.data(), static_cast<int32_t>(items.size()));
    return out->saved;
}

extern "C" engine::IRunService* VeltrumCreateRunService()
{
    const SModuleHost& services = plugin::Host();
    if (!services.root || !services.goodsDirectory || !services.boardDirectory)
        return nullptr;
    return new (std::nothrow) engine::CRunService(services);
}
