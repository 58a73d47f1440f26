// CMainWindow: the terminal's main window: the module's command items in the
// "功能" menu (site 3100) and on the toolbar (site 100), the day K-line chart
// of the current goods with an optional overlay, the keyboard wizard that
// opens when the user types, and the module's close handshake.
#pragma once

#include "host/IPluginInterfaces.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/window/ChartDataSource.h"
#include "terminal/window/DlgGoodsWizard.h"
#include "terminal/window/GoodsMatcher.h"

#include <QMainWindow>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QMenu;
class QToolBar;
class QAction;
class QLabel;
class QTimer;

namespace terminal {

class CChartWidget;
class CModuleEventPump;
class CResultView;
struct SCompareSeries;
struct SRunResult;
struct SRunResultFiles;

// Where the window finds the last run's result: its files, and the result
// read from them.
struct SResultSource {
    std::function<SRunResultFiles()> files;
    std::function<SRunResult(const SRunResultFiles&)> read;
    // Writes the run's web report and JSON figures; false with error.
    std::function<bool(const SRunResultFiles&, std::string&)> writeWebReport;
};

// What the window needs of the loaded module; every pointer module-owned
// and any of them may be null (no module).
struct SModuleHooks {
    host::IPluginRegularDLL* regularDll = nullptr;
    host::IPluginQueryClose* queryClose = nullptr;
    // Releases the module; called once, after it agreed to close.
    std::function<void()> release;
};

class CMainWindow : public QMainWindow {
    Q_OBJECT
public:

    CMainWindow(CChartDataSource source, std::vector<SWizardEntry> catalogue,
                QWidget* parent = nullptr);
    ~CMainWindow() override;

    // Shows the items the module added to the host's command sites: menu
    // items in the "功能" menu, toolbar items on the toolbar.
    void AddCommandItems(const std::vector<SCommandItem>& items);

    void AttachModule(SModuleHooks hooks);
    // Shows the window in the screen's available area (panels left out):
    // maximised where its usual size does not fit, else larger on a large
    // screen and centred.
    void ShowOnScreen();
    // Runs the command item with the text (UTF-8) as a click would; false
    // when there is none or no module.
    bool RunCommandItem(const std::string& text);
    bool ModuleAttached() const { return m_moduleAttached; }

    // Opens the chart of the goods (full code, UTF-8) within range, keeping
    // the overlay goods when there is one; false with the reason shown in the
    // status bar when it has no bars.
    bool OpenChart(const std::string& fullCode, SDateRange range = {});
    // Overlays a second goods rebased to the chart's first bar; an empty code
    // removes the overlay.
    bool SetOverlay(const std::string& fullCode);
    // The chart's prices as traded or adjusted (menu 图表 → 复权); the shown
    // goods is drawn again.
    bool SetPriceAdjust(EPriceAdjust adjust);
    // The goods to overlay on the next chart opened.
    void SetOverlayCode(const std::string& fullCode) { m_overlayCode = fullCode; }

    // Opens the keyboard wizard with the text typed so far; Enter in it
    // opens the chosen goods' chart.
    // With onChosen, the chosen full code goes there instead.
    void OpenWizard(const QString& typed,
                    const std::function<void(const std::string&)>& onChosen = {});
    CDlgGoodsWizard* Wizard() const { return m_wizard; }

