// CDlgForecast: the main dialog's forecast page ("未来回测"): simulated
// futures of the last back-test (its index file and the settings it ran
// with), for a horizon, a number of paths, a seed and the equity shares to
// compare. The simulation runs on its own threads; the page then draws the
// fan of the first share and the figures of every share, and leaves the
// forecast beside the index file (ForecastFilePath) for the terminal's
// result view.
#pragma once

#include "analytics/Forecast.h"
#include "host/ModuleHost.h"
#include "platform/Dialog.h"
#include "platform/GdiObjects.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

// The forecast file beside the index file: its name with ".forecast.json"
// for ".dat" (GBK path, as IndexFilePath gives it).
std::string ForecastFilePath(std::string_view hostDirGbk);

// What the page reads before a forecast starts (ParseForecastPage).
struct SForecastPageInput {
    std::string years, paths, seed, shares, block, scenarioYear;
    bool fromBenchmark = false;
};

// The page's fields as a request; false with message (Chinese) for a field
// out of its range.
bool ParseForecastPage(const SForecastPageInput& input, analytics::SRunForecastRequest& request,
                       std::string& message);

class CDlgForecast : public platform::CDialog {
public:
    static constexpr int kIdYears = 2201;
    static constexpr int kIdPaths = 2202;
    static constexpr int kIdSeed = 2203;
    static constexpr int kIdShares = 2204;
    static constexpr int kIdBlock = 2205;
    static constexpr int kIdFromBenchmark = 2206;
    static constexpr int kIdScenario = 2207;
    static constexpr int kIdRun = 2208;
    static constexpr int kIdStatus = 2209;
    static constexpr int kTimerPoll = 1;

    explicit CDlgForecast(const SModuleHost& host);
    ~CDlgForecast() override;

    using platform::CDialog::CreateFromTemplate;
    bool CreateFromTemplate(host::HostWnd owner, host::HModuleInstance instance);

    // Starts a forecast of the last run with the page's fields; false (with
    // the reason shown) when a field is bad or there is no run yet.
    bool StartForecast();
    bool IsRunning() const { return m_running.load(); }
    // Waits for a running forecast (tests).
    void Wait();
    // The last finished forecast (null before the first).
    const analytics::SForecastResult* Result() const { return m_shown.get(); }

protected:
    bool OnInitDialog() override;
    void OnClicked(int id) override;
    void OnTimer(int id) override;
    void OnPaint(platform::CDC& dc) override;
    void OnDestroy() override;

private:
    void Finish();
    void PaintFan(platform::CDC& dc, const platform::CRect& box);
    void PaintTable(platform::CDC& dc, const platform::CRect& box);

    SModuleHost m_host;
    platform::CFont m_font;
    platform::CPen m_penLine;
    std::thread m_worker;
    std::atomic<bool> m_running{false};
    std::atomic<uint8_t> m_stop{0};
    std::mutex m_mutex;                  // guards m_pending and m_error
    std::unique_ptr<analytics::SForecastResult> m_pending;
    analytics::SForecastSource m_pendingSource;
    std::string m_error;
    std::unique_ptr<analytics::SForecastResult> m_shown;
};
