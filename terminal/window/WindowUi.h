// CWindowUi: the windowed terminal's answers to the host services that need
// a screen: the main window handle, the DPI, modal message boxes (from any
// thread), the board chooser, showing a goods' chart and tooltips.
#pragma once

#include "host/IMarketObjects.h"
#include "terminal/host/TerminalUi.h"
#include "terminal/model/Market.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace terminal {

class CMainWindow;

class CWindowUi final : public ITerminalUi {
public:
    // dpi 0 takes the primary screen's. Must be made on the window thread.
    explicit CWindowUi(int dpi = 0);
    ~CWindowUi() override;

    // The window is attached once the host that feeds it exists.
    void SetWindow(CMainWindow* window);
    // The board tree shown by the chooser and the directory that turns a
    // chosen path into the host's board; both host-owned.
    void SetBoards(const std::vector<SBoard>* boards, host::IBoardDirectory* directory);

    host::HostWnd MainWindow() override;
    int ScreenDpi() override;
    int MessageBox(const std::string& utf8Text) override;
    host::IBoard* ChooseBoard(host::HostWnd owner) override;
    bool ShowGoods(host::IGoodsInfo* goods) override;
    host::IHostTooltip* CreateTooltip(host::HostWnd owner) override;

    // Lets every thread waiting for a message box go on (answered OK), and
    // has later requests from other threads answered at once, their texts
    // printed on stderr. Called before the module is released: its worker
    // may be waiting for a box while the window thread waits for the worker.
    void EndMessageBoxes();

    // Title of the message boxes.
    static const char* const kMessageTitle;

private:
    struct SPendingBox;

    int ShowMessageBox(const std::string& utf8Text);
    QWidget* OwnerOf(host::HostWnd wnd) const;

    int m_dpi;
    QPointer<CMainWindow> m_window;
    const std::vector<SBoard>* m_boards = nullptr;
    host::IBoardDirectory* m_directory = nullptr;
    // Lives on the window thread; message boxes asked for elsewhere run
    // through it.
    std::unique_ptr<QObject> m_guiContext;
    std::atomic<bool> m_ending{false};
    std::mutex m_pendingMutex;
    std::vector<std::shared_ptr<SPendingBox>> m_pending;
};

} // namespace terminal
