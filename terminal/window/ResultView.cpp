// The result dock: figures, settings and the two report tables.
#include "terminal/window/ResultView.h"

#include <QSortFilterProxyModel>

#include "terminal/window/CsvTableModel.h"
#include "terminal/window/CsvTableView.h"
#include "terminal/window/ForecastView.h"
#include "terminal/window/ReplayView.h"
#include "terminal/window/SweepAnalysisView.h"
#include "terminal/window/SweepColumns.h"
#include "terminal/window/WalkForwardView.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace terminal {

namespace {

constexpr int kFundsTab = 1;
constexpr int kHoldingsTab = 2;

QString Text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

void AddRow(QTableWidget* table, const QString& label, const QString& value, bool heading = false)
{
    const int row = table->rowCount();
    table->insertRow(row);
    auto* first = new QTableWidgetItem(label);
    auto* second = new QTableWidgetItem(value);
    if (heading) {
        QFont bold = first->font();
        bold.setBold(true);
        first->setFont(bold);
    }
    table->setItem(row, 0, first);
    table->setItem(row, 1, second);
}

// A number rounded to decimals places; text that is no number as it is.
CCsvTableModel::FCellText Rounded(int decimals, double scale = 1.0)
{
    return [decimals, scale](const QString& text) {
        bool ok = false;
        const double value = text.toDouble(&ok);
        return ok ? QString::number(value * scale, 'f', decimals) : text;
    };
}

// The holdings report names its code and its name column both "股票代码";
// its market values carry single-precision noise (58395.996094).
void ReadableHoldings(CCsvTableModel& table)
{
    const int code = table.ColumnOf(QStringLiteral("股票代码"));
    if (code >= 0 && code + 1 < table.columnCount() &&
        table.headerData(code + 1, Qt::Horizontal).toString() == QStringLiteral("股票代码"))
        table.SetColumnLabel(code + 1, QStringLiteral("股票名称"));
    table.SetColumnText(table.ColumnOf(QStringLiteral("市值")), Rounded(2));
}

// A sweep's results in the words and units of the result view: fractions
// as percent, the figures' names in Chinese.
void ReadableSweepResults(CCsvTableModel& table)
{
    // Only a sweep's table has run ids.
    if (table.ColumnOf(QStringLiteral("run_id")) < 0)
        return;
    for (const SSweepColumn& c : SweepColumns()) {
        const int column = table.ColumnOf(QString::fromUtf8(c.name));
        if (column < 0)
            continue;
        table.SetColumnLabel(column, QString::fromUtf8(c.label));
        if (c.decimals >= 0)
            table.SetColumnText(column, Rounded(c.decimals, c.scale));
    }
    table.SetColumnText(table.ColumnOf(QStringLiteral("status")), [](const QString& status) {
        return status == QStringLiteral("ok")        ? QStringLiteral("完成")
               : status == QStringLiteral("invalid") ? QStringLiteral("设置无效")
               : status == QStringLiteral("failed")  ? QStringLiteral("失败")
                                                     : status;
    });
}

} // namespace

