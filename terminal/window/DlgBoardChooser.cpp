// The board chooser dialog.
#include "terminal/window/DlgBoardChooser.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace terminal {

namespace {
// Leaves carry the board path; groups carry nothing.
constexpr int kPathRole = Qt::UserRole + 1;
} // namespace

std::string CDlgBoardChooser::BoardPath(const SBoard& board)
{
    std::string path;
    for (const std::string& g : board.groupPath)
        path += g + "\\";
    return path + board.name;
}

CDlgBoardChooser::CDlgBoardChooser(const std::vector<SBoard>& boards, QWidget* parent)
    : QDialog(parent), m_tree(new QTreeWidget(this))
{
    setWindowTitle(QStringLiteral("选择板块"));
    m_tree->setHeaderHidden(true);
    for (const SBoard& b : boards) {
        QTreeWidgetItem* parentItem = nullptr;
        for (const std::string& g : b.groupPath) {
            const QString name = QString::fromStdString(g);
            QTreeWidgetItem* found = nullptr;
            const int n = parentItem ? parentItem->childCount() : m_tree->topLevelItemCount();
            for (int i = 0; i < n && !found; ++i) {
                QTreeWidgetItem* c = parentItem ? parentItem->child(i) : m_tree->topLevelItem(i);
                if (c->text(0) == name && !c->data(0, kPathRole).isValid())
                    found = c;
            }
            if (!found) {
                found = parentItem ? new QTreeWidgetItem(parentItem, {name})
                                   : new QTreeWidgetItem(m_tree, {name});
            }
            parentItem = found;
        }
        const QString name = QString::fromStdString(b.name);
        auto* leaf = parentItem ? new QTreeWidgetItem(parentItem, {name})
                                : new QTreeWidgetItem(m_tree, {name});
        leaf->setData(0, kPathRole, QString::fromStdString(BoardPath(b)));
    }
    m_tree->expandAll();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tree);
    layout->addWidget(buttons);
    resize(320, 420);

    connect(buttons, &QDialogButtonBox::accepted, this, [this] { AcceptCurrent(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { UpdateOk(); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { AcceptCurrent(); });
    UpdateOk();
}

bool CDlgBoardChooser::Select(const std::string& path)
{
    const QString wanted = QString::fromStdString(path);
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if ((*it)->data(0, kPathRole).toString() == wanted) {
            m_tree->setCurrentItem(*it);
            return true;
        }
    }
    return false;
}

void CDlgBoardChooser::UpdateOk()
{
    const QTreeWidgetItem* item = m_tree->currentItem();
    m_ok->setEnabled(item && item->data(0, kPathRole).isValid());
}

void CDlgBoardChooser::AcceptCurrent()
{
    const QTreeWidgetItem* item = m_tree->currentItem();
    // A group is no board: only a board ends the choice.
    if (!item || !item->data(0, kPathRole).isValid())
        return;
    m_chosen = item->data(0, kPathRole).toString().toStdString();
    accept();
}

} // namespace terminal
