// The liquidity management page: product ladder, financing inputs, the cost
// comparison and its two painted tables.
#include "fixincome/DlgFixCalc.h"

#include "common/FolderUtil.h"
#include "common/Text.h"
#include "fixincome/DlgOptimalLadder.h"
#include "fixincome/FixItemsFile.h"
#include "fixincome/Redemption.h"
#include "platform/Controls.h"
#include "platform/DataExchange.h"
#include "platform/DcStateGuard.h"
#include "platform/FolderTab.h"
#include "platform/PageStyle.h"
#include "platform/Platform.h"
#include "res/Templates.h"

#include <algorithm>
#include <cstdio>
#include <string>

using namespace fixincome;

namespace {

using platform::CRect;
using platform::ScaleDpi;

constexpr int kIdcNeed = 2001;
constexpr int kIdcRate = 2003;
constexpr int kIdcDays = 2005;
constexpr int kIdcUsage = 2006;
constexpr int kIdcTotalFix = 2007;
constexpr int kIdcUpperPanel = 2083;
constexpr int kIdcLowerPanel = 2084;
constexpr int kIdcOptimal = 2122;
constexpr int kIdcCompare = 2123;
constexpr int kIdcCost = 2124;
constexpr int kIdcRedHint = 2125;
constexpr int kIdcVerdict = 5122;
constexpr int kIdcTable1 = 2126;
constexpr int kIdcTable2 = 2127;

constexpr uint32_t kCentred = platform::DT_CENTER | platform::DT_VCENTER | platform::DT_SINGLELINE;

template <class... A>
std::string Format(const char* format, A... args)
{
    char text[160];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

CRect Cell(const CRect& table, int row, int col)
{
    const int rh = table.Height() / 6;
    const int cw = table.Width() / 6;
    return CRect(table.left + col * cw, table.top + row * rh, table.left + (col + 1) * cw,
                 table.top + (row + 1) * rh);
}

} // namespace

CDlgFixCalc::CDlgFixCalc(const SModuleHost& host) : m_host(host) {}

CDlgFixCalc::~CDlgFixCalc()
{
    DestroyWindow();
}

bool CDlgFixCalc::CreateFromTemplate(host::HostWnd owner, host::HModuleInstance instance)
{
    m_hInstance = instance;
    return platform::CDialog::CreateFromTemplate(res::kIddFixCalc, owner, instance);
}

namespace {

// The products file below the host directory, in the host's code page.
std::string ItemsFileGbkPath(host::IHostRoot* root)
{
    std::string path = HostDirectory(root);
    if (!path.empty() && !common::IsSeparator(path.back()))
        path += '\\';
    path += kFixItemsFileRelPath;
    return path;
}

} // namespace

std::filesystem::path CDlgFixCalc::ItemsFilePath() const
{
    return common::GbkPathToFs(ItemsFileGbkPath(m_host.root));
}

void CDlgFixCalc::DoDataExchange(platform::CDataExchange* pDX)
{
    platform::DDX_Text(pDX, kIdcNeed, m_dNeed);
    platform::DDV_MinMaxDouble(pDX, m_dNeed, 0, 1e12);
    platform::DDX_Text(pDX, kIdcRate, m_dRate);
    platform::DDV_MinMaxDouble(pDX, m_dRate, 0, 100);
    platform::DDX_Text(pDX, kIdcDays, m_nDays);
    platform::DDV_MinMaxInt(pDX, m_nDays, 1, 10000);
    platform::DDX_Text(pDX, kIdcUsage, m_dUsage);
    platform::DDV_MinMaxDouble(pDX, m_dUsage, 0, 100);
    platform::DDX_Text(pDX, kIdcTotalFix, m_dTotalFix);
}

bool CDlgFixCalc::OnInitDialog()
{
    platform::CDialog::OnInitDialog();
    platform::CreatePageFont(m_font, platform::FW_NORMAL);
    for (int frame : {kIdcUpperPanel, kIdcLowerPanel, kIdcTable1, kIdcTable2}) {
        if (CWnd* control = GetDlgItem(frame))
            control->ShowWindow(platform::SW_HIDE);
    }

    m_strVerdictHint = GetDlgItemText(kIdcVerdict);
    const EFixFileRead read = LoadFixItemsFile(ItemsFilePath(), m_arrItems, TodayYmd());
    m_bKeepPreviousFile = read == EFixFileRead::Short || read == EFixFileRead::Refused;
    for (int k = 0; k < kFixItemCount && k < static_cast<int>(m_arrItems.size()); ++k) {
        const SFixYieldItem& item = m_arrItems[k];
        const SRowIds& ids = kRowIds[k];
        SetDlgItemText(ids.amount, common::FixedText(item.dFund, 2));
        // Percent in single precision, as the fraction is stored.
        SetDlgItemText(ids.yield, common::FixedText(static_cast<double>(item.fYield * 100.0f), 2));
        if (ids.date && item.nEndDate != 0) {
            if (auto* picker = GetDlgItemAs<platform::CDateTimeCtrl>(ids.date))
                picker->SetTime(item.nEndDate / 10000, item.nEndDate % 10000 / 100, item.nEndDate % 100);
        }
        if (ids.rate)
            SetDlgItemText(ids.rate,
                           common::FixedText(static_cast<double>(item.fRedeemRate * 100.0f), 2));
    }
    return true;
}

void CDlgFixCalc::OnDestroy()
{
    m_pOptimal.reset();
    m_font.DeleteObject();
}

void CDlgFixCalc::OnSize(int cx, int cy)
{
    CDialog::OnSize(cx, cy);
    LayoutRows();
}

void CDlgFixCalc::LayoutRows()
{
    if (m_rcTable1.IsRectEmpty())
        return;
    const CRect& t = m_rcTable1;
    const int rh = t.Height() / 6;
    const int cw = t.Width() / 6;
    const CRect edit = GetDlgItemRect(kRowIds[0].amount);
    const int v = std::max(0, (rh - edit.Height()) / 2);
    const int h = std::max(0, (cw - edit.Width()) / 2);
    const int widen = static_cast<int>(0.3 * h);
    auto place = [this](int id, int left, int top, int right, int bottom) {
        if (CWnd* control = id ? GetDlgItem(id) : nullptr)
            control->MoveWindow(CRect(left, top, right, bottom), true);
    };
    for (int k = 0; k < kFixItemCount; ++k) {
        const int y = t.top + (k + 1) * rh;
        const SRowIds& ids = kRowIds[k];
        place(ids.amount, t.left + cw + h, y + v, t.left + 2 * cw - h, y + rh - v);
        place(ids.yield, t.left + 2 * cw + h, y + v, t.left + 3 * cw - h, y + rh - v);
        place(ids.date, t.left + 3 * cw + h - widen, y + v, t.left + 4 * cw - h + widen, y + rh - v);
        place(ids.rate, t.left + 5 * cw + h, y + v, t.left + 6 * cw - h, y + rh - v);
    }
}

void CDlgFixCalc::DrawGrid(platform::CDC& dc, const CRect& t)
{
    const platform::CPoint frame[] = {{t.left, t.top},
                                      {t.right - 1, t.top},
                                      {t.right - 1, t.bottom - 1},
                                      {t.left, t.bottom - 1},
                                      {t.left, t.top}};
    dc.Polyline(frame, 5);
    const int rh = t.Height() / 6;
    const int cw = t.Width() / 6;
    for (int row = 1; row <= 5; ++row) {
        dc.MoveTo(t.left, t.top + row * rh);
        dc.LineTo(t.right, t.top + row * rh);
    }
    for (int col = 1; col <= 5; ++col) {
        dc.MoveTo(t.left + col * cw, t.top);
        dc.LineTo(t.left + col * cw, t.bottom);
    }
}

void CDlgFixCalc::DrawProductTable(platform::CDC& dc)
{
    const CRect& t = m_rcTable1;
    DrawGrid(dc, t);
    static const char* const kHeadings[6] = {"产品名称", "配置资金(万)", "年化收益率(%)",
                                             "最近到期日", "剩余天数", "提前赎回利率(%)"};
    for (int col = 0; col < 6; ++col)
        dc.DrawText(kHeadings[col], Cell(t, 0, col), kCentred);
    const int today = TodayYmd();
    for (int k = 0; k < kFixItemCount && k < static_cast<int>(m_arrItems.size()); ++k) {
        const SFixYieldItem& item = m_arrItems[k];
        dc.DrawText(Format("T+%d天理财产品", item.nDays), Cell(t, k + 1, 0), kCentred);
        if (k == 0) {
            for (int col : {3, 4, 5})
                dc.DrawText("--", Cell(t, k + 1, col), kCentred);
            continue;
        }
        const int rest = DaysBetween(today, item.nEndDate);
        dc.DrawText(rest > 0 ? Format("%d", rest) : std::string("--"), Cell(t, k + 1, 4), kCentred);
    }
}

void CDlgFixCalc::DrawResultTable(platform::CDC& dc)
{
    const CRect& t = m_rcTable2;
    DrawGrid(dc, t);
    static const char* const kHeadings[6] = {"产品名称", "固收金额(万)", "建议提前赎回(万)",
                                             "到期收益(元)", "提前赎回收益(元)", "提前赎回损失(元)"};
    for (int col = 0; col < 6; ++col)
        dc.DrawText(kHeadings[col], Cell(t, 0, col), kCentred);
    for (int k = 0; k < kFixItemCount && k < static_cast<int>(m_arrItems.size()); ++k) {
        const SFixYieldItem& item = m_arrItems[k];
        dc.SetTextColor(platform::kTextColor);
        dc.DrawText(Format("T+%d天理财产品", item.nDays), Cell(t, k + 1, 0), kCentred);
        dc.SetTextColor(item.bRedeem == 1 ? platform::kRedeemColor : platform::kTextColor);
        dc.DrawText(common::FixedText(item.dFund, 2), Cell(t, k + 1, 1), kCentred);
        dc.DrawText(common::FixedText(item.dRedeem, 2), Cell(t, k + 1, 2), kCentred);
        dc.DrawText(Format("%.0f", item.dEndIncome), Cell(t, k + 1, 3), kCentred);
        dc.DrawText(Format("%.0f", item.dRedeemIncome), Cell(t, k + 1, 4), kCentred);
        dc.DrawText(Format("%.0f", item.dRedeemLoss), Cell(t, k + 1, 5), kCentred);
    }
    dc.SetTextColor(platform::kTextColor);
}

void CDlgFixCalc::OnPaint(platform::CDC& dc)
{
    platform::CPen pen(1, platform::kLineColor);
    platform::CDcStateGuard state(dc);
    platform::SelectPageStyle(dc, pen, m_font);

    platform::DrawFolderTab(dc, GetDlgItemRect(kIdcUpperPanel), "固收梯级配置");
    const CRect lower = GetDlgItemRect(kIdcLowerPanel);
    platform::DrawFolderTab(dc, lower, "流动性管理");
    CRect p = lower;
    p.DeflateRect(2, 2);

    if (m_rcTable1.IsRectEmpty()) {
        m_rcTable1 = GetDlgItemRect(kIdcTable1);
        LayoutRows();
    }
    if (m_rcTable2.IsRectEmpty())
        m_rcTable2 = GetDlgItemRect(kIdcTable2);

    // The input column on the left, the results on the right, below the
    // line of the cash need.
    const CRect b = GetDlgItemRect(kIdcCompare);
    const int y = b.bottom + ScaleDpi(20);
    dc.MoveTo(p.left, y);
    dc.LineTo(p.right, y);
    const int x = b.left - ScaleDpi(10);
    dc.MoveTo(x, y);
    dc.LineTo(x, p.bottom);

    DrawProductTable(dc);
    DrawResultTable(dc);
}

void CDlgFixCalc::OnCtlColor(int id, platform::ECtlColor kind, platform::SCtlColor& color)
{
    if (kind != platform::ECtlColor::Static)
        return;
    color.transparent = true;
    if (id == kIdcCost || id == kIdcRedHint || id == kIdcVerdict) {
        color.hasTextColor = true;
        color.textColor = platform::kHintColor;
    }
}

void CDlgFixCalc::OnClicked(int id)
{
    if (id == kIdcCompare)
        CompareCost();
    else if (id == kIdcOptimal)
        OpenOptimalLadder();
    else
        CDialog::OnClicked(id);
}

bool CDlgFixCalc::ReadTypedProducts()
{
    std::vector<SFixYieldItem> items = m_arrItems;
    if (!ReadTypedProductsInto(items))
        return false;
    m_arrItems = std::move(items);
    return true;
}

bool CDlgFixCalc::ReadTypedProductsInto(std::vector<SFixYieldItem>& items) const
{
    for (int k = 0; k < kFixItemCount && k < static_cast<int>(items.size()); ++k) {
        const SRowIds& ids = kRowIds[k];
        double amount = 0;
        double yield = 0;
        double rate = items[k].fRedeemRate * 100.0;
        if (!platform::ParseDouble(GetDlgItemText(ids.amount), amount) ||
            !platform::ParseDouble(GetDlgItemText(ids.yield), yield) ||
            (ids.rate && !platform::ParseDouble(GetDlgItemText(ids.rate), rate))) {
            platform::HostMessageBox(platform::kPromptNotNumber);
            return false;
        }
        items[k].dFund = amount;
        items[k].fYield = static_cast<float>(yield / 100.0);
        if (ids.rate)
            items[k].fRedeemRate = static_cast<float>(rate / 100.0);
    }
    return true;
}

void CDlgFixCalc::OpenOptimalLadder()
{
    std::vector<SFixYieldItem> items = m_arrItems;
    for (int k = 1; k < kFixItemCount && k < static_cast<int>(items.size()); ++k) {
        auto* picker = GetDlgItemAs<platform::CDateTimeCtrl>(kRowIds[k].date);
        int year = 0, month = 0, day = 0;
        if (picker && picker->GetTime(year, month, day))
            items[k].nEndDate = year * 10000 + month * 100 + day;
    }
    if (!ReadTypedProductsInto(items))
        return;
    double total = 0;
    for (const SFixYieldItem& item : items)
        total += item.dFund;
    if (total < 0.0001) {
        platform::HostMessageBox("请先输入配置资金！");
        return;
    }
    m_pOptimal.reset(); // a dialog left from before
    m_pOptimal = std::make_unique<CDlgOptimalLadder>(
        std::move(items), TodayYmd(), [this](const std::vector<double>& amounts) { ApplyAmounts(amounts); });
    if (!m_pOptimal->Create(GetSafeHwnd(), m_hInstance)) {
        m_pOptimal.reset();
        return;
    }
    m_pOptimal->SetWindowModal(true);
    m_pOptimal->CenterWindow();
    m_pOptimal->ShowWindow(platform::SW_SHOW);
}

void CDlgFixCalc::ApplyAmounts(const std::vector<double>& amounts)
{
    for (int k = 0; k < kFixItemCount && k < static_cast<int>(amounts.size()); ++k)
        SetDlgItemText(kRowIds[k].amount, Format("%.02f", amounts[k]));
}

void CDlgFixCalc::ClearComparison()
{
    for (SFixYieldItem& item : m_arrItems) {
        item.dRedeem = item.dEndIncome = item.dRedeemIncome = item.dRedeemLoss = 0;
        item.bRedeem = 0;
    }
    SetDlgItemText(kIdcCost, "");
    SetDlgItemText(kIdcVerdict, m_strVerdictHint);
    Invalidate(true);
}

void CDlgFixCalc::CompareCost()
{
    // The conclusion of the last comparison would read as this one's when
    // this one is refused.
    ClearComparison();
    const bool read = UpdateData(true);
    if (m_dNeed < 0.000001) {
        platform::HostMessageBox("请输入需求资金！");
        return;
    }
    if (m_dRate < 0.000001) {
        platform::HostMessageBox("请输入融资利率！");
        return;
    }
    if (m_nDays < 1) {
        platform::HostMessageBox("请输入融资天数！");
        return;
    }
    if (m_dUsage < 0.0001) {
        platform::HostMessageBox("请输入融资使用率！");
        return;
    }
    // A value the range prompt refused is not compared with; the checks
    // above still name a missing term, as they would without it.
    if (!read)
        return;

    for (int k = 1; k < kFixItemCount && k < static_cast<int>(m_arrItems.size()); ++k) {
        auto* picker = GetDlgItemAs<platform::CDateTimeCtrl>(kRowIds[k].date);
        int year = 0, month = 0, day = 0;
        if (picker && picker->GetTime(year, month, day))
            m_arrItems[k].nEndDate = year * 10000 + month * 100 + day;
    }
    if (!ReadTypedProducts())
        return;

    // A missing folder would lose the products silently.
    const std::string gbkPath = ItemsFileGbkPath(m_host.root);
    common::CreateFolderOfPath(gbkPath);
    if (SaveFixItemsFile(common::GbkPathToFs(gbkPath), m_arrItems, m_bKeepPreviousFile))
        m_bKeepPreviousFile = false;

    const SFinancingTerms terms{m_dNeed, m_dRate, m_nDays, m_dUsage};
    const SRedemptionResult result = ComputeRedemption(terms, m_arrItems, TodayYmd());
    m_dTotalFix = result.dTotalFund;
    UpdateData(false);

    SetDlgItemText(kIdcCost, Format("%.0f元", result.dCost));
    SetDlgItemText(kIdcVerdict,
                   Format(result.dLoss > result.dCost ? "融资总费用%.0f元，提前赎回总损失%.0f元，建议融资"
                                                      : "融资总费用%.0f元，提前赎回总损失%.0f元，建议赎回",
                          result.dCost, result.dLoss));
    Invalidate(true);
}
