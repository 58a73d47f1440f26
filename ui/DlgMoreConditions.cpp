// The more-conditions dialog: one row per kind, its numbers in the order the
// row reads them, checked by the engine's rules on 确定.
#include "ui/DlgMoreConditions.h"

#include "engine/MoreConditions.h"
#include "platform/Controls.h"
#include "platform/DataExchange.h"
#include "platform/Platform.h"
#include "res/Templates.h"

#include <cstdio>
#include <string>

namespace {

// What the edits of a kind's row hold, in reading order: 'n' and 'm' the
// record's day counts, 'l' and 'h' its bounds, 0 none.
struct SRowSpec {
    uint8_t kind;
    char fields[3];
};
constexpr SRowSpec kRows[] = {
    {kMoreCloseAboveMa, {'n', 0, 0}}, {kMoreFastAboveSlow, {'n', 'm', 0}},
    {kMoreMomentum, {'n', 'l', 'h'}}, {kMoreVolatility, {'n', 'h', 0}},
    {kMoreTurnover, {'n', 'l', 0}},   {kMoreNewHigh, {'m', 'n', 0}},
    {kMoreLimitUps, {'n', 'm', 0}},
};
constexpr int kEdits[3] = {CDlgMoreConditions::kIdcFirst, CDlgMoreConditions::kIdcSecond,
                           CDlgMoreConditions::kIdcThird};

std::string Text(const SMoreCondition& c, char field)
{
    char text[40];
    switch (field) {
    case 'n': std::snprintf(text, sizeof text, "%d", c.n); break;
    case 'm': std::snprintf(text, sizeof text, "%d", c.m); break;
    case 'l': std::snprintf(text, sizeof text, "%g", static_cast<double>(c.low)); break;
    default: std::snprintf(text, sizeof text, "%g", static_cast<double>(c.high)); break;
    }
    return text;
}

} // namespace

CDlgMoreConditions::CDlgMoreConditions(const SMoreConditions& current, FApply apply)
    : m_current(current), m_apply(std::move(apply))
{
}

bool CDlgMoreConditions::Create(host::HostWnd owner, host::HModuleInstance instance)
{
    return CreateFromTemplate(res::kIddMoreConditions, owner, instance);
}

bool CDlgMoreConditions::OnInitDialog()
{
    platform::CDialog::OnInitDialog();
    // The page's conditions over the template's example numbers.
    for (int32_t i = 0; i < m_current.count && i < kMaxMoreConditions; ++i) {
        const SMoreCondition c = m_current.items[i];
        for (const SRowSpec& row : kRows) {
            if (row.kind != c.kind)
                continue;
            if (auto* check = GetDlgItemAs<platform::CButton>(kIdcCheck + row.kind))
                check->SetCheck(1);
            for (int e = 0; e < 3; ++e)
                if (row.fields[e])
                    SetDlgItemText(kEdits[e] + row.kind, Text(c, row.fields[e]));
        }
    }
    return true;
}

bool CDlgMoreConditions::Read(SMoreConditions& out) const
{
    out = SMoreConditions{};
    out.version = kMoreConditionsVersion;
    for (const SRowSpec& row : kRows) {
        auto* check = GetDlgItemAs<platform::CButton>(kIdcCheck + row.kind);
        if (!check || check->GetCheck() == 0)
            continue;
        SMoreCondition c{};
        c.kind = row.kind;
        for (int e = 0; e < 3; ++e) {
            const char field = row.fields[e];
            if (!field)
                continue;
            const std::string text = GetDlgItemText(kEdits[e] + row.kind);
            long long whole = 0;
            double number = 0;
            const bool counts = field == 'n' || field == 'm';
            if (counts ? !platform::ParseInt(text, whole) : !platform::ParseDouble(text, number)) {
                platform::HostMessageBox(counts ? platform::kPromptNotInteger : platform::kPromptNotNumber);
                return false;
            }
            const auto day = static_cast<int32_t>(std::max<long long>(std::min<long long>(whole, INT32_MAX), INT32_MIN));
            switch (field) {
            case 'n': c.n = day; break;
            case 'm': c.m = day; break;
            case 'l': c.low = static_cast<float>(number); break;
            default: c.high = static_cast<float>(number); break;
            }
        }
        out.items[out.count++] = c;
    }
    return true;
}

void CDlgMoreConditions::OnOK()
{
    SMoreConditions more;
    if (!Read(more))
        return;
    const engine::SMoreCheck check = engine::CheckMoreConditions(more);
    if (!check.ok) {
        platform::HostMessageBox(check.message);
        return;
    }
    if (more.count == 0)
        more = SMoreConditions{}; // nothing chosen: the record as never set
    if (m_apply)
        m_apply(more);
    EndDialog(platform::IDOK);
}
