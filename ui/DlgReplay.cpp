// The statement replay page: its fields, the request to the host's replay
// service, and the figures, fee differences and round trips it draws.
#include "ui/DlgReplay.h"

#include "common/Text.h"
#include "platform/Controls.h"
#include "platform/DataExchange.h"
#include "platform/DcStateGuard.h"
#include "platform/FileDialog.h"
#include "platform/PageStyle.h"
#include "platform/Platform.h"
#include "res/Templates.h"

#include <algorithm>
#include <cmath>

using platform::CRect;

namespace {

constexpr platform::COLORREF kBackground = platform::Rgb(240, 240, 240);
constexpr const char* kMsgNoService =
    "这个终端不提供交割单回测服务，这一页不能运行：请在 veltrum-terminal 的窗口里打开本模块。";
constexpr const char* kMsgRefused = "交割单没有回放：";
constexpr const char* kMsgReady = "选好交割单后点「开始回放」。结果也显示在终端结果窗口的「交割单回测」页。";

// Collects the service's rows, converted to UTF-8.
class CRowSink final : public host::IReplayRows {
public:
    explicit CRowSink(SReplayPageResult& result) : m_result(result) {}
    void AddRow(int32_t section, const char* label, const char* value) override
    {
        std::string l = common::GbkToUtf8(label != nullptr ? label : "");
        std::string v = common::GbkToUtf8(value != nullptr ? value : "");
        switch (section) {
        case host::kReplayRowFigure: m_result.figures.emplace_back(std::move(l), std::move(v)); break;
        case host::kReplayRowRoundTrips: m_result.roundTrips.emplace_back(std::move(l), std::move(v)); break;
        case host::kReplayRowFeeDifference: m_result.feeDifferences.push_back(std::move(v)); break;
        case host::kReplayRowNote: m_result.notes.push_back(std::move(v)); break;
        case host::kReplayRowError: m_result.error = std::move(v); break;
        case host::kReplayRowFolder: m_result.folder = std::move(v); break;
        default: break;
        }
    }

private:
    SReplayPageResult& m_result;
};

} // namespace

bool ParseReplayPage(const SReplayPageInput& in, SReplayPageRequest& request, std::string& message)
{
    if (in.file.find_first_not_of(' ') == std::string::npos) {
        message = "请选择交割单文件。";
        return false;
    }
    if (!common::FitsGbk(in.file)) {
        message = "交割单文件的路径里有 GBK 以外的字符，请把文件换个名字或换个文件夹。";
        return false;
    }
    request.statementPathGbk = common::Utf8ToGbk(in.file);
    if (!platform::ParseDouble(in.cash, request.startingCash) || request.startingCash < 0) {
        message = "期初资金应为不小于 0 的金额（元）。";
        return false;
    }
    request.checkCommission = in.checkCommission;
    if (!in.checkCommission)
        return true;
    double pct = 0;
    if (!platform::ParseDouble(in.commissionPct, pct) || !(pct >= 0 && pct < 100)) {
        message = "佣金费率应为 0 到 100 之间的百分数，如 0.025（万 2.5）。";
        return false;
    }
    request.commissionRate = pct / 100;
    if (!platform::ParseDouble(in.commissionMinimum, request.commissionMinimum) ||
        request.commissionMinimum < 0) {
        message = "最低佣金应为不小于 0 的金额（元）。";
        return false;
    }
    return true;
}

CDlgReplay::CDlgReplay(const SModuleHost& host) : m_host(host)
{
    m_penLine.CreateSolidPen(1, platform::kLineColor);
}

bool CDlgReplay::CreateFromTemplate(host::HostWnd owner, host::HModuleInstance instance)
{
    return platform::CDialog::CreateFromTemplate(res::kIddReplay, owner, instance);
}

bool CDlgReplay::OnInitDialog()
{
    platform::CDialog::OnInitDialog();
    platform::CreatePageFont(m_font, platform::FW_NORMAL);
    platform::CreatePageFont(m_fontBold, platform::FW_BOLD);
    if (auto* check = GetDlgItemAs<platform::CButton>(kIdCheckCommission))
        check->SetCheck(1);
    SetDlgItemText(kIdStatus, Service() != nullptr ? kMsgReady : kMsgNoService);
    return true;
}

void CDlgReplay::OnDestroy()
{
    m_font.DeleteObject();
    m_fontBold.DeleteObject();
}

// The plug-in asked the host once (Initialise); the service is optional, and
// only our own terminal has it.
host::IReplayService* CDlgReplay::Service() const
{
    return m_host.replay;
}

void CDlgReplay::OnClicked(int id)
{
    if (id == kIdBrowse)
        ChooseFile();
    else if (id == kIdRun)
        RunReplay();
}

