// The child controls over their Qt widgets: edits, buttons, drop-down lists
// with item data, date pickers and progress bars.
#include "platform/Controls.h"

#include "platform/PlatformImpl.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QProgressBar>

namespace platform {

namespace {

// The widget behind a control as the Qt class T, or null when there is no widget or it is of
// another class. Each method below tests this result first, so a call on a control without its
// widget does nothing or returns its failure value.
template <class T>
T* As(const CWnd* wnd)
{
    return qobject_cast<T*>(WidgetOf(wnd));
}

} // namespace

// Fails when the control already has its window or the parent has no widget to hold it.
bool CEdit::Create(uint32_t style, const CRect& rect, CWnd* parent, int id)
{
    if (IsWindow() || WidgetOf(parent) == nullptr)
        return false;
    // QRect takes a position and a size, hence Width() and Height() rather than the right and
    // bottom edges.
    CreateControlWidget(this, EWndKind::Edit, id, style, QString(),
                        QRect(rect.left, rect.top, rect.Width(), rect.Height()), parent);
    return true;
}

void CEdit::SetReadOnly(bool readOnly)
{
    auto* edit = As<QLineEdit>(this);
    if (edit == nullptr)
        return;
    edit->setReadOnly(readOnly);
    // Read-only edits show the dialog background, as the user expects.
    QPalette pal = edit->palette();
    // The writable colour is taken afresh from the application palette, not from a saved value, so
    // a Base colour set on this edit by other means is lost here.
    pal.setColor(QPalette::Base, readOnly ? edit->palette().color(QPalette::Window)
                                          : QPalette().color(QPalette::Base));
    edit->setPalette(pal);
}

bool CEdit::IsReadOnly() const
{
    auto* edit = As<QLineEdit>(this);
    return edit != nullptr && edit->isReadOnly();
}

int CButton::GetCheck() const
{
    auto* button = As<QAbstractButton>(this);
    return button != nullptr && button->isChecked() ? 1 : 0;
}

// Any non-zero check sets the button; a button that is not checkable is left alone.
void CButton::SetCheck(int check)
{
    if (auto* button = As<QAbstractButton>(this)) {
        if (button->isCheckable())
            button->setChecked(check != 0);
    }
}

bool CComboBox::Create(uint32_t style, const CRect& rect, CWnd* parent, int id)
{
    if (IsWindow() || WidgetOf(parent) == nullptr)
        return false;
    CreateControlWidget(this, EWndKind::Combo, id, style, QString(),
                        QRect(rect.left, rect.top, rect.Width(), rect.Height()), parent);
    return true;
}

int CComboBox::AddString(std::string_view text)
{
    auto* combo = As<QComboBox>(this);
    if (combo == nullptr)
        return CB_ERR;
    // Read before the insertion, because QComboBox selects the first item put into an empty list
    // by itself.
    const int keep = combo->currentIndex();
    combo->addItem(ToQ(text), QVariant::fromValue<quintptr>(0));
    // A drop-down list starts without selection, as new items do not select.
    if (keep < 0)
        combo->setCurrentIndex(-1);
    return combo->count() - 1;
}

// Index equal to the count appends, and so does a negative one: with three items, -1 becomes 3. A
// larger index is refused.
int CComboBox::InsertString(int index, std::string_view text)
{
    auto* combo = As<QComboBox>(this);
    if (combo == nullptr || index > combo->count())
        return CB_ERR;
    if (index < 0)
        index = combo->count();
    // Only the sign matters: an existing selection is not restored by number, since Qt keeps it on
    // the same item when rows shift.
    const int keep = combo->currentIndex();
    combo->insertItem(index, ToQ(text), QVariant::fromValue<quintptr>(0));
    if (keep < 0)
        combo->setCurrentIndex(-1);
    return index;
}

int CComboBox::DeleteString(int index)
{
    auto* combo = As<QComboBox>(this);
    if (combo == nullptr || index < 0 || index >= combo->count())
        return CB_ERR;
    combo->removeItem(index);
    // The number of items left, not a position: deleting one of three gives 2.
    return combo->count();
}

void CComboBox::ResetContent()
{
    if (auto* combo = As<QComboBox>(this))
        combo->clear();
}

int CComboBox::GetCount() const
{
    auto* combo = As<QComboBox>(this);
    return combo != nullptr ? combo->count() : 0;
}

int CComboBox::GetCurSel() const
{
    auto* combo = As<QComboBox>(this);
    if (combo == nullptr || combo->currentIndex() < 0)
        return CB_ERR;
    return combo->currentIndex();
}

// An index outside the list, -1 included, clears the selection and still returns CB_ERR, so that
// result does not mean nothing changed.
int CComboBox::SetCurSel(int index)
{
    auto* combo = As<QComboBox>(this);
    if (combo == nullptr)
        return CB_ERR;
    if (index < 0 || index >= combo->count()) {
        combo->setCurrentIndex(-1);
        return CB_ERR;
    }
    combo->setCurrentIndex(index);
    return index;
}

int CComboBox::SetItemData(int index, uintptr_t data)
{
    auto* combo = As<QComboBox>(this);
    if (combo == nullptr || index < 0 || index >= combo->count())
        return CB_ERR;
    combo->setItemData(index, QVariant::fromValue<quintptr>(data));
    // Success is 0, so callers compare with CB_ERR rather than test for non-zero.
    return 0;
}

// A result of 0 can mean a bad index as well as an item whose data is 0.
uintptr_t CComboBox::GetItemData(int index) const
{
    auto* combo = As<QComboBox>(this);
    if (combo == nullptr || index < 0 || index >= combo->count())
        return 0;
    return combo->itemData(index).value<quintptr>();
}

std::string CComboBox::GetLBText(int index) const
{
    auto* combo = As<QComboBox>(this);
    if (combo == nullptr || index < 0 || index >= combo->count())
        return {};
    return FromQ(combo->itemText(index));
}

// The first match wins. Searching for 0 also finds items whose data was never set, as both
// insertion methods store 0.
int CComboBox::FindItemData(uintptr_t data) const
{
    auto* combo = As<QComboBox>(this);
    if (combo == nullptr)
        return CB_ERR;
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i).value<quintptr>() == data)
            return i;
    }
    return CB_ERR;
}

