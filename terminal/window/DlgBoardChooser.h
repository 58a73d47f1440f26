// CDlgBoardChooser: the board chooser: a tree of the market's board groups
// with their boards; gives the path of the chosen board.
#pragma once

#include "terminal/model/Market.h"

#include <QDialog>

#include <string>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;
class QPushButton;

namespace terminal {

class CDlgBoardChooser : public QDialog {
    Q_OBJECT
public:
    CDlgBoardChooser(const std::vector<SBoard>& boards, QWidget* parent);

    // The path of a board as the board directory knows it: its groups from
    // the top down and its name, joined by '\' (UTF-8).
    static std::string BoardPath(const SBoard& board);

    // Selects the board with the path (UTF-8); false when there is none.
    bool Select(const std::string& path);
    // Path of the chosen board once accepted; empty otherwise.
    const std::string& Chosen() const { return m_chosen; }

    QTreeWidget* Tree() const { return m_tree; }

private:
    void UpdateOk();
    void AcceptCurrent();

    QTreeWidget* m_tree;
    QPushButton* m_ok;
    std::string m_chosen;
};

} // namespace terminal
