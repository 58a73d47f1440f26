// The terminal's main window.
#include "terminal/window/MainWindow.h"

#include "terminal/replay/ReplayOutputs.h"
#include "terminal/sweep/SweepResults.h"
#include "terminal/sweep/WalkForward.h"
#include "terminal/window/AboutBox.h"
#include "terminal/window/ChartCommand.h"
#include "terminal/window/ChartWidget.h"
#include "terminal/window/DlgGoodsWizard.h"
#include "terminal/window/ModuleEventPump.h"
#include "terminal/window/ReplayView.h"
#include "terminal/window/ResultView.h"
#include "terminal/window/TableFileDialog.h"
#include "terminal/window/RunResult.h"
#include "terminal/window/CsvTableView.h"
#include "terminal/window/WindowCommands.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>
#include <QLabel>
#include <QTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace terminal {

namespace {

// Keys that start the keyboard wizard: letters, digits and any non-ASCII
// text (names typed through an input method).
bool StartsWizard(const QKeyEvent& event)
{
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event.text();
    if (text.isEmpty())
        return false;
    const QChar c = text.front();
    return c.isLetterOrNumber() || c.unicode() >= 0x80;
}

// How often the window looks for a newly written index file.
constexpr int kResultPollMs = 1000;
// The window's size where the screen has room for it.
constexpr int kUsualWidth = 1100;
constexpr int kUsualHeight = 760;
// Longer than the module dialog's message tick (100 ms).
constexpr int kChartReloadDelayMs = 400;

// Change time and size of a file in one number; -1 when it is missing.
int64_t StampOf(const std::filesystem::path& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        return -1;
    const auto time = std::filesystem::last_write_time(path, error);
    if (error)
        return -1;
    // Unsigned, so that the mix wraps instead of overflowing: the file
    // clock's epoch lies centuries back, its counts are large.
    const auto ticks = static_cast<uint64_t>(time.time_since_epoch().count());
    return static_cast<int64_t>(ticks * 31u + static_cast<uint64_t>(size));
}

} // namespace

CMainWindow::CMainWindow(CChartDataSource source, std::vector<SWizardEntry> catalogue,
                         QWidget* parent)
    : QMainWindow(parent), m_source(std::move(source)), m_catalogue(std::move(catalogue)),
      m_pump(new CModuleEventPump(this)), m_chart(new CChartWidget(this)),
      m_results(new CResultView(this)), m_status(new QLabel(this)), m_resultPoll(new QTimer(this))
{
    setWindowTitle(QStringLiteral("veltrum-terminal"));
    m_commandMenu = menuBar()->addMenu(QStringLiteral("功能"));
    QMenu* chartMenu = menuBar()->addMenu(QStringLiteral("图表"));
    chartMenu->addAction(QStringLiteral("打开品种..."), this, [this] { OpenWizard(QString()); });
    chartMenu->addAction(QStringLiteral("叠加品种..."), this, [this] { ChooseOverlay(); });
    chartMenu->addAction(QStringLiteral("取消叠加"), this, [this] { SetOverlay(std::string()); });
    // The prices as traded or adjusted for dividends and bonus issues.
    QMenu* adjustMenu = chartMenu->addMenu(QStringLiteral("复权"));
    auto* adjustGroup = new QActionGroup(this);
    for (auto [text, adjust] : {std::pair{"不复权", EPriceAdjust::none}, std::pair{"前复权", EPriceAdjust::forward},
                                std::pair{"后复权", EPriceAdjust::backward}}) {
        QAction* action = adjustMenu->addAction(QString::fromUtf8(text));
        action->setCheckable(true);
        action->setChecked(adjust == EPriceAdjust::none);
        adjustGroup->addAction(action);
        connect(action, &QAction::triggered, this, [this, chosen = adjust] { SetPriceAdjust(chosen); });
    }
    // 退出 ends the first menu, below the module's items added later.
    m_quitSeparator = m_commandMenu->addSeparator();
    m_commandMenu->addAction(QStringLiteral("退出"), this, &QWidget::close);
    QMenu* resultMenu = menuBar()->addMenu(QStringLiteral("结果"));
    resultMenu->addAction(QStringLiteral("回测结果"), this, [this] { ShowLastResult(); });
    resultMenu->addAction(QStringLiteral("打开报告文件..."), this, [this] { ChooseTableFile(); });
    resultMenu->addAction(QStringLiteral("交割单回测（账户对比 900001）"), this, [this] { ShowReplay(); });
    resultMenu->addAction(QStringLiteral("滚动检验指数（对比 900001）..."), this, [this] { ChooseWalkForward(); });
    resultMenu->addAction(QStringLiteral("参数扫描分析..."), this, [this] { ChooseSweepAnalysis(); });
    AddHelpMenu(*this);

    m_commandBar = addToolBar(QStringLiteral("工具栏"));
    m_commandBar->setObjectName(QStringLiteral("commandBar"));
    m_commandBar->setToolButtonStyle(Qt::ToolButtonTextOnly);

    setCentralWidget(m_chart);
    addDockWidget(Qt::BottomDockWidgetArea, m_results);
    m_results->hide();
    // A permanent label: menu tips replace only the temporary messages.
    statusBar()->addWidget(m_status, 1);
    m_status->setText(QStringLiteral("键入代码或名称打开日线图"));
    connect(m_resultPoll, &QTimer::timeout, this, [this] { CheckForNewResult(); });
    connect(m_results, &CResultView::WebReportRequested, this, [this] { OpenWebReport(); });
    connect(m_results, &CResultView::TableRowChosen, this, [this](const QString& path, int row) {
        RunResultsRow(std::filesystem::path(path.toStdString()), row);
    });
    resize(kUsualWidth, kUsualHeight);
}