void CDlgReplay::ChooseFile()
{
    const std::string current = GetDlgItemText(kIdFile);
    platform::CFileDialog dialog(true, ".csv", current.empty() ? nullptr : current.c_str(),
                                 platform::OFN_HIDEREADONLY, "交割单(*.csv)|*.csv|所有文件(*.*)|*.*||", this);
    if (dialog.DoModal() == platform::IDOK)
        SetDlgItemText(kIdFile, dialog.GetPathName());
}

bool CDlgReplay::RunReplay()
{
    host::IReplayService* service = Service();
    if (service == nullptr) {
        SetDlgItemText(kIdStatus, kMsgNoService);
        platform::HostMessageBox(kMsgNoService);
        return false;
    }
    SReplayPageInput input;
    input.file = GetDlgItemText(kIdFile);
    input.cash = GetDlgItemText(kIdCash);
    input.commissionPct = GetDlgItemText(kIdCommissionPct);
    input.commissionMinimum = GetDlgItemText(kIdCommissionMinimum);
    if (auto* check = GetDlgItemAs<platform::CButton>(kIdCheckCommission))
        input.checkCommission = check->GetCheck() == 1;
    SReplayPageRequest parsed;
    std::string message;
    if (!ParseReplayPage(input, parsed, message)) {
        platform::HostMessageBox(message);
        return false;
    }
    host::SReplayRequest request;
    request.statementPath = parsed.statementPathGbk.c_str();
    request.startingCash = parsed.startingCash;
    request.checkCommission = parsed.checkCommission ? 1 : 0;
    request.commissionRate = parsed.commissionRate;
    request.commissionMinimum = parsed.commissionMinimum;

    m_result = SReplayPageResult{};
    CRowSink sink(m_result);
    m_result.ok = service->ReplayStatement(request, &sink) != 0;
    if (!m_result.ok) {
        const std::string why = kMsgRefused + (m_result.error.empty() ? std::string("原因不明") : m_result.error);
        SetDlgItemText(kIdStatus, why);
        platform::HostMessageBox(why);
        Invalidate(true);
        return false;
    }
    SetDlgItemText(kIdStatus, m_result.feeDifferences.empty()
                                  ? std::string("已回放，费用都与规则一致。")
                                  : "已回放，" + std::to_string(m_result.feeDifferences.size()) + " 处费用与规则不符。");
    Invalidate(true);
    return true;
}

void CDlgReplay::OnPaint(platform::CDC& dc)
{
    platform::CDcStateGuard state(dc);
    CRect client;
    GetClientRect(&client);
    // Opaque: the page lies over the main dialog's other panels.
    dc.FillSolidRect(client, kBackground);
    if (!m_result.ok)
        return;
    platform::SelectPageStyle(dc, m_penLine, m_font);
    const int line = platform::ScaleDpi(18);
    const int left = client.left + platform::ScaleDpi(12);
    const int right = client.right - platform::ScaleDpi(12);
    const int labelWidth = platform::ScaleDpi(190);
    int y = GetDlgItemRect(kIdRun).bottom + platform::ScaleDpi(14);
    auto heading = [&](const char* text) {
        dc.SelectObject(&m_fontBold);
        dc.DrawText(text, CRect(left, y, right, y + line), platform::DT_VCENTER | platform::DT_SINGLELINE);
        dc.SelectObject(&m_font);
        dc.MoveTo(left, y + line);
        dc.LineTo(right, y + line);
        y += line + platform::ScaleDpi(2);
    };
    auto row = [&](const std::string& label, const std::string& value) {
        dc.DrawText(label, CRect(left, y, left + labelWidth, y + line), platform::DT_VCENTER | platform::DT_SINGLELINE);
        dc.DrawText(value, CRect(left + labelWidth, y, right, y + line),
                    platform::DT_VCENTER | platform::DT_SINGLELINE);
        y += line;
    };
    auto text = [&](const std::string& value) {
        dc.DrawText(value, CRect(left, y, right, y + line), platform::DT_VCENTER | platform::DT_SINGLELINE);
        y += line;
    };

    heading("账户表现（账户指数从 1000 点起，时间加权）");
    for (const auto& [label, value] : m_result.figures)
        row(label, value);
    for (const auto& [label, value] : m_result.roundTrips)
        row(label, value);
    y += platform::ScaleDpi(6);
    heading("费用核对（佣金、印花税、过户费，精确到分）");
    if (m_result.feeDifferences.empty()) {
        text("每笔交易的费用都与规则表一致。");
    } else {
        dc.SetTextColor(platform::kHintColor);
        for (const std::string& difference : m_result.feeDifferences)
            text(difference);
        dc.SetTextColor(platform::kTextColor);
    }
    for (const std::string& note : m_result.notes)
        text(note);
    y += platform::ScaleDpi(6);
    if (!m_result.folder.empty())
        text("账户指数和报告在 " + m_result.folder + "（不会覆盖策略的 900001）。");
}
