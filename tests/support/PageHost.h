// The page tests' host: the terminal's own host over a small in-memory
// market (the index "SHHQ000001" or none), at a chosen DPI, with or without
// the module's derived indicator in its field dictionary, installed in the
// module's record of the host services while it lives. Also the stand-in
// main dialog the pages sit on, a terminal UI whose tooltips keep everything
// they are told, and the helpers that drive the widgets as a user would.
#pragma once

#include "common/Text.h"
#include "finarg/FinRawArg.h"
#include "host/IHostRoot.h"
#include "host/ModuleHost.h"
#include "platform/Dialog.h"
#include "platform/Platform.h"
#include "res/ModuleResources.h"
#include "res/Templates.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/host/TerminalUi.h"
#include "terminal/model/MarketBuilder.h"
#include "tests/support/HostPointerScope.h"
#include "tests/support/TerminalServices.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pagehost {


// Every name the module's indicator list offers, in its order, with the
// module's own derived indicator last (UTF-8).
inline const std::vector<std::string>& AllIndicatorNames()
{
    static const std::vector<std::string> names = {
        "净资产收益率", "资产负债率", "净利润率", "应收帐款", "主营业务收入", "市盈率",
        "市净率", "每股净值", "每股收益", "每股资本公积金", "流动比率", "速动比率",
        "应收帐款周转率", "存货周转率", "总资产周转率", "总资产增长率", "净资产增长率",
        "净利润增长率", "主营业务增长率", "毛利润率", "总股本", "流通股本",
        "应收账款占主营收入"};
    return names;
}

struct STool {
    std::string text; // UTF-8
    host::SHostRect rect;
    int32_t id;
};

// A tooltip that keeps its areas, delays and width and shows the text of
// the area under a relayed mouse position.
class CRecordingTooltip final : public host::IHostTooltip {
public:
    void AddTool(const char* text, int32_t, const host::SHostRect& rect, host::HostWnd,
                 int32_t toolId, int32_t) override
    {
        m_pending.push_back({common::GbkToUtf8(text), rect, toolId});
    }
    void Activate(int32_t active) override { m_active = active; }
    void SetDelay(int32_t kind, int32_t ms) override { m_delays[kind] = ms; }
    void RelayMouseMessage(const host::SHostMouseMessage& message) override
    {
        m_shown.clear();
        for (const STool& tool : m_tools) {
            if (message.x >= tool.rect.left && message.x < tool.rect.right &&
                message.y >= tool.rect.top && message.y < tool.rect.bottom)
                m_shown = tool.text;
        }
    }
    void SetMaxWidth(int32_t px) override { m_maxWidth = px; }
    // Kept by the UI, so a test can look after the page let it go.
    void Destroy() override { m_destroyed = true; }
    void BeginUpdate(host::HostWnd, int32_t) override { m_pending.clear(); }
    void EndUpdate(host::HostWnd, int32_t) override { m_tools = m_pending; }

    std::vector<STool> m_tools;
    std::vector<STool> m_pending;
    std::map<int32_t, int32_t> m_delays;
    int32_t m_active = 0;
    int32_t m_maxWidth = 0;
    bool m_destroyed = false;
    std::string m_shown; // text of the tool under the last relayed mouse position
};

// The headless terminal's tooltip keeps only texts; the help tests need the
// areas, delays, width and hover, so they run the host with this UI.
class CRecordingUi final : public terminal::ITerminalUi {
public:
    host::HostWnd MainWindow() override { return nullptr; }
    int ScreenDpi() override { return 96; }
    int MessageBox(const std::string&) override { return 1; }
    host::IBoard* ChooseBoard(host::HostWnd) override { return nullptr; }
    bool ShowGoods(host::IGoodsInfo*) override { return true; }
    host::IHostTooltip* CreateTooltip(host::HostWnd) override
    {
        m_tooltips.push_back(std::make_unique<CRecordingTooltip>());
        return m_tooltips.back().get();
    }
    CRecordingTooltip* Tooltip() { return m_tooltips.empty() ? nullptr : m_tooltips.back().get(); }

private:
    std::vector<std::unique_ptr<CRecordingTooltip>> m_tooltips;
};

struct SPageHostOptions {
    int dpi = 96;
    bool moduleIndicator = true;   // the module's derived indicator in the dictionary
    bool index = true;             // the market has the index "SHHQ000001"
    terminal::ITerminalUi* ui = nullptr; // null: the headless UI
};

// The terminal's host in a fresh folder it removes, and the module's
// resources; its services in the module's record of them for its lifetime
// and, as Services(), ready to hand to the pages.
class CPageHost {
public:
    explicit CPageHost(SPageHostOptions options = {})
    {
        terminal::CMarketBuilder builder;
        if (options.index)
            builder.Calendar({20240102, 20240103, 20240104});
        terminal::STerminalOptions hostOptions;
        hostOptions.dpi = options.dpi;
        hostOptions.ui = options.ui;
        m_host = terminal::CTerminalHost::Create(builder.Build(), hostOptions);

        m_services = support::ModuleHostOf(*m_host);
        m_pointers = std::make_unique<CHostPointerScope>(m_services);
        if (options.moduleIndicator)
            m_indicator = std::make_unique<CFinRawArg>(m_services.finance);
    }
    ~CPageHost()
    {
        m_indicator.reset(); // leaves the dictionary before the host goes
    }
    CPageHost(const CPageHost&) = delete;
    CPageHost& operator=(const CPageHost&) = delete;