CMainWindow::~CMainWindow()
{
    StopResultsRow();
    // A module still attached (window destroyed without closing) is
    // released here so that its windows go before ours.
    if (m_moduleAttached) {
        m_pump->Attach(nullptr);
        m_moduleAttached = false;
        if (m_hooks.release)
            m_hooks.release();
    }
}

void CMainWindow::AddCommandItems(const std::vector<SCommandItem>& items)
{
    for (const SCommandItem& item : items)
        AddCommand(item);
}

void CMainWindow::AttachModule(SModuleHooks hooks)
{
    m_hooks = std::move(hooks);
    m_moduleAttached = true;
    m_pump->Attach(m_hooks.regularDll);
}

void CMainWindow::ShowOnScreen()
{
    const QScreen* screen = this->screen();
    if (!screen) {
        show();
        return;
    }
    const QRect available = screen->availableGeometry();
    // The caption and borders of a usual window manager, before the window
    // has them.
    const QSize frame(16, 48);
    const QSize wanted(kUsualWidth, kUsualHeight);
    if (wanted.width() + frame.width() > available.width() ||
        wanted.height() + frame.height() > available.height()) {
        showMaximized();
        return;
    }
    const QSize size = wanted.expandedTo(available.size() * 0.8);
    resize(size);
    move(available.x() + (available.width() - size.width() - frame.width()) / 2,
         available.y() + (available.height() - size.height() - frame.height()) / 2);
    show();
}

bool CMainWindow::RunCommandItem(const std::string& text)
{
    const QString wanted = QString::fromStdString(text);
    for (QAction* a : m_commandMenu->actions() + m_commandBar->actions()) {
        if (a->text() == wanted && a->isEnabled() && m_moduleAttached) {
            a->trigger();
            return true;
        }
    }
    return false;
}

void CMainWindow::AddCommand(const SCommandItem& item)
{
    const QString text = QString::fromStdString(item.text);
    host::ICommandItemProvider* handler = item.handler;
    if (!handler)
        return;
    auto run = [this, handler] {
        // The module may be gone when the window is closing.
        if (m_moduleAttached)
            handler->Execute(&m_runContext);
    };
    QAction* action;
    if (item.site == host::kCommandSiteMenu) {
        action = new QAction(text, m_commandMenu);
        m_commandMenu->insertAction(m_quitSeparator, action);
    } else if (item.site == host::kCommandSiteToolbar) {
        action = m_commandBar->addAction(text);
    } else {
        return;
    }
    action->setEnabled(item.record.nEnabled != 0);
    connect(action, &QAction::triggered, this, run);
}

