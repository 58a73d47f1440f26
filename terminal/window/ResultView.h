// CResultView: the result of the last back-test inside the terminal, as a
// dock of the main window: its key figures and settings ("概要"), the funds
// report ("资金状况") and the holdings report ("持仓明细") as sortable
// tables. Other table files the user opens get a tab of their own.
#pragma once

#include "terminal/window/RunResult.h"

#include <QDockWidget>
#include <QPointer>

#include <filesystem>
#include <string>

class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace terminal {

class CCsvTableView;
class CForecastView;
class CReplayView;
class CSweepAnalysisView;
class CWalkForwardView;
struct SCompareSeries;

class CResultView final : public QDockWidget {
    Q_OBJECT
public:
    explicit CResultView(QWidget* parent = nullptr);

    // Shows the run: its figures and both reports (a report not written
    // leaves its tab empty with a note).
    void ShowRun(const SRunResult& result, const SRunResultFiles& files);
    // Opens any table file in a tab of its own (or the tab that already
    // shows it); false with error set when it cannot be read.
    bool OpenTable(const std::filesystem::path& path, std::string& error);

    // Shows the forecast file (beside the index file) in the "未来回测" tab,
    // made when first needed; false with error set when it cannot be read.
    bool ShowForecast(const std::filesystem::path& path, std::string& error);
    CForecastView* Forecast() const;
    // Shows a replayed statement (its folder) beside the strategy's index
    // file and the benchmark in the "交割单回测" tab, made when first
    // needed; false with error set when the account's index cannot be read.
    bool ShowReplay(const std::filesystem::path& folder, const std::filesystem::path& strategyIndex,
                    const SCompareSeries& benchmark, std::string& error);
    CReplayView* Replay() const;
    // Shows a walk-forward's chained index (its folder) beside the
    // strategy's index file and the benchmark in the "滚动检验" tab, made
    // when first needed; false with error set when it cannot be read.
    bool ShowWalkForward(const std::filesystem::path& folder, const std::filesystem::path& strategyIndex,
                         const SCompareSeries& benchmark, std::string& error);
    CWalkForwardView* WalkForward() const;
    // Shows a finished sweep's analysis (its folder or its results.json) in
    // the "扫描分析" tab, made when first needed; false with error set when
    // it is no sweep's or cannot be analysed.
    bool ShowSweepAnalysis(const std::filesystem::path& chosen, std::string& error);
    CSweepAnalysisView* SweepAnalysis() const;

    QTabWidget* Tabs() const { return m_tabs; }
    QTableWidget* Figures() const { return m_figures; }
    CCsvTableView* Funds() const { return m_funds; }
    CCsvTableView* Holdings() const { return m_holdings; }
    QLabel* Note() const { return m_note; }
    QPushButton* WebReportButton() const { return m_webReport; }

signals:
    // A row of a table file opened with OpenTable was chosen (double-click
    // or Enter); row counts in the file's order, whatever the sort shown.
    void TableRowChosen(const QString& path, int row);
    // "打开网页报告" was pressed.
    void WebReportRequested();

private:
    void LoadReport(CCsvTableView* view, const std::filesystem::path& path, const char* what);

    QTabWidget* m_tabs;
    QLabel* m_note;
    QTableWidget* m_figures;
    CCsvTableView* m_funds;
    CCsvTableView* m_holdings;
    QPushButton* m_webReport;
    QPointer<CForecastView> m_forecast; // closing its tab deletes it
    QPointer<CReplayView> m_replay;     // the same
    QPointer<CWalkForwardView> m_walkForward; // the same
    QPointer<CSweepAnalysisView> m_sweepAnalysis; // the same
};

} // namespace terminal