CResultView::CResultView(QWidget* parent)
    : QDockWidget(QStringLiteral("回测结果"), parent), m_tabs(new QTabWidget(this)),
      m_note(new QLabel(this)), m_figures(new QTableWidget(0, 2, this)),
      m_funds(new CCsvTableView(this)), m_holdings(new CCsvTableView(this)),
      m_webReport(new QPushButton(QStringLiteral("打开网页报告"), this))
{
    setObjectName(QStringLiteral("resultView"));
    auto* summary = new QWidget(this);
    auto* layout = new QVBoxLayout(summary);
    layout->setContentsMargins(4, 4, 4, 4);
    m_note->setWordWrap(true);
    m_note->setStyleSheet(QStringLiteral("color: rgb(236, 28, 36);"));
    m_note->hide();
    layout->addWidget(m_note);
    m_figures->setHorizontalHeaderLabels({QStringLiteral("项目"), QStringLiteral("数值")});
    m_figures->verticalHeader()->hide();
    m_figures->horizontalHeader()->setStretchLastSection(true);
    m_figures->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_figures->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(m_figures);
    // The run's report page with its charts, written for this run if the
    // one there is another run's.
    m_webReport->setToolTip(QStringLiteral("在浏览器中打开这次回测的网页报告（AtvIdx900001.html）"));
    m_webReport->setEnabled(false);
    connect(m_webReport, &QPushButton::clicked, this, &CResultView::WebReportRequested);
    layout->addWidget(m_webReport, 0, Qt::AlignLeft);

    m_tabs->addTab(summary, QStringLiteral("概要"));
    m_tabs->addTab(m_funds, QStringLiteral("资金状况"));
    m_tabs->addTab(m_holdings, QStringLiteral("持仓明细"));
    m_tabs->setTabsClosable(true);
    for (int i = 0; i <= kHoldingsTab; ++i)
        m_tabs->tabBar()->setTabButton(i, QTabBar::RightSide, nullptr);
    // The run's own three tabs stay; opened tables can be closed.
    connect(m_tabs, &QTabWidget::tabCloseRequested, this, [this](int index) {
        if (index > kHoldingsTab) {
            QWidget* page = m_tabs->widget(index);
            m_tabs->removeTab(index);
            page->deleteLater();
        }
    });
    setWidget(m_tabs);
}

void CResultView::LoadReport(CCsvTableView* view, const std::filesystem::path& path,
                             const char* what)
{
    std::string error;
    if (path.empty()) {
        view->Clear();
        view->setToolTip(QStringLiteral("本次回测没有生成%1").arg(QString::fromUtf8(what)));
        view->SetEmptyNote(QStringLiteral("本次回测没有生成%1。要看它，请在“新Veltrum系统”的“权益管理”页"
                                          "勾选“输出持仓报告”（资金状况报告随它一起写出），再点“生 成”。")
                               .arg(QString::fromUtf8(what)));
        return;
    }
    if (!view->Load(path, error)) {
        view->setToolTip(Text(error));
        view->SetEmptyNote(Text(error));
    } else {
        view->setToolTip(Text(path.string()));
        view->SetEmptyNote(QStringLiteral("%1中没有记录。").arg(QString::fromUtf8(what)));
        if (view == m_holdings)
            ReadableHoldings(view->Table());
    }
}

void CResultView::ShowRun(const SRunResult& result, const SRunResultFiles& files)
{
    m_figures->setRowCount(0);
    m_webReport->setEnabled(result.hasDays);
    if (!result.hasDays) {
        m_note->setText(QStringLiteral("还没有回测结果：指数文件中没有数据。请在“功能”菜单或工具栏打开“新Veltrum系统”，"
                                       "选好起始日期后点“生 成”运行一次回测。"));
        m_note->show();
        m_funds->Clear();
        m_holdings->Clear();
        for (CCsvTableView* view : {m_funds, m_holdings})
            view->SetEmptyNote(QStringLiteral("还没有回测结果。"));
        return;
    }
    if (result.nothingSelected) {
        m_note->setText(QStringLiteral("没有股票通过选股条件：指数中没有权益持仓。请放宽价值指标的范围。"));
        m_note->show();
    } else {
        m_note->hide();
    }
    for (const SResultFigure& f : result.figures)
        AddRow(m_figures, Text(f.label), Text(f.value));
    if (!result.settings.empty()) {
        AddRow(m_figures, QStringLiteral("回测设置"), QString(), true);
        for (const SResultFigure& f : result.settings)
            AddRow(m_figures, Text(f.label), Text(f.value));
    }
    m_figures->resizeColumnToContents(0);
    LoadReport(m_funds, files.fundsReport, "资金状况报告");
    LoadReport(m_holdings, files.holdingsReport, "持仓报告");
    m_tabs->setTabToolTip(kFundsTab, Text(files.fundsReport.string()));
    m_tabs->setTabToolTip(kHoldingsTab, Text(files.holdingsReport.string()));
}

