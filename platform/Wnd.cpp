// CWnd over a Qt widget: handle mapping, creation of plain windows and
// template controls, geometry, visibility, text, timers, registered messages
// and the widget that turns Qt events into the window's handlers.
#include "platform/PlatformImpl.h"

#include "common/CivilDate.h"
#include "platform/Controls.h"
#include "platform/Platform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QMoveEvent>
#include <QToolTip>
#include <QHelpEvent>
#include <QScreen>
#include <QTimer>
#include <QScrollBar>
#include <QStyle>
#include <QVariant>
#include <QWheelEvent>

namespace platform {

namespace {

constexpr const char* kWndProperty = "veltrumWnd";

CWnd* WndOfWidget(const QWidget* widget)
{
    if (widget == nullptr)
        return nullptr;
    const QVariant v = widget->property(kWndProperty);
    if (!v.isValid())
        return nullptr;
    return reinterpret_cast<CWnd*>(v.value<quintptr>());
}

// Forwards a control's focus loss and paint-time colour questions to the
// window that holds the control.
class CControlFilter : public QObject {
public:
    explicit CControlFilter(CWnd* ctl) : m_pCtl(ctl) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        SWndData* data = m_pCtl->GetData();
        if (data == nullptr || data->widget == nullptr || watched != data->widget.data())
            return false;
        CWnd* parent = m_pCtl->GetParent();
        if (parent == nullptr)
            return false;
        if (event->type() == QEvent::FocusOut &&
            (data->kind == EWndKind::Edit || data->kind == EWndKind::DatePicker)) {
            auto* fe = static_cast<QFocusEvent*>(event);
            if (fe->reason() != Qt::PopupFocusReason)
                CWndBridge::KillFocus(parent, data->id);
        } else if (event->type() == QEvent::Paint) {
            AskColours(parent, data);
        }
        return false;
    }

private:
    void AskColours(CWnd* parent, SWndData* data)
    {
        ECtlColor kind = ECtlColor::Static;
        QPalette::ColorRole role = QPalette::WindowText;
        switch (data->kind) {
        case EWndKind::Label:
        case EWndKind::Check:
        case EWndKind::Radio:
            break;
        case EWndKind::Edit: {
            auto* edit = static_cast<QLineEdit*>(data->widget.data());
            kind = edit->isReadOnly() ? ECtlColor::Static : ECtlColor::Edit;
            role = QPalette::Text;
            break;
        }
        default:
            return;
        }
        SCtlColor colour;
        CWndBridge::CtlColor(parent, data->id, kind, colour);
        QWidget* w = data->widget.data();
        QPalette pal = w->palette();
        const QColor wanted = colour.hasTextColor
                                  ? ToQColor(colour.textColor)
                                  : QApplication::palette(w).color(role);
        // Only a change re-sets the palette: setting it repaints.
        if (pal.color(role) != wanted) {
            pal.setColor(role, wanted);
            if (role == QPalette::WindowText)
                pal.setColor(QPalette::ButtonText, wanted);
            w->setPalette(pal);
        }
    }

    CWnd* m_pCtl;
};

Qt::Alignment LabelAlignment(uint32_t style)
{
    if (style & res::kSsRight)
        return Qt::AlignRight | Qt::AlignTop;
    if (style & res::kSsCenter)
        return Qt::AlignHCenter | Qt::AlignTop;
    return Qt::AlignLeft | Qt::AlignTop;
}

} // namespace

// ---- dispatch ----

namespace {
constexpr const char* kDepthProperty = "veltrumDispatch";
}

CDispatchGuard::CDispatchGuard(CWnd* wnd) : m_widget(WidgetOf(wnd))
{
    if (m_widget)
        m_widget->setProperty(kDepthProperty, m_widget->property(kDepthProperty).toInt() + 1);
}

CDispatchGuard::~CDispatchGuard()
{
    if (m_widget)
        m_widget->setProperty(kDepthProperty, m_widget->property(kDepthProperty).toInt() - 1);
}