    terminal::CTerminalHost& Host() { return *m_host; }
    host::HModuleInstance Instance() { return &m_resources; }
    host::IFinanceIndicators* Finance() { return m_host->FinanceIndicators(); }
    // What the plug-in would hand the pages.
    const SModuleHost& Services() const { return m_services; }

    // Texts (UTF-8) of the message boxes shown, oldest first.
    std::vector<std::string> Boxes() const { return m_host->Messages(); }
    void ClearBoxes() { m_host->ClearMessages(); }

    // The dictionary's id of the indicator name (UTF-8), -1 when unknown.
    int32_t IdOf(const std::string& name)
    {
        int32_t id = -1;
        host::IFieldDictionary* dictionary = Finance()->GetFieldDictionary();
        if (dictionary == nullptr ||
            dictionary->IdOfName(common::Utf8ToGbk(name).c_str(), &id) == 0)
            return -1;
        return id;
    }
    // The host's id of the index goods, -1 when the market has none.
    int32_t IndexId()
    {
        host::IGoodsInfo* index = m_host->FindGoods("SHHQ000001");
        return index != nullptr ? index->GetId() : -1;
    }

private:
    std::unique_ptr<terminal::CTerminalHost> m_host;
    SModuleHost m_services;
    std::unique_ptr<CHostPointerScope> m_pointers; // restored before the host goes
    std::unique_ptr<CFinRawArg> m_indicator;
    res::CModuleResources m_resources;
};

// The window the pages are children of, standing in for the main dialog;
// it records the registered messages its pages send.
class COwner : public platform::CDialog {
public:
    bool Create()
    {
        static const res::SDlgTemplate kOwnerTemplate = {
            "owner", res::kWsPopup | res::kWsCaption, "宋体", 9, 0, 0, 680, 460, nullptr, 0};
        if (!CreateIndirect(&kOwnerTemplate, nullptr))
            return false;
        // Child windows get their sizes only once the window is up.
        ShowWindow(platform::SW_SHOW);
        return true;
    }
    std::vector<std::pair<uint32_t, uintptr_t>> m_messages;

protected:
    intptr_t OnRegisteredMessage(uint32_t message, uintptr_t wParam, intptr_t) override
    {
        m_messages.emplace_back(message, wParam);
        return 0;
    }
};

inline QWidget* WidgetOf(const platform::CWnd& wnd)
{
    return reinterpret_cast<QWidget*>(wnd.GetSafeHwnd());
}

// The control with the id below a window's widget, or null.
inline QWidget* Control(const platform::CWnd& wnd, int id)
{
    QWidget* widget = WidgetOf(wnd);
    return widget ? widget->findChild<QWidget*>(QString::number(id)) : nullptr;
}

// Renders a window (and so runs its paint handler) into an image.
inline QImage Render(const platform::CWnd& wnd)
{
    QWidget* widget = WidgetOf(wnd);
    return widget ? widget->grab().toImage() : QImage();
}

// Types text into an edit as a user would, replacing what it held.
inline void TypeInto(QWidget* edit, const QString& text)
{
    ASSERT_NE(edit, nullptr);
    edit->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    if (!text.isEmpty())
        QTest::keyClicks(edit, text);
}

// Chooses entry index of a drop-down list with the keyboard, as a user
// would, so the list reports a selection change.
inline void ChooseEntry(QWidget* combo, int index)
{
    auto* box = qobject_cast<QComboBox*>(combo);
    ASSERT_NE(box, nullptr);
    while (box->currentIndex() < index)
        QTest::keyClick(box, Qt::Key_Down);
    while (box->currentIndex() > index)
        QTest::keyClick(box, Qt::Key_Up);
}

// Makes the window the active one, so focus moves as it does for a user.
inline void Activate(const platform::CWnd& wnd)
{
    QWidget* widget = WidgetOf(wnd);
    ASSERT_NE(widget, nullptr);
    QWidget* top = widget->window();
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
}

// Types into an edit and then moves the focus on to the next control, so
// the edit loses it.
inline void EnterAndLeave(QWidget* edit, const QString& text, QWidget* next)
{
    TypeInto(edit, text);
    ASSERT_NE(next, nullptr);
    next->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
}

inline void Click(QWidget* button)
{
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, button->height() / 2));
}

// Writes a picture of the window under the build folder for a person to
// look at; returns the file written.
inline std::string SaveScreenshot(const platform::CWnd& wnd, const std::string& name)
{
    const char* buildDir = std::getenv("VELTRUM_BUILD_DIR");
    const std::string dir = std::string(buildDir ? buildDir : ".") + "/screenshots";
    QDir().mkpath(QString::fromStdString(dir));
    const std::string file = dir + "/" + name + ".png";
    QWidget* widget = WidgetOf(wnd);
    if (widget)
        widget->grab().save(QString::fromStdString(file));
    return file;
}

// One widget application for the whole test program (offscreen platform).
// It is never destroyed: tearing Qt down from the exit handlers, after its
// thread data is gone, crashes.
inline QApplication& App()
{
    static int argc = 1;
    static char name[] = "pagetest";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Deletes the widgets of windows destroyed so far.
inline void FlushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace pagehost
