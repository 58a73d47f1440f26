// CDlgGoodsWizard: the keyboard wizard: a small box that opens when the
// user types in the main window, lists the matching goods as the text
// grows and gives the chosen one on Enter.
#pragma once

#include "terminal/window/GoodsMatcher.h"

#include <QDialog>

#include <string>
#include <vector>

class QLineEdit;
class QListWidget;

namespace terminal {

class CDlgGoodsWizard : public QDialog {
    Q_OBJECT
public:
    static constexpr std::size_t kMaxOffers = 30;

    CDlgGoodsWizard(const std::vector<SWizardEntry>& catalogue, QWidget* parent);

    // Puts text into the box as if typed.
    void SetText(const QString& text);
    // The offered goods, best first.
    const std::vector<SWizardEntry>& Offers() const { return m_offers; }
    // Full code of the chosen goods once accepted; empty otherwise.
    const std::string& Chosen() const { return m_chosen; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refresh();
    void Choose();

    const std::vector<SWizardEntry>& m_catalogue;
    std::vector<SWizardEntry> m_offers;
    std::string m_chosen;
    QLineEdit* m_edit;
    QListWidget* m_list;
};

} // namespace terminal