    // The last run's result: the "结果" menu shows it, and the window shows
    // it by itself whenever a run writes a new index file.
    void AttachResults(SResultSource source);
    // Reads the last run's files into the result view and shows it.
    void ShowLastResult();
    // Opens a table file (a report, a sweep's results) in the result view.
    bool OpenTableFile(const std::string& path);
    // Looks once for a newly written index file (the window also does so
    // every second).
    void CheckForNewResult();
    // Shows a forecast written since the last look (part of CheckForNewResult).
    void CheckForNewForecast();
    static std::filesystem::path ForecastFileOf(const std::filesystem::path& indexFile);
    // The account of the statement replayed last beside the strategy's
    // 900001 and the Shanghai index in the result view (menu 结果 →
    // 交割单回测); false with the reason shown when there is none.
    bool ShowReplay();
    // Shows a replay written since the last look (part of CheckForNewResult).
    void CheckForNewReplay();
    // The replay's folder beside the index file's (AccountIdx.dat etc.).
    static std::filesystem::path ReplayFolderOf(const std::filesystem::path& indexFile);
    // A walk-forward's chained out-of-sample index (folder/WalkForward.dat,
    // as `sweep --walk-forward` writes it) beside the strategy's 900001 and
    // the Shanghai index in the result view (menu 结果 → 滚动检验指数); false
    // with the reason shown when it cannot be read.
    bool ShowWalkForward(const std::filesystem::path& folder);
    // "结果 → 参数扫描分析...": a finished sweep's analysis (its folder or
    // its results.json) in the result view's "扫描分析" tab; false (and
    // the reason in the status bar) when it is no sweep's.
    bool ShowSweepAnalysis(const std::filesystem::path& chosen);
    CResultView* Results() const { return m_results; }
    // Brings the last run's web report, its JSON figures and its index
    // picture (AtvIdx900001.html, .json, .png) up to that run where they
    // are another run's or missing (the picture only where there is one);
    // false with the reason shown when they cannot be written.
    bool RefreshWebReport();
    // The same, then opens the web report in the user's browser.
    void OpenWebReport();

    // Runs one row of a sweep's results table by itself (the table file,
    // the row's run id); false with error. Called on a thread of its own;
    // *stop asks it to end early.
    using FResultsRowRunner =
        std::function<bool(const std::filesystem::path& table, const std::string& runId,
                           const std::atomic<uint8_t>* stop, std::string& error)>;
    void AttachResultsRowRunner(FResultsRowRunner runner);
    // Runs row (in the file's order) of an opened sweep results table and,
    // when it saved, shows the custom index's chart and the run's result;
    // false when it cannot start (no run id there, a row already running).
    bool RunResultsRow(const std::filesystem::path& table, int row);
    bool ResultsRowRunning() const { return m_rowRunning; }
    // The chart's status text, kept while menus show their own tips.
    QString StatusText() const;

    QMenu* CommandMenu() const { return m_commandMenu; }
    QToolBar* CommandBar() const { return m_commandBar; }
    CChartWidget* Chart() const { return m_chart; }
    const std::string& LastError() const { return m_lastError; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void AddCommand(const SCommandItem& item);
    void ChooseTableFile();
    void ChooseWalkForward();
    void ChooseSweepAnalysis();
    // The Shanghai index's closes as a line beside an index (empty when the
    // market lacks it).
    SCompareSeries ShanghaiIndexSeries();
    // Ends a row run still going (before the module goes).
    void StopResultsRow();
    void ChooseOverlay();
    void ReportError(const std::string& text);
    // A chart that shows the custom index, or overlays it, is drawn again
    // from the new index file.
    void ReloadCustomIndexChart();

    CChartDataSource m_source;
    std::vector<SWizardEntry> m_catalogue;
    // The context handed to Execute when the user runs an item.
    class CRunContext final : public host::ICommandContext {
    public:
        int32_t GetAction() override { return host::kCommandActionRun; }
    };

    CRunContext m_runContext;
    SModuleHooks m_hooks;
    bool m_moduleAttached = false;
    CModuleEventPump* m_pump;

    QMenu* m_commandMenu;
    QAction* m_quitSeparator; // the module's items go above it
    QToolBar* m_commandBar;
    CChartWidget* m_chart;
    QPointer<CDlgGoodsWizard> m_wizard;
    CResultView* m_results;
    QLabel* m_status;
    std::function<SRunResultFiles()> m_resultFiles;
    std::function<SRunResult(const SRunResultFiles&)> m_readResult;
    std::function<bool(const SRunResultFiles&, std::string&)> m_writeWebReport;
    QTimer* m_resultPoll;
    // The index file as last seen: its change time and size.
    int64_t m_indexStamp = -1;
    int64_t m_forecastStamp = -1;
    int64_t m_replayStamp = -1;
    FResultsRowRunner m_rowRunner;
    std::thread m_rowThread;
    std::atomic<uint8_t> m_rowStop{0};
    bool m_rowRunning = false;
    std::string m_overlayCode;
    SDateRange m_range;
    std::string m_lastError;
};

} // namespace terminal
