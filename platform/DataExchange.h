// Data exchange between a dialog's members and its controls: text as
// numbers or strings, check boxes, radio groups, and range checks. A read
// that rejects an entry shows the standard prompt through the host's
// message box, leaves the member as it was and lets the exchange go on.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class CWnd;

// Standard prompts.
inline constexpr const char* kPromptNotInteger = "请输入一个整数。";
inline constexpr const char* kPromptNotNumber = "请输入一个数字。";
// Filled with the lower and upper bound.
inline constexpr const char* kPromptRangeFormat = "请输入一个介于 %s 和 %s 之间的数字。";

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, bool saveAndValidate)
        : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}

    CWnd* m_pDlgWnd;
    bool m_bSaveAndValidate; // true: controls -> members
    bool m_bFailed = false;  // any entry rejected so far
    // The control of the last text read and whether that read was taken;
    // a range check applies only to a read that was taken.
    int m_idLastControl = 0;
    bool m_bLastTaken = false;

    // Reports a rejected entry: shows the prompt (UTF-8), focuses the last
    // control and marks the exchange failed.
    void Fail(const std::string& prompt);
};

void DDX_Text(CDataExchange* pDX, int id, int& value);
void DDX_Text(CDataExchange* pDX, int id, unsigned int& value);
void DDX_Text(CDataExchange* pDX, int id, float& value);
void DDX_Text(CDataExchange* pDX, int id, double& value);
void DDX_Text(CDataExchange* pDX, int id, std::string& value); // UTF-8
// 1 checked, 0 not.
void DDX_Check(CDataExchange* pDX, int id, int& value);
// id is the first radio button of a group (kWsGroup); value the index of
// the checked button in the group, -1 for none.
void DDX_Radio(CDataExchange* pDX, int id, int& value);

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minValue, int maxValue);
void DDV_MinMaxUInt(CDataExchange* pDX, unsigned int value, unsigned int minValue,
                    unsigned int maxValue);
void DDV_MinMaxFloat(CDataExchange* pDX, float value, float minValue, float maxValue);
void DDV_MinMaxDouble(CDataExchange* pDX, double value, double minValue, double maxValue);

// The framework's conversions, offered for tests and for pages that format
// numbers the way the exchange does: float with 6 significant digits,
// double with 15 ("%.*g").
std::string FormatFloat(float value);
std::string FormatDouble(double value);
// Whole-text parses as the exchange does them (surrounding blanks allowed,
// empty text is 0); false for malformed text.
bool ParseInt(const std::string& text, long long& value);
bool ParseDouble(const std::string& text, double& value);

} // namespace platform
