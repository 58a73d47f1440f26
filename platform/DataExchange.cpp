// Data exchange: numbers and strings to and from edit texts, check boxes
// and radio groups, range checks with the standard prompts, and the
// number conversions the exchange uses.
#include "platform/DataExchange.h"

#include "platform/Controls.h"
#include "platform/Platform.h"
#include "platform/PlatformImpl.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <locale.h>
#include <stdlib.h>

namespace platform {

namespace {

std::string Trim(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// Numbers in edits keep a decimal point whatever the process locale (a GUI
// toolkit adopts the user's): "%.*g" and strtod as in the "C" locale.
std::string FormatG(double value, int digits)
{
    char buffer[64];
    const auto end =
        std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, digits);
    return std::string(buffer, end.ptr);
}

locale_t CNumbers()
{
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t{});
    return c;
}

std::string RangePrompt(const std::string& low, const std::string& high)
{
    char buffer[256];
    std::snprintf(buffer, sizeof(buffer), kPromptRangeFormat, low.c_str(), high.c_str());
    return buffer;
}

// Reads the control's text, or writes it; returns the text read.
bool ReadText(CDataExchange* pDX, int id, std::string& text)
{
    pDX->m_idLastControl = id;
    pDX->m_bLastTaken = false;
    CWnd* item = pDX->m_pDlgWnd != nullptr ? pDX->m_pDlgWnd->GetDlgItem(id) : nullptr;
    if (item == nullptr)
        return false;
    text = item->GetWindowText();
    return true;
}

void WriteText(CDataExchange* pDX, int id, const std::string& text)
{
    pDX->m_idLastControl = id;
    if (pDX->m_pDlgWnd != nullptr)
        pDX->m_pDlgWnd->SetDlgItemText(id, text);
}

template <class T>
void IntText(CDataExchange* pDX, int id, T& value, long long low, long long high)
{
    if (!pDX->m_bSaveAndValidate) {
        WriteText(pDX, id, std::to_string(value));
        return;
    }
    std::string text;
    if (!ReadText(pDX, id, text))
        return;
    long long v = 0;
    if (!ParseInt(text, v) || v < low || v > high) {
        pDX->Fail(kPromptNotInteger);
        return;
    }
    value = static_cast<T>(v);
    pDX->m_bLastTaken = true;
}

template <class T>
void RealText(CDataExchange* pDX, int id, T& value, int digits)
{
    if (!pDX->m_bSaveAndValidate) {
        WriteText(pDX, id, FormatG(static_cast<double>(value), digits));
        return;
    }
    std::string text;
    if (!ReadText(pDX, id, text))
        return;
    double v = 0.0;
    if (!ParseDouble(text, v) || (sizeof(T) == sizeof(float) && std::fabs(v) > 3.402823466e38)) {
        pDX->Fail(kPromptNotNumber);
        return;
    }
    value = static_cast<T>(v);
    pDX->m_bLastTaken = true;
}

bool RangeApplies(CDataExchange* pDX)
{
    return pDX->m_bSaveAndValidate && pDX->m_bLastTaken;
}

} // namespace

void CDataExchange::Fail(const std::string& prompt)
{
    m_bFailed = true;
    HostMessageBox(prompt);
    if (m_pDlgWnd != nullptr) {
        if (CWnd* item = m_pDlgWnd->GetDlgItem(m_idLastControl))
            item->SetFocus();
    }
}

void DDX_Text(CDataExchange* pDX, int id, int& value)
{
    IntText(pDX, id, value, INT_MIN, INT_MAX);
}

void DDX_Text(CDataExchange* pDX, int id, unsigned int& value)
{
    IntText(pDX, id, value, 0, UINT_MAX);
}

void DDX_Text(CDataExchange* pDX, int id, float& value)
{
    RealText(pDX, id, value, 6);
}