bool CResultView::OpenTable(const std::filesystem::path& path, std::string& error)
{
    for (int i = 0; i < m_tabs->count(); ++i) {
        auto* view = qobject_cast<CCsvTableView*>(m_tabs->widget(i));
        if (view && view->Path() == path) {
            const bool ok = view->Load(path, error);
            ReadableSweepResults(view->Table());
            m_tabs->setCurrentIndex(i);
            return ok;
        }
    }
    auto* view = new CCsvTableView(this);
    if (!view->Load(path, error)) {
        delete view;
        return false;
    }
    ReadableSweepResults(view->Table());
    connect(view, &QAbstractItemView::activated, this, [this, view](const QModelIndex& index) {
        emit TableRowChosen(QString::fromStdString(view->Path().string()),
                            view->Sorted().mapToSource(index).row());
    });
    const int index = m_tabs->addTab(view, Text(path.filename().string()));
    m_tabs->setTabToolTip(index, Text(path.string()));
    m_tabs->setCurrentIndex(index);
    return true;
}

CForecastView* CResultView::Forecast() const
{
    return m_forecast.data();
}

bool CResultView::ShowForecast(const std::filesystem::path& path, std::string& error)
{
    auto* view = m_forecast ? m_forecast.data() : new CForecastView(this);
    if (!view->Load(path, error)) {
        if (!m_forecast)
            delete view;
        return false;
    }
    if (!m_forecast) {
        m_forecast = view;
        m_tabs->insertTab(kHoldingsTab + 1, view, QStringLiteral("未来回测"));
    }
    m_tabs->setCurrentWidget(view);
    return true;
}

CReplayView* CResultView::Replay() const
{
    return m_replay.data();
}

bool CResultView::ShowReplay(const std::filesystem::path& folder, const std::filesystem::path& strategyIndex,
                             const SCompareSeries& benchmark, std::string& error)
{
    auto* view = m_replay ? m_replay.data() : new CReplayView(this);
    if (!view->Load(folder, strategyIndex, benchmark, error)) {
        if (!m_replay)
            delete view;
        return false;
    }
    if (!m_replay) {
        m_replay = view;
        m_tabs->insertTab(kHoldingsTab + 1, view, QStringLiteral("交割单回测"));
        m_tabs->setTabToolTip(m_tabs->indexOf(view), QString::fromStdString(folder.string()));
    }
    m_tabs->setCurrentWidget(view);
    return true;
}

CWalkForwardView* CResultView::WalkForward() const
{
    return m_walkForward.data();
}

bool CResultView::ShowWalkForward(const std::filesystem::path& folder, const std::filesystem::path& strategyIndex,
                                  const SCompareSeries& benchmark, std::string& error)
{
    auto* view = m_walkForward ? m_walkForward.data() : new CWalkForwardView(this);
    if (!view->Load(folder, strategyIndex, benchmark, error)) {
        if (!m_walkForward)
            delete view;
        return false;
    }
    if (!m_walkForward) {
        m_walkForward = view;
        m_tabs->insertTab(kHoldingsTab + 1, view, QStringLiteral("滚动检验"));
    }
    m_tabs->setTabToolTip(m_tabs->indexOf(view), QString::fromStdString(folder.string()));
    m_tabs->setCurrentWidget(view);
    return true;
}

CSweepAnalysisView* CResultView::SweepAnalysis() const
{
    return m_sweepAnalysis.data();
}

bool CResultView::ShowSweepAnalysis(const std::filesystem::path& chosen, std::string& error)
{
    auto* view = m_sweepAnalysis ? m_sweepAnalysis.data() : new CSweepAnalysisView(this);
    if (!view->Load(chosen, error)) {
        if (!m_sweepAnalysis)
            delete view;
        return false;
    }
    if (!m_sweepAnalysis) {
        m_sweepAnalysis = view;
        m_tabs->insertTab(kHoldingsTab + 1, view, QStringLiteral("扫描分析"));
    }
    m_tabs->setTabToolTip(m_tabs->indexOf(view), QString::fromStdString(view->Folder().string()));
    m_tabs->setCurrentWidget(view);
    return true;
}

} // namespace terminal
