// CCsvTableView: a table file shown sortable by any column (click a header),
// dates and numbers sorting by value. Used for the run's reports and for
// any other table file the user opens.
#pragma once

#include "terminal/window/CsvTableModel.h"

#include <QTableView>

#include <filesystem>
#include <string>

class QSortFilterProxyModel;

namespace terminal {

class CCsvTableView final : public QTableView {
    Q_OBJECT
public:
    explicit CCsvTableView(QWidget* parent = nullptr);

    // Shows the file's table in its own order; false with error set (the
    // view then empty).
    bool Load(const std::filesystem::path& path, std::string& error);
    void Clear();
    // What an empty table says in its middle (why it is empty and what to
    // do); none by default.
    void SetEmptyNote(const QString& note);
    const QString& EmptyNote() const { return m_emptyNote; }

    CCsvTableModel& Table() { return *m_model; }
    QSortFilterProxyModel& Sorted() { return *m_proxy; }
    const std::filesystem::path& Path() const { return m_path; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CCsvTableModel* m_model;
    QSortFilterProxyModel* m_proxy;
    std::filesystem::path m_path;
    QString m_emptyNote;
};

} // namespace terminal
