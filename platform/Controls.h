// The child controls of dialogs, reached through CWnd::GetDlgItemAs<T>(id)
// or created by code: labels, edits, buttons (push, check, radio),
// drop-down lists with item data, date pickers and progress bars.
#pragma once

#include "platform/Wnd.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

inline constexpr int CB_ERR = -1;

// Label or frame; the text is CWnd's window text.
class CStatic : public CWnd {};

class CEdit : public CWnd {
public:
    bool Create(uint32_t style, const CRect& rect, CWnd* parent, int id);
    void SetReadOnly(bool readOnly = true);
    bool IsReadOnly() const;
};

// Push button, check box or radio button.
class CButton : public CWnd {
public:
    // 1 checked, 0 unchecked (check boxes and radio buttons).
    int GetCheck() const;
    void SetCheck(int check);
};

class CComboBox : public CWnd {
public:
    // A drop-down list (selection only) at rect; the height is that of the
    // closed box.
    bool Create(uint32_t style, const CRect& rect, CWnd* parent, int id);

    // Each returns the new item's index, or CB_ERR.
    int AddString(std::string_view text);
    int InsertString(int index, std::string_view text);
    int DeleteString(int index); // remaining count, or CB_ERR
    void ResetContent();
    int GetCount() const;
    // CB_ERR when nothing is selected.
    int GetCurSel() const;
    // -1 clears the selection; returns the index or CB_ERR.
    int SetCurSel(int index);
    int SetItemData(int index, uintptr_t data); // CB_ERR for a bad index
    uintptr_t GetItemData(int index) const;     // 0 for a bad index
    std::string GetLBText(int index) const;     // empty for a bad index
    // The first index whose item data is data, or CB_ERR.
    int FindItemData(uintptr_t data) const;
    // The first index at or after start whose text is text, or CB_ERR.
    int FindStringExact(int start, std::string_view text) const;
    // Shows or closes the dropped list.
    void ShowDropDown(bool show = true);
};

// Date picker (long date format); dates are year, month 1..12, day 1..31.
class CDateTimeCtrl : public CWnd {
public:
    bool GetTime(int& year, int& month, int& day) const;
    // False for a date that does not exist.
    bool SetTime(int year, int month, int day);
};

class CProgressCtrl : public CWnd {
public:
    void SetRange32(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    // Returns the previous position.
    int SetPos(int pos);
    int GetPos() const;
};

} // namespace platform
