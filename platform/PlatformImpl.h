// The platform layer's private side: the data behind CWnd, CDC, CFont and
// CRgn handles, the widget that turns Qt events into CWnd handlers, and the
// bridge through which the platform reaches the protected handlers.
#pragma once

#include "platform/Dc.h"
#include "platform/Dialog.h"
#include "platform/GdiObjects.h"
#include "platform/Wnd.h"
#include "res/Templates.h"

#include <QFont>
#include <QObject>
#include <QPainter>
#include <QPointer>
#include <QPolygon>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QScrollBar;

namespace platform {

class CButton;

// How a window was made; decides text access and notifications.
enum class EWndKind {
    Plain,  // CWnd::Create or a dialog
    Dialog,
    Label,
    Frame,
    GroupBox,
    Edit,
    Button,
    Check,
    Radio,
    Combo,
    DatePicker,
    Progress,
};

struct SWndData {
    QPointer<QWidget> widget;
    EWndKind kind = EWndKind::Plain;
    int id = 0;
    uint32_t style = 0;
    CFont* font = nullptr;
    std::map<int, std::unique_ptr<QTimer>> timers;
    // Controls created from a template, owned by the dialog.
    std::vector<std::unique_ptr<CWnd>> ownedControls;
    // Radio groups of a dialog, in template order.
    std::vector<std::vector<CButton*>> radioGroups;
    // Forwards focus loss and control colours of a control to its parent.
    std::unique_ptr<QObject> filter;
    // Dialog base units in pixels (average character width, height).
    int baseX = 0;
    int baseY = 0;
    bool destroying = false;
};

struct SFontData {
    QFont font;
    int pixelHeight = 0;
    int weight = 400;
    std::string face;
};

struct SRgnData {
    QPolygon polygon;
    Qt::FillRule rule = Qt::OddEvenFill;
};

struct SDcData {
    explicit SDcData(QPaintDevice* device);
    QPainter painter;
    CPen defaultPen;
    CBrush defaultBrush;
    CFont defaultFont;
    // The device's own font, which stands for defaultFont in the painter.
    QFont deviceFont;
    CPen* pen = nullptr;
    CBrush* brush = nullptr;
    CFont* font = nullptr;
    QPoint position;
    int bkMode = OPAQUE;
    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;
};

// Marks a window's widget as busy with one of its handlers for the guard's
// lifetime, so that a window destroyed from inside its own handler is
// deleted only once the handler has returned.
class CDispatchGuard {
public:
    explicit CDispatchGuard(CWnd* wnd);
    ~CDispatchGuard();
    CDispatchGuard(const CDispatchGuard&) = delete;
    CDispatchGuard& operator=(const CDispatchGuard&) = delete;

private:
    QPointer<QWidget> m_widget;
};

// Whether the widget or one of its ancestors is inside a handler.
bool IsDispatching(const QWidget* widget);

// Reaches the protected handlers of CWnd and CDialog.
class CWndBridge {
public:
    static void Paint(CWnd* wnd, CDC& dc)
    {
        CDispatchGuard guard(wnd);
        wnd->OnPaint(dc);
    }
    static void Size(CWnd* wnd, int cx, int cy)
    {
        CDispatchGuard guard(wnd);
        wnd->OnSize(cx, cy);
    }
    static void Timer(CWnd* wnd, int id)
    {
        CDispatchGuard guard(wnd);
        wnd->OnTimer(id);
    }
    static void LButtonUp(CWnd* wnd, CPoint p)
    {
        CDispatchGuard guard(wnd);
        wnd->OnLButtonUp(p);
    }
    static void MouseMove(CWnd* wnd, CPoint p)
    {
        CDispatchGuard guard(wnd);
        wnd->OnMouseMove(p);
    }
    static void SetFocus(CWnd* wnd)
    {
        CDispatchGuard guard(wnd);
        wnd->OnSetFocus();
    }
    static void Click(CWnd* wnd, int id)
    {
        CDispatchGuard guard(wnd);
        wnd->DispatchClick(id);
    }
    static void SelChange(CWnd* wnd, int id)
    {
        CDispatchGuard guard(wnd);
        wnd->OnSelChange(id);
    }
    static void KillFocus(CWnd* wnd, int id)
    {
        CDispatchGuard guard(wnd);
        wnd->OnKillFocus(id);
    }
    static void DateChange(CWnd* wnd, int id)
    {
        CDispatchGuard guard(wnd);
        wnd->OnDateChange(id);
    }
    static void CtlColor(CWnd* wnd, int id, ECtlColor kind, SCtlColor& c)
    {
        wnd->OnCtlColor(id, kind, c);
    }
    static intptr_t Registered(CWnd* wnd, uint32_t m, uintptr_t w, intptr_t l)
    {
        return wnd->OnRegisteredMessage(m, w, l);
    }
    static bool Create(CWnd* wnd) { return wnd->OnCreate(); }
    static void Destroy(CWnd* wnd) { wnd->OnDestroy(); }
    static void NcDestroy(CWnd* wnd) { wnd->PostNcDestroy(); }
    static bool InitDialog(CDialog* dlg) { return dlg->OnInitDialog(); }
    static void Ok(CDialog* dlg) { dlg->OnOK(); }
    static void Cancel(CDialog* dlg) { dlg->OnCancel(); }
};

// The widget of plain windows and dialogs: paints, sizes, mouse and focus
// go to the CWnd; a top-level dialog also takes Enter, Escape and close.
class CWndWidget : public QWidget {
public:
    CWndWidget(CWnd* wnd, QWidget* parent, Qt::WindowFlags flags);
    ~CWndWidget() override;
    void Detach() { m_pWnd = nullptr; }
    CWnd* GetWnd() const { return m_pWnd; }