void DDX_Text(CDataExchange* pDX, int id, double& value)
{
    RealText(pDX, id, value, 15);
}

void DDX_Text(CDataExchange* pDX, int id, std::string& value)
{
    if (!pDX->m_bSaveAndValidate) {
        WriteText(pDX, id, value);
        return;
    }
    std::string text;
    if (ReadText(pDX, id, text)) {
        value = text;
        pDX->m_bLastTaken = true;
    }
}

void DDX_Check(CDataExchange* pDX, int id, int& value)
{
    auto* button = pDX->m_pDlgWnd != nullptr ? pDX->m_pDlgWnd->GetDlgItemAs<CButton>(id) : nullptr;
    pDX->m_idLastControl = id;
    if (button == nullptr)
        return;
    if (pDX->m_bSaveAndValidate)
        value = button->GetCheck();
    else
        button->SetCheck(value != 0 ? 1 : 0);
}

void DDX_Radio(CDataExchange* pDX, int id, int& value)
{
    pDX->m_idLastControl = id;
    if (pDX->m_pDlgWnd == nullptr)
        return;
    for (const auto& group : pDX->m_pDlgWnd->GetData()->radioGroups) {
        if (group.empty() || group.front()->GetDlgCtrlID() != id)
            continue;
        if (pDX->m_bSaveAndValidate) {
            value = -1;
            for (size_t i = 0; i < group.size(); ++i) {
                if (group[i]->GetCheck() != 0) {
                    value = static_cast<int>(i);
                    break;
                }
            }
        } else {
            for (size_t i = 0; i < group.size(); ++i)
                group[i]->SetCheck(static_cast<int>(i) == value ? 1 : 0);
        }
        return;
    }
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minValue, int maxValue)
{
    if (RangeApplies(pDX) && (value < minValue || value > maxValue))
        pDX->Fail(RangePrompt(std::to_string(minValue), std::to_string(maxValue)));
}

void DDV_MinMaxUInt(CDataExchange* pDX, unsigned int value, unsigned int minValue,
                    unsigned int maxValue)
{
    if (RangeApplies(pDX) && (value < minValue || value > maxValue))
        pDX->Fail(RangePrompt(std::to_string(minValue), std::to_string(maxValue)));
}

void DDV_MinMaxFloat(CDataExchange* pDX, float value, float minValue, float maxValue)
{
    if (RangeApplies(pDX) && (value < minValue || value > maxValue))
        pDX->Fail(RangePrompt(FormatFloat(minValue), FormatFloat(maxValue)));
}

void DDV_MinMaxDouble(CDataExchange* pDX, double value, double minValue, double maxValue)
{
    if (RangeApplies(pDX) && (value < minValue || value > maxValue))
        pDX->Fail(RangePrompt(FormatDouble(minValue), FormatDouble(maxValue)));
}

std::string FormatFloat(float value)
{
    return FormatG(static_cast<double>(value), 6);
}

std::string FormatDouble(double value)
{
    return FormatG(value, 15);
}

bool ParseInt(const std::string& text, long long& value)
{
    const std::string t = Trim(text);
    if (t.empty()) {
        value = 0;
        return true;
    }
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(t.c_str(), &end, 10);
    if (end == t.c_str() || *end != '\0' || errno == ERANGE)
        return false;
    value = v;
    return true;
}

bool ParseDouble(const std::string& text, double& value)
{
    const std::string t = Trim(text);
    if (t.empty()) {
        value = 0.0;
        return true;
    }
    // Only plain decimal numbers: no hexadecimal, infinities or NaN.
    for (char c : t) {
        const bool ok = (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' ||
                        c == 'E';
        if (!ok)
            return false;
    }
    errno = 0;
    char* end = nullptr;
    const locale_t c = CNumbers();
    const double v = c != locale_t{} ? strtod_l(t.c_str(), &end, c) : std::strtod(t.c_str(), &end);
    if (end == t.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

} // namespace platform