bool IsDispatching(const QWidget* widget)
{
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (w->property(kDepthProperty).toInt() > 0)
            return true;
    }
    return false;
}

// A click on a part of a date (year, month, day) selects that part, so that
// digits typed next replace it; Qt's date field would only move its cursor
// there and take the digits into the part as it stands.
class CDateSectionSelector final : public QObject {
public:
    explicit CDateSectionSelector(QDateEdit* edit) : QObject(edit), m_edit(edit) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            // After the field has handled the click and knows its part.
            QTimer::singleShot(0, m_edit, [edit = m_edit] {
                if (edit->hasFocus() && edit->currentSection() != QDateTimeEdit::NoSection)
                    edit->setSelectedSection(edit->currentSection());
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QDateEdit* m_edit;
};

// ---- widget ----------------------------------------------------------------

CWndWidget::CWndWidget(CWnd* wnd, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_pWnd(wnd)
{
    setMouseTracking(true);
}

CWndWidget::~CWndWidget()
{
    // Destroyed by its parent widget: the window object learns it is gone.
    CWnd* wnd = m_pWnd;
    m_pWnd = nullptr;
    if (wnd != nullptr && wnd->GetData() != nullptr && !wnd->GetData()->destroying) {
        SWndData* data = wnd->GetData();
        data->destroying = true;
        CWndBridge::Destroy(wnd);
        data->timers.clear();
        for (auto& ctl : data->ownedControls)
            ctl->GetData()->widget = nullptr;
        data->ownedControls.clear();
        data->radioGroups.clear();
        data->widget = nullptr;
        data->destroying = false;
        CWndBridge::NcDestroy(wnd);
    }
}

void CWndWidget::paintEvent(QPaintEvent*)
{
    if (m_pWnd == nullptr)
        return;
    SDcData dcData(this);
    dcData.painter.translate(-m_scroll);
    CDC dc(&dcData);
    CWndBridge::Paint(m_pWnd, dc);
}

void CWndWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_content.isEmpty())
        UpdateScrollBars();
    if (m_pWnd != nullptr)
        CWndBridge::Size(m_pWnd, width(), height());
}

void CWndWidget::wheelEvent(QWheelEvent* event)
{
    if (m_vbar == nullptr || m_vbar->isHidden()) {
        QWidget::wheelEvent(event);
        return;
    }
    m_vbar->setValue(m_vbar->value() - event->angleDelta().y() / 2);
}

QPoint CWndWidget::ScrollOfParent(const QWidget* child)
{
    const auto* parent = child ? dynamic_cast<const CWndWidget*>(child->parentWidget()) : nullptr;
    return parent ? parent->m_scroll : QPoint();
}

void CWndWidget::FitInto(const QRect& available)
{
    if (m_content.isEmpty())
        m_content = size();
    // The caption and borders, as far as the window knows them before it
    // is first shown.
    QSize frame = frameGeometry().size() - size();
    if (frame.height() <= 0)
        frame = QSize(8, 32);
    const QSize room = available.size() - frame;
    resize(std::min(m_content.width(), room.width()), std::min(m_content.height(), room.height()));
    UpdateScrollBars();
}

void CWndWidget::KeepFrameOnScreen()
{
    const QScreen* s = screen();
    if (!isWindow() || m_content.isEmpty() || s == nullptr)
        return;
    const QRect available = s->availableGeometry();
    const QRect frame = frameGeometry();
    // Not framed yet: the guess of FitInto stands.
    if (available.contains(frame) || frame.height() <= height())
        return;
    FitInto(available);
    const QSize outer = frameGeometry().size();
    const int x = std::max(available.left(), std::min(frame.x(), available.right() + 1 - outer.width()));
    const int y = std::max(available.top(), std::min(frame.y(), available.bottom() + 1 - outer.height()));
    if (QPoint(x, y) != frame.topLeft())
        move(x, y);
}

bool CWndWidget::event(QEvent* event)
{
    // A window's own hint belongs to its own surface: a child without one
    // (a label, say) passes the request up, and gets none.
    if (event->type() == QEvent::ToolTip && !toolTip().isEmpty()) {
        const QPoint at = static_cast<QHelpEvent*>(event)->pos();
        if (QWidget* child = childAt(at); child != nullptr && child != this) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
    }
    return QWidget::event(event);
}

void CWndWidget::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    KeepFrameOnScreen();
}

