// The keyboard wizard box.
#include "terminal/window/DlgGoodsWizard.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace terminal {

CDlgGoodsWizard::CDlgGoodsWizard(const std::vector<SWizardEntry>& catalogue, QWidget* parent)
    : QDialog(parent), m_catalogue(catalogue), m_edit(new QLineEdit(this)),
      m_list(new QListWidget(this))
{
    setWindowTitle(QStringLiteral("键盘精灵"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_edit);
    layout->addWidget(m_list);
    resize(260, 320);
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::textChanged, this, [this] { Refresh(); });
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { Choose(); });
    connect(m_list, &QListWidget::itemActivated, this, [this] { Choose(); });
}

void CDlgGoodsWizard::SetText(const QString& text)
{
    m_edit->setText(text);
    m_edit->setFocus();
}

void CDlgGoodsWizard::Refresh()
{
    m_offers = MatchGoods(m_catalogue, m_edit->text().toStdString(), kMaxOffers);
    m_list->clear();
    // "000001  平安银行 SZ": the market tells apart goods sharing a code.
    for (const SWizardEntry& e : m_offers) {
        QString text = QString::fromStdString(e.shortCode) + QStringLiteral("  ") +
                       QString::fromStdString(e.name);
        const std::string market = MarketOf(e.fullCode);
        if (!market.empty())
            text += QStringLiteral(" ") + QString::fromStdString(market);
        m_list->addItem(text);
    }
    if (!m_offers.empty())
        m_list->setCurrentRow(0);
}

void CDlgGoodsWizard::Choose()
{
    const int row = m_list->currentRow();
    if (row < 0 || static_cast<std::size_t>(row) >= m_offers.size())
        return;
    m_chosen = m_offers[static_cast<std::size_t>(row)].fullCode;
    accept();
}

bool CDlgGoodsWizard::eventFilter(QObject* watched, QEvent* event)
{
    // Up and Down in the edit move through the offers.
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Up || key == Qt::Key_Down) && m_list->count() > 0) {
            const int step = key == Qt::Key_Up ? -1 : 1;
            const int row = std::clamp(m_list->currentRow() + step, 0, m_list->count() - 1);
            m_list->setCurrentRow(row);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace terminal
