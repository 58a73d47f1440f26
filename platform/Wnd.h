// CWnd: a window of the module as the dialogs see it. It wraps one platform
// window (a widget) behind an opaque handle and turns the platform's events
// into the virtual handlers below; child controls are reached by id.
#pragma once

#include "host/HostTypes.h"
#include "platform/Dc.h"
#include "platform/GdiObjects.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

struct SWndData;
class CWndBridge;

// Dialog button ids: a click on IDOK calls OnOK, on IDCANCEL OnCancel.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// Which kind of control asks for its colours.
enum class ECtlColor { Static, Edit };

// Answer of OnCtlColor: transparent text background and/or a text colour.
struct SCtlColor {
    bool transparent = false;
    bool hasTextColor = false;
    COLORREF textColor = 0;
};

class CWnd {
public:
    CWnd();
    // Destroys the window if it still exists.
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // A plain child window (for custom controls) at rect in the parent's
    // client coordinates, with the control id. kWsVisible shows it.
    bool Create(uint32_t style, const CRect& rect, CWnd* parent, int id);
    // Destroys the window and its children; OnDestroy runs first and
    // PostNcDestroy last. Returns false when there was no window.
    bool DestroyWindow();

    // The host handle of the window (its widget), or null.
    host::HostWnd GetSafeHwnd() const;
    bool IsWindow() const { return GetSafeHwnd() != nullptr; }
    // The module window behind a handle, or null for foreign windows.
    static CWnd* FromHandle(host::HostWnd wnd);

    int GetDlgCtrlID() const;
    // The parent window of the module, or null (top level or foreign).
    CWnd* GetParent() const;
    // The child control (or child window) with the id, or null.
    CWnd* GetDlgItem(int id) const;
    template <class T>
    T* GetDlgItemAs(int id) const
    {
        return dynamic_cast<T*>(GetDlgItem(id));
    }

    // SW_HIDE, SW_SHOW or SW_SHOWNORMAL; returns whether it was visible.
    bool ShowWindow(int cmd);
    bool IsWindowVisible() const; // shown itself, regardless of ancestors
    // Returns whether it was disabled before.
    bool EnableWindow(bool enable = true);
    bool IsWindowEnabled() const;

    // Texts are UTF-8.
    void SetWindowText(std::string_view text);
    std::string GetWindowText() const;
    // The text shown when the pointer rests on the window; empty: none.
    void SetToolTipText(std::string_view text);
    void SetDlgItemText(int id, std::string_view text);
    std::string GetDlgItemText(int id) const;

    // Position in the parent's client coordinates (screen for top level).
    void MoveWindow(int x, int y, int width, int height, bool repaint = true);
    void MoveWindow(const CRect& rect, bool repaint = true);
    void GetClientRect(CRect* rect) const;
    // In screen coordinates.
    void GetWindowRect(CRect* rect) const;
    void ScreenToClient(CRect* rect) const;
    void ScreenToClient(CPoint* point) const;
    void ClientToScreen(CRect* rect) const;
    void ClientToScreen(CPoint* point) const;
    // The window rectangle of child id in this window's client coordinates;
    // empty when there is no such child.
    CRect GetDlgItemRect(int id) const;

    void Invalidate(bool erase = true);
    void UpdateWindow();
    void RedrawWindow();
    // Centres on the owner (or parent; the screen when there is none).
    void CenterWindow();
    void BringWindowToTop();
    void SetActiveWindow();
    void SetFocus();
    bool HasFocus() const; // the window or one of its children has focus

    // The font is not owned and must outlive the window's use of it.
    void SetFont(CFont* font, bool redraw = true);
    CFont* GetFont() const;

    // Starts (or restarts) timer id with the period; OnTimer(id) follows.
    bool SetTimer(int id, int milliseconds);
    bool KillTimer(int id);

    // Delivers a registered message synchronously to OnRegisteredMessage.
    intptr_t SendMessage(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);

    // The platform's data of this window; for the platform only.
    SWndData* GetData() const { return m_pData.get(); }

protected:
    // Window creation finished (children of a template exist); false fails
    // the creation.
    virtual bool OnCreate() { return true; }
    // The window is about to go.
    virtual void OnDestroy() {}
    // The window is gone; an object that owns itself deletes itself here.
    virtual void PostNcDestroy() {}

    // Default: nothing painted (the dialog background stays).
    virtual void OnPaint(CDC& dc);
    virtual void OnSize(int cx, int cy);
    virtual void OnTimer(int id);
    // Client coordinates.
    virtual void OnLButtonUp(CPoint point);
    virtual void OnMouseMove(CPoint point);
    // The window itself received the focus.
    virtual void OnSetFocus();

    // Notifications of child controls, by control id: button, check box
    // and radio clicks; drop-down list selection changes; an edit or date
    // picker losing the focus; a date picker's date changed.
    virtual void OnClicked(int id);
    virtual void OnSelChange(int id);
    virtual void OnKillFocus(int id);
    virtual void OnDateChange(int id);
    // Asked whenever a label, check box, radio button or read-only edit
    // (Static) or an edit (Edit) is painted.
    virtual void OnCtlColor(int id, ECtlColor kind, SCtlColor& color);
    // Registered messages (RegisterWindowMessage); default returns 0.
    virtual intptr_t OnRegisteredMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

    // Platform hook: dialogs route IDOK/IDCANCEL and keys.
    virtual void DispatchClick(int id) { OnClicked(id); }

private:
    friend class CWndBridge;
    std::unique_ptr<SWndData> m_pData;
};

} // namespace platform