void CWndWidget::UpdateScrollBars()
{
    const bool needV = height() < m_content.height();
    const bool needH = width() < m_content.width();
    if (!needV && !needH && m_vbar == nullptr && m_hbar == nullptr)
        return;
    if (needV && m_vbar == nullptr) {
        m_vbar = new QScrollBar(Qt::Vertical, this);
        connect(m_vbar, &QScrollBar::valueChanged, this,
                [this](int v) { ScrollTo(QPoint(m_scroll.x(), v)); });
    }
    if (needH && m_hbar == nullptr) {
        m_hbar = new QScrollBar(Qt::Horizontal, this);
        connect(m_hbar, &QScrollBar::valueChanged, this,
                [this](int x) { ScrollTo(QPoint(x, m_scroll.y())); });
    }
    const int thick = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QSize view(width() - (needV ? thick : 0), height() - (needH ? thick : 0));
    if (m_vbar != nullptr) {
        m_vbar->setVisible(needV);
        m_vbar->setRange(0, std::max(0, m_content.height() - view.height()));
        m_vbar->setPageStep(view.height());
        m_vbar->setSingleStep(20);
    }
    if (m_hbar != nullptr) {
        m_hbar->setVisible(needH);
        m_hbar->setRange(0, std::max(0, m_content.width() - view.width()));
        m_hbar->setPageStep(view.width());
        m_hbar->setSingleStep(20);
    }
    // A larger window may leave less to scroll.
    ScrollTo(QPoint(m_hbar && needH ? m_hbar->value() : 0, m_vbar && needV ? m_vbar->value() : 0));
    PlaceScrollBars();
}

void CWndWidget::PlaceScrollBars()
{
    const int thick = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Shown or to be shown with the window (isVisible is false until then).
    const bool v = m_vbar != nullptr && !m_vbar->isHidden();
    const bool h = m_hbar != nullptr && !m_hbar->isHidden();
    if (v) {
        m_vbar->setGeometry(width() - thick, 0, thick, height() - (h ? thick : 0));
        m_vbar->raise();
    }
    if (h) {
        m_hbar->setGeometry(0, height() - thick, width() - (v ? thick : 0), thick);
        m_hbar->raise();
    }
}

void CWndWidget::ScrollTo(QPoint offset)
{
    if (offset == m_scroll)
        return;
    const QPoint delta = m_scroll - offset;
    m_scroll = offset;
    // Moves every child, the scroll bars too; they go back to the edges.
    scroll(delta.x(), delta.y());
    PlaceScrollBars();
    if (m_vbar != nullptr && m_vbar->value() != offset.y())
        m_vbar->setValue(offset.y());
    if (m_hbar != nullptr && m_hbar->value() != offset.x())
        m_hbar->setValue(offset.x());
}

void CWndWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_pWnd != nullptr && event->button() == Qt::LeftButton) {
        const QPoint p = event->position().toPoint() + m_scroll;
        CWndBridge::LButtonUp(m_pWnd, CPoint(p.x(), p.y()));
    }
}

void CWndWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pWnd != nullptr) {
        const QPoint p = event->position().toPoint() + m_scroll;
        CWndBridge::MouseMove(m_pWnd, CPoint(p.x(), p.y()));
    }
}

void CWndWidget::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (m_pWnd != nullptr)
        CWndBridge::SetFocus(m_pWnd);
}