bool CMainWindow::OpenChart(const std::string& fullCode, SDateRange range)
{
    std::string error;
    auto series = m_source.Load(fullCode, range, &error);
    if (!series) {
        ReportError(error);
        return false;
    }
    m_range = range;
    m_chart->Model().SetSeries(std::move(*series));
    // Readable candles first; the whole range is a key or the wheel away.
    const SChartSeries& shown = m_chart->Model().Series();
    m_chart->Model().ShowLast(std::min(CChartWidget::kRecentBars,
                                       static_cast<int>(shown.size() - shown.firstShown)));
    if (!m_overlayCode.empty()) {
        auto overlay = m_source.Load(m_overlayCode, range, &error);
        m_chart->Model().SetOverlay(std::move(overlay));
        if (!m_chart->Model().Overlay())
            m_overlayCode.clear();
    }
    m_chart->ModelChanged();
    const SChartSeries& s = m_chart->Model().Series();
    setWindowTitle(QString::fromStdString(s.name + " (" + s.fullCode + ") - veltrum-terminal"));
    m_status->setText(QStringLiteral("%1 (%2)  %3 根日线，显示最近 %4 根；上/下键或滚轮缩放，Home 键显示全部")
                          .arg(QString::fromStdString(s.name), QString::fromStdString(s.fullCode))
                          .arg(s.size() - s.firstShown)
                          .arg(m_chart->Model().Visible() > 0 ? m_chart->Model().Visible()
                                                              : s.size() - s.firstShown));
    m_lastError.clear();
    return true;
}

bool CMainWindow::SetPriceAdjust(EPriceAdjust adjust)
{
    m_source.SetAdjust(adjust);
    const std::string shown = m_chart->Model().Series().fullCode;
    return shown.empty() || OpenChart(shown, m_range);
}

bool CMainWindow::SetOverlay(const std::string& fullCode)
{
    if (fullCode.empty()) {
        m_overlayCode.clear();
        m_chart->Model().SetOverlay(std::nullopt);
        m_chart->ModelChanged();
        return true;
    }
    std::string error;
    auto overlay = m_source.Load(fullCode, m_range, &error);
    if (!overlay) {
        ReportError(error);
        return false;
    }
    m_overlayCode = fullCode;
    m_chart->Model().SetOverlay(std::move(overlay));
    m_chart->ModelChanged();
    return true;
}

void CMainWindow::OpenWizard(const QString& typed,
                             const std::function<void(const std::string&)>& onChosen)
{
    if (m_wizard)
        m_wizard->close();
    auto* wizard = new CDlgGoodsWizard(m_catalogue, this);
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    m_wizard = wizard;
    connect(wizard, &QDialog::accepted, this, [this, wizard, onChosen] {
        const std::string code = wizard->Chosen();
        if (onChosen)
            onChosen(code);
        else
            OpenChart(code);
    });
    wizard->open();
    wizard->SetText(typed);
}

void CMainWindow::ChooseOverlay()
{
    OpenWizard(QString(), [this](const std::string& code) { SetOverlay(code); });
}

void CMainWindow::AttachResults(SResultSource source)
{
    m_resultFiles = std::move(source.files);
    m_readResult = std::move(source.read);
    m_writeWebReport = std::move(source.writeWebReport);
    if (!m_resultFiles || !m_readResult)
        return;
    // A file from an earlier session is not news; only a later write is.
    m_indexStamp = StampOf(m_resultFiles().indexFile);
    m_forecastStamp = StampOf(ForecastFileOf(m_resultFiles().indexFile));
    m_replayStamp = StampOf(ReplayFolderOf(m_resultFiles().indexFile) / replay::kAccountIndexFile);
    m_resultPoll->start(kResultPollMs);
}

void CMainWindow::ShowLastResult()
{
    if (!m_resultFiles || !m_readResult)
        return;
    const SRunResultFiles files = m_resultFiles();
    m_indexStamp = StampOf(files.indexFile);
    m_results->ShowRun(m_readResult(files), files);
    m_results->show();
    m_results->raise();
}

void CMainWindow::CheckForNewResult()
{
    if (!m_resultFiles)
        return;
    CheckForNewForecast();
    CheckForNewReplay();
    const int64_t stamp = StampOf(m_resultFiles().indexFile);
    if (stamp == m_indexStamp)
        return;
    m_indexStamp = stamp;
    if (stamp < 0)
        return;
    // The module rereads its index once the run's end reaches its dialog,
    // on the dialog's next tick after the file is written.
    QTimer::singleShot(kChartReloadDelayMs, this, [this] {
        ReloadCustomIndexChart();
        RefreshWebReport();
    });
    ShowLastResult();
}

void CMainWindow::ReloadCustomIndexChart()
{
    const std::string shown = m_chart->Model().Series().fullCode;
    if (shown == kCustomIndexCode || m_overlayCode == kCustomIndexCode)
        OpenChart(shown, m_range);
}

