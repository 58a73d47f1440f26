// CHeadlessUi: the terminal's user interface when it runs without windows.
// Message boxes go to stderr and answer OK, there is no main window and no
// board chooser, tooltips only record what they are given.
#pragma once

#include "terminal/host/TerminalUi.h"

#include <mutex>
#include <string>
#include <vector>

namespace terminal {

// A tooltip without a window: keeps the texts of its tools.
class CHeadlessTooltip final : public host::IHostTooltip {
public:
    void AddTool(const char* text, int32_t flags, const host::SHostRect& rect,
                 host::HostWnd owner, int32_t toolId, int32_t subclass) override;
    void Activate(int32_t active) override { m_active = active != 0; }
    void SetDelay(int32_t, int32_t) override {}
    void RelayMouseMessage(const host::SHostMouseMessage&) override {}
    void SetMaxWidth(int32_t pixels) override { m_maxWidth = pixels; }
    void Destroy() override { delete this; }
    void BeginUpdate(host::HostWnd owner, int32_t reserved) override;
    void EndUpdate(host::HostWnd, int32_t) override { m_updating = false; }

    const std::vector<std::string>& Texts() const { return m_texts; } // GBK

private:
    ~CHeadlessTooltip() = default;

    std::vector<std::string> m_texts;
    bool m_active = false;
    bool m_updating = false;
    int32_t m_maxWidth = 0;
};

class CHeadlessUi final : public ITerminalUi {
public:
    host::HostWnd MainWindow() override { return nullptr; }
    int ScreenDpi() override { return 96; }
    int MessageBox(const std::string& utf8Text) override;
    host::IBoard* ChooseBoard(host::HostWnd) override { return nullptr; }
    bool ShowGoods(host::IGoodsInfo*) override { return true; }
    host::IHostTooltip* CreateTooltip(host::HostWnd) override { return new CHeadlessTooltip; }

private:
    std::mutex m_stderrMutex; // keeps lines from two threads apart
};

} // namespace terminal
