// CSweepAnalysisView: a finished sweep's analysis in the result view
// ("扫描分析"), made by the same analysis as `sweep analyse`: a line on the
// deflated Sharpe ratio and the probability of back-test overfitting (when
// the sweep kept its runs' index files), the combinations with their figure
// and neighbourhood median, sortable by any column, and for two axes or more
// the heat map of the first two (the other axes at their best). Writes
// nothing.
#pragma once

#include <QWidget>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

class QLabel;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;
class QTableWidget;

namespace terminal {

struct SSweepColumn;

class CSweepAnalysisView final : public QWidget {
    Q_OBJECT
public:
    explicit CSweepAnalysisView(QWidget* parent = nullptr);

    // The sweep of chosen (its folder or its results.json); false with error
    // (the view as it was) when it is no sweep's or cannot be analysed.
    bool Load(const std::filesystem::path& chosen, std::string& error);

    // The folder shown; empty before the first load.
    const std::filesystem::path& Folder() const { return m_folder; }
    QLabel* Title() const { return m_title; }
    QLabel* Overfitting() const { return m_overfitting; }
    QStandardItemModel* Table() const { return m_model; }
    QSortFilterProxyModel* Sorted() const { return m_proxy; }
    // Rows: the second axis's values, columns: the first's; empty and hidden
    // for a sweep of one axis.
    QTableWidget* Map() const { return m_map; }

private:
    void ShowMap(const nlohmann::ordered_json& map, const SSweepColumn* figure, const std::string& figureName);

    std::filesystem::path m_folder;
    QLabel* m_title;
    QLabel* m_overfitting;
    QStandardItemModel* m_model;
    QSortFilterProxyModel* m_proxy;
    QTableView* m_view;
    QLabel* m_mapTitle;
    QTableWidget* m_map;
};

} // namespace terminal