bool CMainWindow::RefreshWebReport()
{
    if (!m_resultFiles || !m_writeWebReport)
        return false;
    const SRunResultFiles files = m_resultFiles();
    std::string error;
    if (WebReportStale(files) && !m_writeWebReport(files, error)) {
        ReportError("网页报告没有写成：" + error);
        return false;
    }
    // The picture of the index only where a run drew one before.
    if (ChartImageStale(files)) {
        SChartRequest request;
        request.code = kCustomIndexCode;
        request.overlay = kShanghaiIndexCode;
        request.png = files.chartImage.string();
        std::ostringstream quiet;
        if (RunChartCommand(request, m_source, m_catalogue, quiet, quiet) != 0)
            ReportError("指数图没有写成：" + request.png);
    }
    return true;
}

void CMainWindow::OpenWebReport()
{
    if (!RefreshWebReport())
        return;
    const std::filesystem::path html = m_resultFiles().htmlReport;
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(html.string()))))
        ReportError("无法打开 " + html.string() + "，请用浏览器打开它");
}

// The dialog's forecast page leaves its forecast beside the index file.
std::filesystem::path CMainWindow::ForecastFileOf(const std::filesystem::path& indexFile)
{
    return std::filesystem::path(indexFile).replace_extension(".forecast.json");
}

void CMainWindow::CheckForNewForecast()
{
    const std::filesystem::path file = ForecastFileOf(m_resultFiles().indexFile);
    const int64_t stamp = StampOf(file);
    if (stamp == m_forecastStamp)
        return;
    m_forecastStamp = stamp;
    std::string error;
    if (stamp < 0)
        return;
    if (!m_results->ShowForecast(file, error)) {
        ReportError(error);
        return;
    }
    m_results->show();
    m_results->raise();
}

std::filesystem::path CMainWindow::ReplayFolderOf(const std::filesystem::path& indexFile)
{
    return indexFile.parent_path() / "replay";
}

bool CMainWindow::ShowReplay()
{
    if (!m_resultFiles)
        return false;
    const SRunResultFiles files = m_resultFiles();
    const std::filesystem::path folder = ReplayFolderOf(files.indexFile);
    m_replayStamp = StampOf(folder / replay::kAccountIndexFile);
    if (m_replayStamp < 0) {
        ReportError("还没有交割单回测：在模块的「交割单回测」页或用 replay 命令回放一份交割单。");
        return false;
    }
    const SCompareSeries benchmark = ShanghaiIndexSeries();
    std::string error;
    if (!m_results->ShowReplay(folder, files.indexFile, benchmark, error)) {
        ReportError("无法显示交割单回测（" + error + "）");
        return false;
    }
    m_results->show();
    m_results->raise();
    return true;
}

SCompareSeries CMainWindow::ShanghaiIndexSeries()
{
    SCompareSeries benchmark{"上证指数", {}, {}};
    std::string error;
    if (auto series = m_source.Load(kShanghaiIndexCode, SDateRange{}, &error)) {
        benchmark.dates = series->dates;
        benchmark.values.assign(series->close.begin(), series->close.end());
    }
    return benchmark;
}

void CMainWindow::ChooseWalkForward()
{
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("打开滚动检验的指数"), QString(),
        QStringLiteral("滚动检验指数 (%1)").arg(QString::fromUtf8(sweep::kWalkForwardIndex)));
    if (!path.isEmpty())
        ShowWalkForward(std::filesystem::path(path.toStdString()).parent_path());
}

bool CMainWindow::ShowWalkForward(const std::filesystem::path& folder)
{
    const SCompareSeries benchmark = ShanghaiIndexSeries();
    std::string error;
    const std::filesystem::path strategy = m_resultFiles ? m_resultFiles().indexFile : std::filesystem::path();
    if (!m_results->ShowWalkForward(folder, strategy, benchmark, error)) {
        ReportError("无法显示滚动检验指数（" + error + "）");
        return false;
    }
    m_results->show();
    m_results->raise();
    return true;
}

void CMainWindow::ChooseSweepAnalysis()
{
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("打开参数扫描的结果"), QString(),
        QStringLiteral("参数扫描结果 (%1)").arg(QString::fromUtf8(sweep::kResultsJson)));
    if (!path.isEmpty())
        ShowSweepAnalysis(std::filesystem::path(path.toStdString()));
}

