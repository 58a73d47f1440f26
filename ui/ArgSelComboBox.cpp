// The financial-indicator list of the equity page's value rows.
#include "ui/ArgSelComboBox.h"

#include "common/Text.h"
#include "platform/PageStyle.h"
#include "platform/Platform.h"
#include "res/Templates.h"

namespace {

// The indicators offered, in the order the user sees them; only names the
// host's dictionary knows make it into the list.
constexpr const char* kCandidateNames[] = {
    "净资产收益率", "资产负债率", "净利润率", "应收帐款", "主营业务收入", "市盈率",
    "市净率", "每股净值", "每股收益", "每股资本公积金", "流动比率", "速动比率",
    "应收帐款周转率", "存货周转率", "总资产周转率", "总资产增长率", "净资产增长率",
    "净利润增长率", "主营业务增长率", "毛利润率", "总股本", "流通股本",
    "应收账款占主营收入",
};

} // namespace

CArgSelComboBox::CArgSelComboBox(host::IFinanceIndicators* finance) : m_pFinance(finance)
{
    for (const char* name : kCandidateNames)
        m_arrNames.emplace_back(name);
}

CArgSelComboBox::~CArgSelComboBox() = default;

bool CArgSelComboBox::OnCreate()
{
    m_pList = std::make_unique<platform::CComboBox>();
    if (!m_pList->Create(res::kWsVisible | res::kWsChild | res::kWsTabStop,
                         platform::CRect(0, 0, 0, 0), this, kInnerListId)) {
        m_pList.reset();
        return true;
    }
    m_pList->SetFont(m_pFont, true);
    // The window may already have its size; the list must not wait for the
    // next size change to show.
    platform::CRect client;
    GetClientRect(&client);
    PlaceList(client.Width(), client.Height());

    host::IFieldDictionary* dictionary = m_pFinance ? m_pFinance->GetFieldDictionary() : nullptr;
    if (!dictionary)
        return true;
    for (const std::string& name : m_arrNames) {
        int32_t id = -1;
        const std::string gbk = common::Utf8ToGbk(name);
        dictionary->IdOfName(gbk.c_str(), &id);
        if (id == -1)
            continue;
        const int index = m_pList->AddString(name);
        if (index != platform::CB_ERR)
            m_pList->SetItemData(index, static_cast<uintptr_t>(static_cast<uint32_t>(id)));
    }
    return true;
}

void CArgSelComboBox::OnDestroy()
{
    if (m_pList) {
        m_pList->DestroyWindow();
        m_pList.reset();
    }
}

void CArgSelComboBox::PostNcDestroy()
{
    delete this;
}

void CArgSelComboBox::SelectById(int32_t id)
{
    if (!m_pList)
        return;
    const int index = m_pList->FindItemData(static_cast<uintptr_t>(static_cast<uint32_t>(id)));
    if (index != platform::CB_ERR)
        m_pList->SetCurSel(index);
}

bool CArgSelComboBox::GetSelection(int32_t& id, std::string& nameGbk) const
{
    if (!m_pList)
        return false;
    const int index = m_pList->GetCurSel();
    if (index == platform::CB_ERR)
        return false;
    id = static_cast<int32_t>(static_cast<uint32_t>(m_pList->GetItemData(index)));
    nameGbk = common::Utf8ToGbk(m_pList->GetLBText(index));
    return true;
}

void CArgSelComboBox::OnPaint(platform::CDC& dc)
{
    platform::CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(client, platform::kListBackground);
}

void CArgSelComboBox::PlaceList(int cx, int cy)
{
    // The band above the list lines its text up with the edits of the row.
    const int band = platform::ScaleDpi(2);
    if (m_pList)
        m_pList->MoveWindow(0, band, cx, cy - band > 0 ? cy - band : 0);
}

void CArgSelComboBox::OnSize(int cx, int cy)
{
    PlaceList(cx, cy);
    CWnd::OnSize(cx, cy);
}

void CArgSelComboBox::OnSetFocus()
{
    CWnd::OnSetFocus();
    if (m_pList)
        m_pList->SetFocus();
}