// Compares whole texts without regard to case, from start itself to the end without wrapping: with
// five items and start 3, only 3 and 4 are examined.
int CComboBox::FindStringExact(int start, std::string_view text) const
{
    auto* combo = As<QComboBox>(this);
    if (combo == nullptr)
        return CB_ERR;
    const QString q = ToQ(text);
    for (int i = start < 0 ? 0 : start; i < combo->count(); ++i) {
        if (combo->itemText(i).compare(q, Qt::CaseInsensitive) == 0)
            return i;
    }
    return CB_ERR;
}

void CComboBox::ShowDropDown(bool show)
{
    if (auto* combo = As<QComboBox>(this)) {
        if (show)
            combo->showPopup();
        else
            combo->hidePopup();
    }
}

// On failure the three outputs are left untouched.
bool CDateTimeCtrl::GetTime(int& year, int& month, int& day) const
{
    auto* date = As<QDateEdit>(this);
    if (date == nullptr)
        return false;
    const QDate d = date->date();
    year = d.year();
    month = d.month();
    day = d.day();
    return true;
}

bool CDateTimeCtrl::SetTime(int year, int month, int day)
{
    auto* date = As<QDateEdit>(this);
    // QDate accepts real calendar days only, so 30 February is refused and the shown date stays.
    const QDate d(year, month, day);
    if (date == nullptr || !d.isValid())
        return false;
    // Only the user's changes are notified.
    const QSignalBlocker block(date);
    date->setDate(d);
    return true;
}

// Qt resets the bar when its value falls outside the new range, which puts the value below the
// minimum; SetPos and GetPos report that state as the minimum.
void CProgressCtrl::SetRange32(int lower, int upper)
{
    if (auto* bar = As<QProgressBar>(this))
        bar->setRange(lower, upper);
}

void CProgressCtrl::GetRange(int& lower, int& upper) const
{
    lower = upper = 0;
    if (auto* bar = As<QProgressBar>(this)) {
        lower = bar->minimum();
        upper = bar->maximum();
    }
}

int CProgressCtrl::SetPos(int pos)
{
    auto* bar = As<QProgressBar>(this);
    if (bar == nullptr)
        return 0;
    const int previous = bar->value() < bar->minimum() ? bar->minimum() : bar->value();
    // Clamped first because QProgressBar ignores a value outside its range: with 0 to 100, a pos
    // of 150 fills the bar instead of leaving it where it was.
    bar->setValue(std::max(bar->minimum(), std::min(pos, bar->maximum())));
    return previous;
}

int CProgressCtrl::GetPos() const
{
    auto* bar = As<QProgressBar>(this);
    if (bar == nullptr)
        return 0;
    return bar->value() < bar->minimum() ? bar->minimum() : bar->value();
}

} // namespace platform
