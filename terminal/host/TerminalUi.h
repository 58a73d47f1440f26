// What the host services need from the terminal's user interface. The
// headless terminal answers without windows; the windowed terminal shows
// real dialogs, charts and tooltips.
#pragma once

#include "host/HostTypes.h"
#include "host/IHostRoot.h"

#include <string>

namespace host {
struct IBoard;
struct IGoodsInfo;
} // namespace host

namespace terminal {

class ITerminalUi {
public:
    virtual ~ITerminalUi() = default;
    // Null when headless.
    virtual host::HostWnd MainWindow() = 0;
    virtual int ScreenDpi() = 0;
    // Modal OK box with a UTF-8 text; may be called from any thread, which
    // then waits until the box is closed. Returns 1 (OK).
    virtual int MessageBox(const std::string& utf8Text) = 0;
    // Null when cancelled or headless.
    virtual host::IBoard* ChooseBoard(host::HostWnd owner) = 0;
    // Opens the chart of the goods; returns whether it did.
    virtual bool ShowGoods(host::IGoodsInfo* goods) = 0;
    // Headless, a tooltip that only records its tools; released through
    // Destroy().
    virtual host::IHostTooltip* CreateTooltip(host::HostWnd owner) = 0;
};

} // namespace terminal
