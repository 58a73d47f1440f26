// A small host for the page tests: message boxes captured in order, the
// module's own dialog templates served through service 45, a tooltip that
// records what it is told, a field dictionary, the goods "SHHQ000001", a
// host directory and the screen DPI. Installs itself in the module-wide host
// pointers for its lifetime.
#pragma once

#include "common/Text.h"
#include "host/IFinance.h"
#include "host/IGoodsInfo.h"
#include "host/IHostRoot.h"
#include "host/IMarketObjects.h"
#include "host/IMessageService.h"
#include "plugin/HostPointers.h"
#include "platform/Dialog.h"
#include "platform/Platform.h"
#include "res/Templates.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pagetest {

// Every name the module's indicator list offers, with the module's own
// derived indicator last.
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

class CTooltip : public host::IHostTooltip {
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

class CMessages : public host::IMessageService {
public:
    int32_t GetBoardKey(int32_t, const char*, char* buffer) override
    {
        buffer[0] = '\0';
        return 0;
    }
    int32_t MessageBox(int32_t, const char* text, int32_t, int32_t) override
    {
        m_boxes.push_back(common::GbkToUtf8(text));
        return 1;
    }
    int32_t LoadString(host::HModuleInstance, int32_t, char* buffer, int32_t size) override
    {
        if (size > 0)
            buffer[0] = '\0';
        return 0;
    }
    const host::SDialogTemplateRef* GetDialogTemplate(host::HModuleInstance instance, int32_t id,
                                                      int32_t) override
    {
        const void* found = instance ? instance->FindDialogTemplate(id) : nullptr;
        if (!found)
            return nullptr;
        m_ref = {found, nullptr, instance};
        return &m_ref;
    }
    std::vector<std::string> m_boxes; // UTF-8, in the order shown
    host::SDialogTemplateRef m_ref{};
};

class CDictionary : public host::IFieldDictionary {
public:
    int32_t AddArg(host::IArg*) override { return 0; }
    void RemoveArg(int32_t) override {}
    int32_t IdOfName(const char* name, int32_t* id) override
    {
        auto it = m_names.find(common::GbkToUtf8(name));
        if (it == m_names.end())
            return 0;
        *id = it->second;
        return 1;
    }
    std::map<std::string, int32_t> m_names; // UTF-8 name -> id
};

class CFinance : public host::IFinanceIndicators {
public:
    host::IFieldDictionary* GetFieldDictionary() override { return &m_dictionary; }
    host::IArgRegistry* GetArgRegistry() override { return nullptr; }
    int32_t RegisterDataSource(const char*, const char*, host::IGoodsInfoExternalDataHelper*) override
    {
        return 0;
    }
    CDictionary m_dictionary;
};

class CGoods : public host::IGoodsInfo {
public:
    const char* GetShortCode() override { return "000001"; }
    const char* GetName() override { return "\xc9\xcf\xd6\xa4\xd6\xb8\xca\xfd"; }
    host::IKlineChain* GetDayKline(int32_t, int32_t) override { return nullptr; }
    host::IGoodsNameHistory* GetNameHistory() override { return nullptr; }
    void ReleaseNameHistory(host::IGoodsNameHistory*) override {}
    int32_t GetDelistDate() override { return host::kNotDelisted; }
    uint32_t GetKey() override { return 1; }
    const char* GetFullCode() override { return "SHHQ000001"; }
    int32_t GetId() override { return m_id; }
    int32_t m_id = 7001;
};

class CGoodsDirectory : public host::IGoodsDirectory {
public:
    host::IGoodsInfo* FindGoods(const char* code) override
    {
        return m_hasIndex && std::strcmp(code, "SHHQ000001") == 0 ? &m_index : nullptr;
    }
    bool m_hasIndex = true;
    CGoods m_index;
};

class CRoot : public host::IHostRoot {
public:
    void GetHostDirectory(char* buffer) override
    {
        std::strncpy(buffer, m_dir.c_str(), 255);
        buffer[255] = '\0';
    }
    int32_t QueryService(int32_t id, void** out) override
    {
        *out = id == host::kServiceMessages ? static_cast<void*>(&m_messages) : nullptr;
        return *out ? 1 : 0;
    }
    host::ICommandSite* GetCommandSite(int32_t) override { return nullptr; }
    host::IHostTooltip* CreateTooltip(host::HostWnd, int32_t) override
    {
        m_tooltips.push_back(std::make_unique<CTooltip>());
        return m_tooltips.back().get();
    }
    host::HostWnd GetMainWindow() override { return nullptr; }
    int32_t GetScreenDpi() override { return m_dpi; }

    std::string m_dir; // GBK, ending in a separator
    int32_t m_dpi = 96;
    CMessages m_messages;
    std::vector<std::unique_ptr<CTooltip>> m_tooltips;
};

// The module's resources as the host finds them through the module instance.
class CResources : public host::IModuleResources {
public:
    const char* FindString(int32_t) override { return nullptr; }
    const void* FindDialogTemplate(int32_t id) override { return res::FindDialogTemplate(id); }
};

// The whole host, installed in the module-wide pointers while it lives.
class CPageHost {
public:
    explicit CPageHost(std::string hostDir, int dpi = 96, bool allIndicators = true)
    {
        m_root.m_dir = std::move(hostDir);
        m_root.m_dpi = dpi;
        if (allIndicators) {
            int32_t id = 100;
            for (const std::string& name : AllIndicatorNames())
                m_finance.m_dictionary.m_names[name] = id++;
        }
        g_pHostRoot = &m_root;
        g_pMsgService = &m_root.m_messages;
        g_pFinance = &m_finance;
        g_pGoodsDirectory = &m_goods;
    }
    ~CPageHost()
    {
        g_pHostRoot = nullptr;
        g_pMsgService = nullptr;
        g_pFinance = nullptr;
        g_pGoodsDirectory = nullptr;
    }
    CPageHost(const CPageHost&) = delete;
    CPageHost& operator=(const CPageHost&) = delete;

    host::HModuleInstance Instance() { return &m_resources; }
    std::vector<std::string>& Boxes() { return m_root.m_messages.m_boxes; }
    CTooltip* Tooltip() { return m_root.m_tooltips.empty() ? nullptr : m_root.m_tooltips.back().get(); }

    CRoot m_root;
    CFinance m_finance;
    CGoodsDirectory m_goods;
    CResources m_resources;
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

// Types into an edit and then tabs on to the next control with a click, so
// the edit loses the focus.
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

} // namespace pagetest