void CWndWidget::keyPressEvent(QKeyEvent* event)
{
    auto* dlg = dynamic_cast<CDialog*>(m_pWnd);
    if (dlg != nullptr && isWindow()) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            CWndBridge::Click(dlg, IDOK);
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            CWndBridge::Click(dlg, IDCANCEL);
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void CWndWidget::closeEvent(QCloseEvent* event)
{
    // The close box is Cancel; the dialog decides whether it goes.
    auto* dlg = dynamic_cast<CDialog*>(m_pWnd);
    if (dlg != nullptr) {
        event->ignore();
        CWndBridge::Click(dlg, IDCANCEL);
        return;
    }
    QWidget::closeEvent(event);
}

// ---- helpers ---------------------------------------------------------------

QWidget* WidgetOf(const CWnd* wnd)
{
    if (wnd == nullptr || wnd->GetData() == nullptr)
        return nullptr;
    return wnd->GetData()->widget.data();
}

QWidget* WidgetOf(host::HostWnd wnd)
{
    return reinterpret_cast<QWidget*>(wnd);
}

void AttachWidget(CWnd* wnd, QWidget* widget, EWndKind kind, int id, uint32_t style)
{
    SWndData* data = wnd->GetData();
    data->widget = widget;
    data->kind = kind;
    data->id = id;
    data->style = style;
    widget->setProperty(kWndProperty, QVariant::fromValue(reinterpret_cast<quintptr>(wnd)));
    if (!widget->isWindow())
        widget->setObjectName(QString::number(id));
    if (style & res::kWsDisabled)
        widget->setEnabled(false);
}

namespace {

QAbstractButton* NewButton(EWndKind kind, uint32_t style, const QString& text, QWidget* parentWidget)
{
    QAbstractButton* button = nullptr;
    if (kind == EWndKind::Button) {
        auto* push = new QPushButton(text, parentWidget);
        push->setAutoDefault(false);
        push->setDefault((style & res::kBsDefault) != 0);
        button = push;
    } else if (kind == EWndKind::Check) {
        button = new QCheckBox(text, parentWidget);
    } else {
        button = new QRadioButton(text, parentWidget);
        // Groups are made by the dialog, not by the shared parent.
        button->setAutoExclusive(false);
    }
    const bool radio = kind == EWndKind::Radio;
    QObject::connect(button, &QAbstractButton::clicked, button, [button, radio]() {
        CWnd* ctl = WndOfWidget(button);
        if (ctl == nullptr)
            return;
        if (radio)
            CheckRadioInGroup(static_cast<CButton*>(ctl));
        if (CWnd* p = ctl->GetParent())
            CWndBridge::Click(p, ctl->GetDlgCtrlID());
    });
    return button;
}

QComboBox* NewCombo(QWidget* parentWidget)
{
    auto* combo = new QComboBox(parentWidget);
    combo->setEditable(false);
    QObject::connect(combo, &QComboBox::activated, combo, [combo](int) {
        CWnd* ctl = WndOfWidget(combo);
        if (ctl == nullptr)
            return;
        if (CWnd* p = ctl->GetParent())
            CWndBridge::SelChange(p, ctl->GetDlgCtrlID());
    });
    return combo;
}

QDateEdit* NewDatePicker(QWidget* parentWidget)
{
    auto* date = new QDateEdit(parentWidget);
    date->setCalendarPopup(true);
    date->setDisplayFormat(QStringLiteral("yyyy'年'M'月'd'日'"));
    const int32_t today = common::TodayYmd();
    date->setDate(QDate(today / 10000, today / 100 % 100, today % 100));
    if (QLineEdit* line = date->findChild<QLineEdit*>())
        line->installEventFilter(new CDateSectionSelector(date));
    QObject::connect(date, &QDateEdit::userDateChanged, date, [date](QDate) {
        CWnd* ctl = WndOfWidget(date);
        if (ctl == nullptr)
            return;
        if (CWnd* p = ctl->GetParent())
            CWndBridge::DateChange(p, ctl->GetDlgCtrlID());
    });
    return date;
}

// The Qt widget of a control kind, wired to report its clicks and changes
// to the control's parent.
QWidget* NewControlWidget(CWnd* ctl, EWndKind kind, uint32_t style, const QString& text,
                          QWidget* parentWidget)
{
    switch (kind) {
    case EWndKind::Label: {
        auto* label = new QLabel(text, parentWidget);
        label->setAlignment(LabelAlignment(style));
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        return label;
    }
    case EWndKind::Frame:
    case EWndKind::GroupBox: {
        QWidget* w = kind == EWndKind::Frame ? new QWidget(parentWidget) : new QGroupBox(text, parentWidget);
        // Only its rectangle matters: clicks go to the window below.
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        return w;
    }
    case EWndKind::Edit: {
        auto* edit = new QLineEdit(text, parentWidget);
        if (style & res::kEsRight)
            edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        else if (style & res::kEsCenter)
            edit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        return edit;
    }
    case EWndKind::Button:
    case EWndKind::Check:
    case EWndKind::Radio:
        return NewButton(kind, style, text, parentWidget);
    case EWndKind::Combo:
        return NewCombo(parentWidget);
    case EWndKind::DatePicker:
        return NewDatePicker(parentWidget);
    case EWndKind::Progress: {
        auto* bar = new QProgressBar(parentWidget);
        bar->setTextVisible(false);
        bar->setRange(0, 100);
        bar->setValue(0);
        return bar;
    }
    case EWndKind::Plain:
    case EWndKind::Dialog:
        break;
    }
    return new CWndWidget(ctl, parentWidget, Qt::Widget);
}

} // namespace

QWidget* CreateControlWidget(CWnd* ctl, EWndKind kind, int id, uint32_t style,
                             const QString& text, const QRect& rect, CWnd* parent)
{
    QWidget* parentWidget = WidgetOf(parent);
    QWidget* w = NewControlWidget(ctl, kind, style, text, parentWidget);
    AttachWidget(ctl, w, kind, id, style);
    if (kind == EWndKind::Edit && (style & res::kEsReadOnly))
        static_cast<CEdit*>(ctl)->SetReadOnly(true);
    QRect box = rect;
    if (kind == EWndKind::Label || kind == EWndKind::Check || kind == EWndKind::Radio) {
        // The substitute face's line is taller than the system face's cell:
        // a text box as high as the cell would cut the glyphs' lower part.
        const int line = QFontMetrics(parentWidget != nullptr ? parentWidget->font() : w->font()).height();
        if (box.height() < line)
            box.setHeight(line);
    }
    w->setGeometry(box);
    if (kind != EWndKind::Plain && kind != EWndKind::Dialog) {
        auto filter = std::make_unique<CControlFilter>(ctl);
        w->installEventFilter(filter.get());
        ctl->GetData()->filter = std::move(filter);
    }
    if (parent != nullptr && parent->GetFont() != nullptr && parent->GetFont()->GetData())
        w->setFont(parent->GetFont()->GetData()->font);
    w->setVisible((style & res::kWsVisible) != 0);
    return w;
}

// ---- CWnd ------------------------------------------------------------------

CWnd::CWnd() : m_pData(std::make_unique<SWndData>()) {}

CWnd::~CWnd()
{
    DestroyWindow();
}

bool CWnd::Create(uint32_t style, const CRect& rect, CWnd* parent, int id)
{
    if (IsWindow() || parent == nullptr || WidgetOf(parent) == nullptr)
        return false;
    CreateControlWidget(this, EWndKind::Plain, id, style,
                        QString(), QRect(rect.left, rect.top, rect.Width(), rect.Height()),
                        parent);
    if (!CWndBridge::Create(this)) {
        DestroyWindow();
        return false;
    }
    return true;
}

bool CWnd::DestroyWindow()
{
    SWndData* data = m_pData.get();
    if (data->widget == nullptr || data->destroying)
        return false;
    data->destroying = true;
    CWndBridge::Destroy(this);
    QWidget* w = data->widget.data();
    data->timers.clear();
    // Template controls go with the dialog; their widgets are children.
    // A widget whose deletion waits must not reach its gone object.
    for (auto& ctl : data->ownedControls) {
        if (QWidget* cw = ctl->GetData()->widget.data())
            cw->setProperty(kWndProperty, QVariant());
        ctl->GetData()->widget = nullptr;
    }
    data->ownedControls.clear();
    data->radioGroups.clear();
    data->filter.reset();
    if (w != nullptr) {
        w->setProperty(kWndProperty, QVariant());
        if (auto* own = dynamic_cast<CWndWidget*>(w))
            own->Detach();
        // Children windows of other objects learn of their end now.
        // CWndWidget has no meta-object of its own, so the cast must be a
        // real one: findChildren<CWndWidget*> would hand out every widget.
        // Destroying one child deletes its own children: hold them weakly.
        std::vector<QPointer<QWidget>> widgets;
        for (QWidget* child : w->findChildren<QWidget*>())
            widgets.emplace_back(child);
        for (const QPointer<QWidget>& child : widgets) {
            auto* kid = dynamic_cast<CWndWidget*>(child.data());
            if (kid == nullptr)
                continue;
            CWnd* kidWnd = kid->GetWnd();
            if (kidWnd != nullptr && kidWnd != this)
                kidWnd->DestroyWindow();
        }
        w->hide();
        // From inside one of its own handlers the widget must outlive the
        // handler; otherwise it goes now, while the code behind it is
        // surely still loaded.
        if (IsDispatching(w))
            w->deleteLater();
        else
            delete w;
    }
    data->widget = nullptr;
    data->destroying = false;
    PostNcDestroy();
    return true;
}

host::HostWnd CWnd::GetSafeHwnd() const
{
    return reinterpret_cast<host::HostWnd>(m_pData->widget.data());
}

CWnd* CWnd::FromHandle(host::HostWnd wnd)
{
    return WndOfWidget(WidgetOf(wnd));
}

int CWnd::GetDlgCtrlID() const
{
    return m_pData->id;
}

CWnd* CWnd::GetParent() const
{
    QWidget* w = WidgetOf(this);
    if (w == nullptr || w->isWindow())
        return nullptr;
    return WndOfWidget(w->parentWidget());
}

CWnd* CWnd::GetDlgItem(int id) const
{
    QWidget* w = WidgetOf(this);
    if (w == nullptr)
        return nullptr;
    const auto kids = w->findChildren<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
    for (QWidget* kid : kids) {
        if (CWnd* wnd = WndOfWidget(kid))
            return wnd;
    }
    return nullptr;
}

bool CWnd::ShowWindow(int cmd)
{
    QWidget* w = WidgetOf(this);
    if (w == nullptr)
        return false;
    const bool was = !w->isHidden();
    if (cmd == SW_HIDE)
        w->hide();
    else if (cmd == SW_SHOWNORMAL && w->isWindow())
        w->showNormal(); // a minimised window comes back
    else
        w->show();
    return was;
}

bool CWnd::IsWindowVisible() const
{
    QWidget* w = WidgetOf(this);
    return w != nullptr && !w->isHidden();
}

bool CWnd::EnableWindow(bool enable)
{
    QWidget* w = WidgetOf(this);
    if (w == nullptr)
        return false;
    const bool wasDisabled = w->testAttribute(Qt::WA_ForceDisabled);
    w->setEnabled(enable);
    return wasDisabled;
}

bool CWnd::IsWindowEnabled() const
{
    QWidget* w = WidgetOf(this);
    return w != nullptr && !w->testAttribute(Qt::WA_ForceDisabled);
}

void CWnd::SetToolTipText(std::string_view text)
{
    if (QWidget* w = WidgetOf(this))
        w->setToolTip(ToQ(text));
}

void CWnd::SetWindowText(std::string_view text)
{
    QWidget* w = WidgetOf(this);
    if (w == nullptr)
        return;
    const QString q = ToQ(text);
    if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(q);
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->setText(q);
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(q);
    else if (auto* group = qobject_cast<QGroupBox*>(w))
        group->setTitle(q);
    else
        w->setWindowTitle(q);
}

std::string CWnd::GetWindowText() const
{
    QWidget* w = WidgetOf(this);
    if (w == nullptr)
        return {};
    if (auto* label = qobject_cast<QLabel*>(w))
        return FromQ(label->text());
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return FromQ(edit->text());
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return FromQ(button->text());
    if (auto* group = qobject_cast<QGroupBox*>(w))
        return FromQ(group->title());
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return FromQ(combo->currentText());
    if (auto* date = qobject_cast<QDateEdit*>(w))
        return FromQ(date->text());
    return FromQ(w->windowTitle());
}

void CWnd::SetDlgItemText(int id, std::string_view text)
{
    if (CWnd* item = GetDlgItem(id))
        item->SetWindowText(text);
}

std::string CWnd::GetDlgItemText(int id) const
{
    if (CWnd* item = GetDlgItem(id))
        return item->GetWindowText();
    return {};
}

void CWnd::MoveWindow(int x, int y, int width, int height, bool repaint)
{
    QWidget* w = WidgetOf(this);
    if (w == nullptr)
        return;
    if (w->isWindow()) {
        w->move(x, y);
        w->resize(width, height);
    } else {
        const QPoint scroll = CWndWidget::ScrollOfParent(w);
        w->setGeometry(x - scroll.x(), y - scroll.y(), width, height);
    }
    if (repaint)
        w->update();
}

void CWnd::MoveWindow(const CRect& rect, bool repaint)
{
    MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), repaint);
}

