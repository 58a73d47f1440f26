// CSweepAnalysisView: a finished sweep's analysis in the result view
// ("扫描分析"), made by the same analysis as `sweep analyse`: a line on the
// deflated Sharpe ratio and the probability of back-test overfitting (when
// the sweep kept its runs' index files) and the combinations with their
// figure and neighbourhood median, sortable by any column. Writes nothing.
#pragma once

#include <QWidget>

#include <filesystem>
#include <string>

class QLabel;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;

namespace terminal {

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

private:
    std::filesystem::path m_folder;
    QLabel* m_title;
    QLabel* m_overfitting;
    QStandardItemModel* m_model;
    QSortFilterProxyModel* m_proxy;
    QTableView* m_view;
};

} // namespace terminal
