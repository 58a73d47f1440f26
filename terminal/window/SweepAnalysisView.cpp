// A sweep's neighbourhood medians and overfitting figures in the window.
#include "terminal/window/SweepAnalysisView.h"

#include "common/Text.h"
#include "terminal/sweep/SweepAnalysis.h"
#include "terminal/sweep/SweepResults.h"
#include "terminal/window/SweepColumns.h"

#include <QHeaderView>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace terminal {

namespace {

namespace fs = std::filesystem;

constexpr const char* kMsgNotSweep = "%s 不是参数扫描的文件夹（里面没有 results.json）";
constexpr const char* kMsgCannotAnalyse = "无法分析这次参数扫描（%s）";
constexpr const char* kMsgTitle = "%s：%d 组参数，按%s的邻域中位数排列（一片高地胜过一根孤峰）。";
constexpr const char* kMsgOverfitting =
    "%d 组参数中最好的一组（%s）：紧缩夏普比率 %s，回测过拟合概率 %s（%d 段切分，%d 种组合）。";
constexpr const char* kMsgNeedKeepRuns =
    "过拟合指标要用每组参数的指数文件：请用 sweep --keep-runs 重新扫描。";
constexpr const char* kMsgNoOverfitting = "过拟合指标算不出来（%s）。";
constexpr const char* kMsgMap = "热力图：横向 %s，纵向 %s，格子里是其他轴取最好一组时的%s。";
constexpr int kSplits = 16; // as `sweep analyse` without --splits

// printf's form with every argument a C string or an int, into UTF-8.
template <typename... Args>
std::string Format(const char* format, Args... args)
{
    const int size = std::snprintf(nullptr, 0, format, args...);
    std::string text(static_cast<std::size_t>(std::max(size, 0)), '\0');
    std::snprintf(text.data(), text.size() + 1, format, args...);
    return text;
}

std::string FigureText(const nlohmann::ordered_json& v, int decimals)
{
    return v.is_number() ? common::FixedText(v.get<double>(), decimals) : std::string("-");
}

std::string OverfittingText(const nlohmann::ordered_json& o)
{
    if (o.value("available", false))
        return Format(kMsgOverfitting, o["trials"].get<int>(), o["bestRunId"].get<std::string>().c_str(),
                      FigureText(o["deflatedSharpe"], 3).c_str(),
                      FigureText(o["probabilityOfOverfitting"], 3).c_str(), o["splits"].get<int>(),
                      static_cast<int>(o["combinations"].get<long long>()));
    const std::string reason = o.value("reason", std::string());
    if (reason.find("--keep-runs") != std::string::npos)
        return kMsgNeedKeepRuns;
    return Format(kMsgNoOverfitting, reason.c_str());
}

// A cell that shows text and sorts by number (when it is one) or by text.
QStandardItem* Cell(const QString& text, const QVariant& sortValue)
{
    auto* item = new QStandardItem(text);
    item->setData(sortValue, Qt::UserRole);
    item->setEditable(false);
    if (sortValue.typeId() == QMetaType::Double)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// A figure in the column's units and decimals; "-" for none.
QString NumberText(const nlohmann::ordered_json& v, const SSweepColumn* column)
{
    if (!v.is_number())
        return QStringLiteral("-");
    const int decimals = column && column->decimals >= 0 ? column->decimals : 3;
    const double scale = column ? column->scale : 1.0;
    return QString::number(v.get<double>() * scale, 'f', decimals);
}

QStandardItem* NumberCell(const nlohmann::ordered_json& v, const SSweepColumn* column)
{
    return Cell(NumberText(v, column), QVariant(v.is_number() ? v.get<double>()
                                                              : -std::numeric_limits<double>::infinity()));
}

QString AxisText(const nlohmann::ordered_json& v)
{
    return QString::fromStdString(v.is_string() ? v.get<std::string>() : v.is_null() ? std::string() : v.dump());
}

QStandardItem* AxisCell(const nlohmann::ordered_json& v)
{
    const QString text = AxisText(v);
    return Cell(text, v.is_number() ? QVariant(v.get<double>()) : QVariant(text));
}

// The heat map's axes: the sweep's first two.
std::vector<std::string> MapAxes(const sweep::SResultTable& table)
{
    if (table.axes.size() < 2)
        return {};
    return {table.axes[0], table.axes[1]};
}

} // namespace

CSweepAnalysisView::CSweepAnalysisView(QWidget* parent)
    : QWidget(parent), m_title(new QLabel(this)), m_overfitting(new QLabel(this)),
      m_model(new QStandardItemModel(this)), m_proxy(new QSortFilterProxyModel(this)), m_view(new QTableView(this)),
      m_mapTitle(new QLabel(this)), m_map(new QTableWidget(this))
{
    setObjectName(QStringLiteral("sweepAnalysisView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_title->setWordWrap(true);
    m_overfitting->setWordWrap(true);
    layout->addWidget(m_title);
    layout->addWidget(m_overfitting);
    m_proxy->setSourceModel(m_model);
    m_proxy->setSortRole(Qt::UserRole);
    m_view->setModel(m_proxy);
    m_view->setSortingEnabled(true);
    m_view->sortByColumn(-1, Qt::AscendingOrder); // the analysis's order until a heading is clicked
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->verticalHeader()->hide();
    layout->addWidget(m_view, 2);
    m_mapTitle->setWordWrap(true);
    layout->addWidget(m_mapTitle);
    m_map->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_map, 1);
    m_mapTitle->hide();
    m_map->hide();
}

void CSweepAnalysisView::ShowMap(const nlohmann::ordered_json& map, const SSweepColumn* figure,
                                 const std::string& figureName)
{
    m_map->clear();
    m_map->setRowCount(0);
    m_map->setColumnCount(0);
    m_mapTitle->setVisible(!map.is_null());
    m_map->setVisible(!map.is_null());
    if (map.is_null())
        return;
    const auto& xs = map["xValues"];
    const auto& ys = map["yValues"];
    m_map->setColumnCount(static_cast<int>(xs.size()));
    m_map->setRowCount(static_cast<int>(ys.size()));
    for (std::size_t x = 0; x < xs.size(); ++x)
        m_map->setHorizontalHeaderItem(static_cast<int>(x), new QTableWidgetItem(AxisText(xs[x])));
    for (std::size_t y = 0; y < ys.size(); ++y) {
        m_map->setVerticalHeaderItem(static_cast<int>(y), new QTableWidgetItem(AxisText(ys[y])));
        for (std::size_t x = 0; x < xs.size(); ++x) {
            const auto& v = map["cells"][y][x];
            auto* item = new QTableWidgetItem(v.is_number() ? NumberText(v, figure) : QString());
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_map->setItem(static_cast<int>(y), static_cast<int>(x), item);
        }
    }
    m_map->resizeColumnsToContents();
    m_mapTitle->setText(QString::fromStdString(Format(kMsgMap, map["x"].get<std::string>().c_str(),
                                                      map["y"].get<std::string>().c_str(), figureName.c_str())));
}

bool CSweepAnalysisView::Load(const fs::path& chosen, std::string& error)
{
    std::error_code ec;
    const fs::path folder =
        chosen.filename() == sweep::kResultsJson ? chosen.parent_path() : sweep::TableFolderOf(chosen);
    if (!fs::is_regular_file(folder / sweep::kResultsJson, ec)) {
        error = Format(kMsgNotSweep, folder.string().c_str());
        return false;
    }
    sweep::SResultTable table;
    nlohmann::ordered_json analysis;
    if (!sweep::ReadResultsJson(folder / sweep::kResultsJson, table, error) ||
        !sweep::AnalyseSweep(table, folder / "runs", kSplits, MapAxes(table), analysis, error)) {
        error = Format(kMsgCannotAnalyse, error.c_str());
        return false;
    }
    const SSweepColumn* figure = SweepColumnOf(table.sort);
    const QString figureLabel = QString::fromUtf8(figure ? figure->label : table.sort.c_str());
    const QString percent = figure && figure->scale != 1.0 ? QStringLiteral(" %") : QString();

    m_model->clear();
    QStringList headings{QStringLiteral("运行编号")};
    for (const std::string& axis : table.axes)
        headings << QString::fromStdString(axis);
    headings << figureLabel << QStringLiteral("邻域中位数") + percent;
    m_model->setHorizontalHeaderLabels(headings);
    const auto& rows = analysis["neighbourhood"];
    for (const auto& e : rows) {
        QList<QStandardItem*> line;
        const QString runId = QString::fromStdString(e["runId"].get<std::string>());
        line << Cell(runId, runId);
        for (const std::string& axis : table.axes)
            line << AxisCell(e["axes"].value(axis, nlohmann::ordered_json()));
        line << NumberCell(e["figure"], figure) << NumberCell(e["neighbourhoodMedian"], figure);
        m_model->appendRow(line);
    }
    m_view->sortByColumn(-1, Qt::AscendingOrder);
    m_view->resizeColumnsToContents();
    m_folder = folder;
    std::string figureName = figure ? std::string(figure->label) : table.sort;
    if (figureName.ends_with(" %"))
        figureName.resize(figureName.size() - 2);
    m_title->setText(QString::fromStdString(Format(kMsgTitle, folder.filename().string().c_str(),
                                                   static_cast<int>(rows.size()), figureName.c_str())));
    m_overfitting->setText(QString::fromStdString(OverfittingText(analysis["overfitting"])));
    ShowMap(analysis.contains("map") ? analysis["map"] : nlohmann::ordered_json(), figure, figureName);
    setToolTip(QString::fromStdString(folder.string()));
    return true;
}

} // namespace terminal