void CWnd::GetClientRect(CRect* rect) const
{
    QWidget* w = WidgetOf(this);
    if (w == nullptr) {
        rect->SetRectEmpty();
        return;
    }
    *rect = CRect(0, 0, w->width(), w->height());
}

void CWnd::GetWindowRect(CRect* rect) const
{
    QWidget* w = WidgetOf(this);
    if (w == nullptr) {
        rect->SetRectEmpty();
        return;
    }
    const QPoint tl = w->mapToGlobal(QPoint(0, 0));
    *rect = CRect(tl.x(), tl.y(), tl.x() + w->width(), tl.y() + w->height());
}

void CWnd::ScreenToClient(CRect* rect) const
{
    CPoint tl = rect->TopLeft();
    ScreenToClient(&tl);
    const int dx = tl.x - rect->left;
    const int dy = tl.y - rect->top;
    rect->OffsetRect(dx, dy);
}

void CWnd::ScreenToClient(CPoint* point) const
{
    QWidget* w = WidgetOf(this);
    if (w == nullptr)
        return;
    QPoint p = w->mapFromGlobal(QPoint(point->x, point->y));
    if (const auto* cw = dynamic_cast<const CWndWidget*>(w))
        p += cw->Scroll();
    *point = CPoint(p.x(), p.y());
}

