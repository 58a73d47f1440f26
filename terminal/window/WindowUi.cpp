// Host services that show something on screen.
#include "terminal/window/WindowUi.h"

#include "common/Text.h"
#include "terminal/command/CommandIo.h"
#include "terminal/window/DlgBoardChooser.h"
#include "terminal/window/HostTooltip.h"
#include "terminal/window/MainWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QThread>

#include <condition_variable>
#include <iostream>

namespace terminal {

const char* const CWindowUi::kMessageTitle = "提示";

CWindowUi::CWindowUi(int dpi) : m_dpi(dpi), m_guiContext(std::make_unique<QObject>()) {}

CWindowUi::~CWindowUi() = default;

void CWindowUi::SetWindow(CMainWindow* window)
{
    m_window = window;
}

void CWindowUi::SetBoards(const std::vector<SBoard>* boards, host::IBoardDirectory* directory)
{
    m_boards = boards;
    m_directory = directory;
}

host::HostWnd CWindowUi::MainWindow()
{
    return reinterpret_cast<host::HostWnd>(static_cast<QWidget*>(m_window.data()));
}

int CWindowUi::ScreenDpi()
{
    if (m_dpi > 0)
        return m_dpi;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int dpi = screen ? static_cast<int>(screen->logicalDotsPerInch() + 0.5) : 96;
    return dpi > 0 ? dpi : 96;
}

// One box asked for by another thread, shared by that thread and the
// request queued to the window thread.
struct CWindowUi::SPendingBox {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    int result = 1;
};

int CWindowUi::MessageBox(const std::string& utf8Text)
{
    if (QThread::currentThread() == m_guiContext->thread())
        return ShowMessageBox(utf8Text);
    if (m_ending) {
        PrintError(std::cerr, kProgramName, utf8Text);
        return 1;
    }
    // The caller waits here until the user has closed the box on the window
    // thread, as it would with the host's own box.
    auto box = std::make_shared<SPendingBox>();
    {
        std::lock_guard lock(m_pendingMutex);
        m_pending.push_back(box);
    }
    QMetaObject::invokeMethod(
        m_guiContext.get(),
        [this, box, text = utf8Text] {
            const int result = m_ending ? 1 : ShowMessageBox(text);
            std::lock_guard lock(box->mutex);
            box->done = true;
            box->result = result;
            box->answered.notify_all();
        },
        Qt::QueuedConnection);
    int result;
    {
        std::unique_lock lock(box->mutex);
        box->answered.wait(lock, [this, &box] { return box->done || m_ending; });
        result = box->result;
    }
    std::lock_guard lock(m_pendingMutex);
    std::erase(m_pending, box);
    return result;
}

void CWindowUi::EndMessageBoxes()
{
    m_ending = true;
    std::lock_guard lock(m_pendingMutex);
    for (const auto& box : m_pending) {
        std::lock_guard boxLock(box->mutex);
        box->answered.notify_all();
    }
}

int CWindowUi::ShowMessageBox(const std::string& utf8Text)
{
    // Owned by the window the user works in: the module's dialog when it is
    // active, else the main window.
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    if (!owner)
        owner = m_window.data();
    QMessageBox box(QMessageBox::Information, QString::fromUtf8(kMessageTitle),
                    QString::fromStdString(utf8Text), QMessageBox::Ok, owner);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    // The owner gets the focus back at once, so that a box asked for right
    // after this one finds it active and is owned by it too.
    if (owner && owner->isVisible()) {
        owner->activateWindow();
        QApplication::setActiveWindow(owner->window());
    }
    return 1;
}

QWidget* CWindowUi::OwnerOf(host::HostWnd wnd) const
{
    if (wnd)
        return reinterpret_cast<QWidget*>(wnd);
    return m_window.data();
}

host::IBoard* CWindowUi::ChooseBoard(host::HostWnd owner)
{
    if (!m_boards || !m_directory)
        return nullptr;
    CDlgBoardChooser chooser(*m_boards, OwnerOf(owner));
    if (chooser.exec() != QDialog::Accepted || chooser.Chosen().empty())
        return nullptr;
    return m_directory->FindBoard(common::Utf8ToGbk(chooser.Chosen()).c_str());
}

bool CWindowUi::ShowGoods(host::IGoodsInfo* goods)
{
    if (!goods || !m_window)
        return false;
    const bool shown = m_window->OpenChart(common::GbkToUtf8(goods->GetFullCode()));
    if (shown) {
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
    }
    return shown;
}

host::IHostTooltip* CWindowUi::CreateTooltip(host::HostWnd owner)
{
    QWidget* widget = OwnerOf(owner);
    if (!widget)
        return nullptr;
    return new CHostTooltip(widget);
}

} // namespace terminal
