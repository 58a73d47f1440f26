// The sortable table view over a table file.
#include "terminal/window/CsvTableView.h"

#include <QHeaderView>
#include <QPainter>
#include <QSortFilterProxyModel>

namespace terminal {

namespace {

// Sorts by value with empty cells last in either order, so rows without a
// figure (a sweep's refused runs) never head a table sorted by that figure.
class CEmptyLastProxy final : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override
    {
        const bool leftEmpty = !left.data(sortRole()).isValid();
        const bool rightEmpty = !right.data(sortRole()).isValid();
        if (leftEmpty != rightEmpty)
            return leftEmpty == (sortOrder() == Qt::DescendingOrder);
        return QSortFilterProxyModel::lessThan(left, right);
    }
};

} // namespace

CCsvTableView::CCsvTableView(QWidget* parent)
    : QTableView(parent), m_model(new CCsvTableModel(this)), m_proxy(new CEmptyLastProxy(this))
{
    m_proxy->setSourceModel(m_model);
    m_proxy->setSortRole(CCsvTableModel::kSortRole);
    setModel(m_proxy);
    setSortingEnabled(true);
    // The file's own order until the user clicks a header.
    m_proxy->sort(-1);
    horizontalHeader()->setSortIndicatorShown(true);
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    horizontalHeader()->setStretchLastSection(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
}

bool CCsvTableView::Load(const std::filesystem::path& path, std::string& error)
{
    m_path = path;
    const bool ok = m_model->Load(path, error);
    m_proxy->sort(-1);
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    resizeColumnsToContents();
    return ok;
}

void CCsvTableView::Clear()
{
    m_path.clear();
    m_model->Clear();
}

void CCsvTableView::SetEmptyNote(const QString& note)
{
    m_emptyNote = note;
    viewport()->update();
}

void CCsvTableView::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    if (m_emptyNote.isEmpty() || m_model->rowCount() > 0)
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(viewport()->rect().adjusted(16, 16, -16, -16),
                     Qt::AlignCenter | Qt::TextWordWrap, m_emptyNote);
}

} // namespace terminal
