// CCsvTableModel: a CSV-like table file (UTF-8 or GBK, as CCsvReader reads
// it) as a read-only table model. Each column is given a kind from its
// cells: dates (yyyymmdd) are shown as dates, numbers right-aligned, and
// both sort by value through Qt::UserRole. Any table file fits: the run's
// reports, a sweep's results.
#pragma once

#include <QAbstractTableModel>
#include <QVariant>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace terminal {

class CCsvTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class EColumnKind { Text, Number, Date };
    // The role that gives a cell's value for sorting.
    static constexpr int kSortRole = Qt::UserRole;

    using QAbstractTableModel::QAbstractTableModel;

    // Replaces the table with the file's; false with error set (the table
    // then empty) when it cannot be read.
    bool Load(const std::filesystem::path& path, std::string& error);
    void Clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    EColumnKind KindOf(int column) const { return m_kinds.at(static_cast<std::size_t>(column)); }

    // How the view shows a column, the file left as it is: a heading of its
    // own, and a cell's text made from the file's (rounded, as percent).
    // Both last until the next load.
    using FCellText = std::function<QString(const QString&)>;
    void SetColumnLabel(int column, const QString& label);
    void SetColumnText(int column, FCellText text);
    // The column whose heading in the file is name; -1 when none.
    int ColumnOf(const QString& name) const;

private:
    QVariant SortValue(int row, int column) const;

    std::vector<QString> m_header;
    std::vector<std::vector<QString>> m_rows;
    std::vector<EColumnKind> m_kinds;
    std::vector<QString> m_labels;  // per column; empty: the file's heading
    std::vector<FCellText> m_texts; // per column; empty: the file's text
};

} // namespace terminal