    // A top-level dialog larger than the screen area it is shown in is made
    // to fit it and scrolls its contents. The window's own coordinates
    // (controls' places, painting, clicks) stay those of the whole dialog:
    // the platform adds the scroll offset where Qt's geometry is used.
    void FitInto(const QRect& available);
    // Once the window manager has framed a fitted dialog, its real caption
    // and borders may be larger than the guess: the frame is kept inside
    // the screen's available area.
    void KeepFrameOnScreen();
    QPoint Scroll() const { return m_scroll; }
    // The scroll offset of the window a child widget sits in (0, 0 for any
    // other parent).
    static QPoint ScrollOfParent(const QWidget* child);
    void ScrollTo(QPoint offset);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool event(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void UpdateScrollBars();
    void PlaceScrollBars();

    CWnd* m_pWnd;
    QSize m_content;         // the whole dialog; empty until FitInto
    QPoint m_scroll;
    QScrollBar* m_vbar = nullptr; // children of this widget, made when needed
    QScrollBar* m_hbar = nullptr;
};

// Texts across the API are UTF-8.
inline QString ToQ(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string FromQ(const QString& text)
{
    return text.toStdString();
}
inline QColor ToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

QWidget* WidgetOf(const CWnd* wnd);
QWidget* WidgetOf(host::HostWnd wnd);
// Binds a window object to its widget (object name = id for children).
void AttachWidget(CWnd* wnd, QWidget* widget, EWndKind kind, int id, uint32_t style);
// Builds a control widget of the kind inside parent and wires its
// notifications to the parent window; rect in pixels.
QWidget* CreateControlWidget(CWnd* ctl, EWndKind kind, int id, uint32_t style,
                             const QString& text, const QRect& rect, CWnd* parent);
// The dialog font ("宋体" 9 pt at the host DPI, with its CJK substitutes).
QFont DialogFont(const char* face, int pointSize);
// The face list a font name stands for.
QStringList FontFamilies(const std::string& face);
// Classic MulDiv: a × b / c rounded half away from zero.
int MulDiv(int a, int b, int c);
// Checks one radio button of its group and clears the others.
void CheckRadioInGroup(CButton* radio);

} // namespace platform