void CWnd::ClientToScreen(CRect* rect) const
{
    CPoint tl = rect->TopLeft();
    ClientToScreen(&tl);
    rect->OffsetRect(tl.x - rect->left, tl.y - rect->top);
}

void CWnd::ClientToScreen(CPoint* point) const
{
    QWidget* w = WidgetOf(this);
    if (w == nullptr)
        return;
    QPoint local(point->x, point->y);
    if (const auto* cw = dynamic_cast<const CWndWidget*>(w))
        local -= cw->Scroll();
    const QPoint p = w->mapToGlobal(local);
    *point = CPoint(p.x(), p.y());
}

CRect CWnd::GetDlgItemRect(int id) const
{
    CWnd* item = GetDlgItem(id);
    QWidget* w = WidgetOf(item);
    if (w == nullptr)
        return {};
    const QRect g = w->geometry().translated(CWndWidget::ScrollOfParent(w));
    return CRect(g.x(), g.y(), g.x() + g.width(), g.y() + g.height());
}

void CWnd::Invalidate(bool)
{
    if (QWidget* w = WidgetOf(this))
        w->update();
}

void CWnd::UpdateWindow()
{
    if (QWidget* w = WidgetOf(this))
        w->repaint();
}

void CWnd::RedrawWindow()
{
    if (QWidget* w = WidgetOf(this))
        w->repaint();
}