bool CMainWindow::ShowSweepAnalysis(const std::filesystem::path& chosen)
{
    std::string error;
    if (!m_results->ShowSweepAnalysis(chosen, error)) {
        ReportError(error);
        return false;
    }
    m_results->show();
    m_results->raise();
    return true;
}

void CMainWindow::CheckForNewReplay()
{
    const int64_t stamp = StampOf(ReplayFolderOf(m_resultFiles().indexFile) / replay::kAccountIndexFile);
    if (stamp == m_replayStamp || stamp < 0) {
        m_replayStamp = stamp;
        return;
    }
    ShowReplay();
}

bool CMainWindow::OpenTableFile(const std::string& path)
{
    std::string error;
    if (!m_results->OpenTable(std::filesystem::path(path), error)) {
        // The reader's reason is English; the line says in Chinese what failed.
        ReportError("无法打开表格文件 " + path + "（" + error + "）");
        return false;
    }
    if (m_rowRunner && std::filesystem::path(path).filename() == "results.csv")
        statusBar()->showMessage(QStringLiteral("双击一行（或按回车）运行这组设置并显示其指数图"),
                                 10000);
    m_results->show();
    m_results->raise();
    return true;
}

void CMainWindow::ChooseTableFile()
{
    QString folder;
    if (m_resultFiles) {
        const SRunResultFiles files = m_resultFiles();
        const std::filesystem::path& report =
            files.holdingsReport.empty() ? files.indexFile : files.holdingsReport;
        folder = QString::fromStdString(report.parent_path().string());
    }
    const QString path = ChooseTableFileIn(this, folder);
    if (!path.isEmpty())
        OpenTableFile(path.toStdString());
}

void CMainWindow::AttachResultsRowRunner(FResultsRowRunner runner)
{
    m_rowRunner = std::move(runner);
}

bool CMainWindow::RunResultsRow(const std::filesystem::path& table, int row)
{
    if (!m_rowRunner)
        return false;
    if (m_rowRunning) {
        ReportError("一组设置正在运行，请稍候");
        return false;
    }
    CCsvTableView* view = nullptr;
    for (int i = 0; i < m_results->Tabs()->count() && !view; ++i) {
        auto* candidate = qobject_cast<CCsvTableView*>(m_results->Tabs()->widget(i));
        if (candidate && candidate->Path() == table)
            view = candidate;
    }
    if (!view)
        return false;
    const CCsvTableModel& model = view->Table();
    const int idColumn = model.ColumnOf(QStringLiteral("run_id"));
    const std::string runId =
        idColumn >= 0 ? model.data(model.index(row, idColumn)).toString().toStdString() : std::string();
    if (runId.empty())
        return false;

    if (m_rowThread.joinable())
        m_rowThread.join();
    m_rowRunning = true;
    m_rowStop = 0;
    statusBar()->showMessage(QString::fromStdString("正在运行 " + runId + " ..."));
    m_rowThread = std::thread([this, table, runId] {
        std::string error;
        const bool ok = m_rowRunner(table, runId, &m_rowStop, error);
        // Back on the window's thread; dropped when the window is gone.
        QMetaObject::invokeMethod(
            this,
            [this, ok, error, runId] {
                m_rowRunning = false;
                if (!ok) {
                    ReportError(error);
                    return;
                }
                statusBar()->showMessage(QString::fromStdString(runId + " 运行完毕"), 10000);
                OpenChart(kCustomIndexCode);
                ShowLastResult();
            },
            Qt::QueuedConnection);
    });
    return true;
}

void CMainWindow::StopResultsRow()
{
    m_rowStop = 1;
    if (m_rowThread.joinable())
        m_rowThread.join();
}

QString CMainWindow::StatusText() const
{
    return m_status->text();
}

void CMainWindow::ReportError(const std::string& text)
{
    m_lastError = text;
    statusBar()->showMessage(QString::fromStdString(text), 10000);
}

void CMainWindow::keyPressEvent(QKeyEvent* event)
{
    if (StartsWizard(*event)) {
        OpenWizard(event->text());
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void CMainWindow::closeEvent(QCloseEvent* event)
{
    if (m_moduleAttached) {
        if (m_hooks.queryClose && m_hooks.queryClose->QueryClose() == 0) {
            event->ignore();
            return;
        }
        // The row's run goes through the module: it ends before the module.
        StopResultsRow();
        m_pump->Attach(nullptr);
        m_moduleAttached = false;
        if (m_hooks.release)
            m_hooks.release();
    }
    event->accept();
}

} // namespace terminal