void CWnd::CenterWindow()
{
    QWidget* w = WidgetOf(this);
    if (w == nullptr)
        return;
    QRect area;
    QWidget* owner = w->parentWidget();
    if (owner != nullptr) {
        QWidget* top = owner->window();
        area = QRect(top->mapToGlobal(QPoint(0, 0)), top->size());
    } else if (QScreen* screen = w->screen()) {
        area = screen->availableGeometry();
    }
    if (!w->isWindow()) {
        // A child is centred in its parent's client area.
        QWidget* p = w->parentWidget();
        if (p != nullptr)
            w->move((p->width() - w->width()) / 2, (p->height() - w->height()) / 2);
        return;
    }
    // A dialog larger than the screen area fits it and scrolls.
    if (auto* cw = dynamic_cast<CWndWidget*>(w)) {
        if (QScreen* screen = w->screen())
            cw->FitInto(screen->availableGeometry());
    }
    const QSize frame = w->frameGeometry().size();
    int x = area.x() + (area.width() - frame.width()) / 2;
    int y = area.y() + (area.height() - frame.height()) / 2;
    if (QScreen* screen = w->screen()) {
        // Keep the caption on the screen.
        const QRect s = screen->availableGeometry();
        x = std::max(s.left(), std::min(x, s.right() - frame.width()));
        y = std::max(s.top(), std::min(y, s.bottom() - frame.height()));
    }
    w->move(x, y);
}

void CWnd::BringWindowToTop()
{
    if (QWidget* w = WidgetOf(this))
        w->raise();
}

void CWnd::SetActiveWindow()
{
    if (QWidget* w = WidgetOf(this))
        w->activateWindow();
}

void CWnd::SetFocus()
{
    if (QWidget* w = WidgetOf(this)) {
        if (w->focusPolicy() == Qt::NoFocus && !w->isWindow())
            w->setFocusPolicy(Qt::StrongFocus);
        w->setFocus(Qt::OtherFocusReason);
    }
}

bool CWnd::HasFocus() const
{
    QWidget* w = WidgetOf(this);
    if (w == nullptr)
        return false;
    QWidget* f = QApplication::focusWidget();
    return f != nullptr && (f == w || w->isAncestorOf(f));
}

void CWnd::SetFont(CFont* font, bool redraw)
{
    m_pData->font = font;
    QWidget* w = WidgetOf(this);
    if (w != nullptr && font != nullptr && font->GetData() != nullptr) {
        w->setFont(font->GetData()->font);
        if (redraw)
            w->update();
    }
}

CFont* CWnd::GetFont() const
{
    return m_pData->font;
}

bool CWnd::SetTimer(int id, int milliseconds)
{
    QWidget* w = WidgetOf(this);
    if (w == nullptr)
        return false;
    auto& timer = m_pData->timers[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        QObject::connect(timer.get(), &QTimer::timeout, w, [this, id]() {
            if (IsWindow())
                CWndBridge::Timer(this, id);
        });
    }
    timer->start(milliseconds);
    return true;
}

bool CWnd::KillTimer(int id)
{
    auto it = m_pData->timers.find(id);
    if (it == m_pData->timers.end())
        return false;
    m_pData->timers.erase(it);
    return true;
}

intptr_t CWnd::SendMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (!IsWindow())
        return 0;
    return OnRegisteredMessage(message, wParam, lParam);
}

void CWnd::OnPaint(CDC&) {}
void CWnd::OnSize(int, int) {}
void CWnd::OnTimer(int) {}
void CWnd::OnLButtonUp(CPoint) {}
void CWnd::OnMouseMove(CPoint) {}
void CWnd::OnSetFocus() {}
void CWnd::OnClicked(int) {}
void CWnd::OnSelChange(int) {}
void CWnd::OnKillFocus(int) {}
void CWnd::OnDateChange(int) {}
void CWnd::OnCtlColor(int, ECtlColor, SCtlColor&) {}
intptr_t CWnd::OnRegisteredMessage(uint32_t, uintptr_t, intptr_t)
{
    return 0;
}

} // namespace platform
