// CDialog: windows built from dialog templates (dialog units, dialog font,
// radio groups), creation through the host's template service, data
// exchange and the OK / Cancel protocol of modeless dialogs.
#include "platform/PlatformImpl.h"

#include "platform/Controls.h"
#include "platform/DataExchange.h"
#include "platform/ModuleState.h"
#include "platform/Platform.h"

#include <QFontMetrics>

namespace platform {

namespace {

EWndKind KindOf(res::EItemKind kind)
{
    switch (kind) {
    case res::EItemKind::Label: return EWndKind::Label;
    case res::EItemKind::Frame: return EWndKind::Frame;
    case res::EItemKind::Edit: return EWndKind::Edit;
    case res::EItemKind::Button: return EWndKind::Button;
    case res::EItemKind::Check: return EWndKind::Check;
    case res::EItemKind::Radio: return EWndKind::Radio;
    case res::EItemKind::Combo: return EWndKind::Combo;
    case res::EItemKind::DatePicker: return EWndKind::DatePicker;
    case res::EItemKind::Progress: return EWndKind::Progress;
    case res::EItemKind::GroupBox: return EWndKind::GroupBox;
    }
    return EWndKind::Label;
}

std::unique_ptr<CWnd> MakeControlObject(EWndKind kind)
{
    switch (kind) {
    case EWndKind::Edit: return std::make_unique<CEdit>();
    case EWndKind::Button:
    case EWndKind::Check:
    case EWndKind::Radio: return std::make_unique<CButton>();
    case EWndKind::Combo: return std::make_unique<CComboBox>();
    case EWndKind::DatePicker: return std::make_unique<CDateTimeCtrl>();
    case EWndKind::Progress: return std::make_unique<CProgressCtrl>();
    default: return std::make_unique<CStatic>();
    }
}

CSize BaseUnitsOf(const QFont& font)
{
    const QFontMetrics fm(font);
    const int width = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The character height is the face's cell height, which for the
    // Chinese system face equals its pixel size; the substitute face has a
    // taller line and would stretch every dialog by a third.
    return CSize((width / 26 + 1) / 2, font.pixelSize() > 0 ? font.pixelSize() : fm.height());
}

} // namespace

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const long long p = static_cast<long long>(a) * b;
    const long long half = (c > 0 ? c : -c) / 2;
    const bool negative = (p < 0) != (c < 0);
    const long long ap = p < 0 ? -p : p;
    const long long ac = c < 0 ? -c : c;
    const long long q = (ap + half) / ac;
    return static_cast<int>(negative ? -q : q);
}

QStringList FontFamilies(const std::string& face)
{
    QStringList families;
    if (!face.empty())
        families << ToQ(face);
    // The Chinese system faces are not installed here; the CJK face of the
    // fonts package stands in for them.
    if (face == "宋体" || face == "新宋体" || face == "黑体" || face == "微软雅黑" || face.empty())
        families << QStringLiteral("SimSun") << QStringLiteral("WenQuanYi Zen Hei");
    families << QStringLiteral("WenQuanYi Zen Hei");
    return families;
}

QFont DialogFont(const char* face, int pointSize)
{
    QFont font;
    font.setFamilies(FontFamilies(face != nullptr ? face : "宋体"));
    font.setPixelSize(PointsToPixels(pointSize > 0 ? pointSize : 9));
    font.setWeight(QFont::Normal);
    font.setStyleStrategy(QFont::PreferDefault);
    return font;
}

void CheckRadioInGroup(CButton* radio)
{
    CWnd* parent = radio->GetParent();
    if (parent == nullptr)
        return;
    for (const auto& group : parent->GetData()->radioGroups) {
        for (CButton* b : group) {
            if (b != radio)
                continue;
            for (CButton* other : group)
                other->SetCheck(other == radio ? 1 : 0);
            return;
        }
    }
    radio->SetCheck(1);
}

CDialog::CDialog() = default;

CDialog::~CDialog() = default;

bool CDialog::CreateFromTemplate(int32_t templateId, host::HostWnd owner,
                                 host::HModuleInstance instance)
{
    host::IMessageService* messages = HostMessages();
    if (messages == nullptr)
        return false;
    m_nHelpId = templateId;
    const host::SDialogTemplateRef* ref = messages->GetDialogTemplate(instance, templateId, 0);
    if (ref == nullptr || ref->pTemplate == nullptr)
        return false;
    return CreateIndirect(static_cast<const res::SDlgTemplate*>(ref->pTemplate), owner);
}

bool CDialog::CreateIndirect(const res::SDlgTemplate* tpl, host::HostWnd owner)
{
    if (tpl == nullptr || IsWindow() || !HasApplication())
        return false;
    const bool child = (tpl->style & res::kWsChild) != 0;
    QWidget* ownerWidget = WidgetOf(owner);
    if (child && ownerWidget == nullptr)
        return false;

    Qt::WindowFlags flags = Qt::Widget;
    if (!child) {
        // An owned dialog is one to the window manager as well: it stays
        // above its owner (a plain window would fall behind it when the
        // owner is clicked).
        flags = (ownerWidget != nullptr ? Qt::Dialog : Qt::Window) | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                Qt::WindowCloseButtonHint;
        if (tpl->style & res::kWsMinimizeBox)
            flags |= Qt::WindowMinimizeButtonHint;
        flags |= Qt::CustomizeWindowHint;
    }
    auto* w = new CWndWidget(this, ownerWidget, flags);
    AttachWidget(this, w, EWndKind::Dialog, 0, tpl->style & ~res::kWsVisible);
    SWndData* data = GetData();

    const QFont font = DialogFont(tpl->fontFace, tpl->pointSize);
    w->setFont(font);
    const CSize base = BaseUnitsOf(font);
    data->baseX = base.cx;
    data->baseY = base.cy;

    CRect frame(tpl->x, tpl->y, tpl->x + tpl->w, tpl->y + tpl->h);
    MapDialogRect(&frame);
    if (child)
        w->setGeometry(frame.left, frame.top, frame.Width(), frame.Height());
    else
        w->resize(frame.Width(), frame.Height());
    if (tpl->caption != nullptr)
        w->setWindowTitle(ToQ(tpl->caption));

    const int comboHeight = base.cy + 8;
    bool groupOpen = false;
    for (int32_t i = 0; i < tpl->itemCount; ++i) {
        const res::SDlgItemTemplate& item = tpl->items[i];
        const EWndKind kind = KindOf(item.kind);
        CRect rc(item.x, item.y, item.x + item.w, item.y + item.h);
        MapDialogRect(&rc);
        if (kind == EWndKind::Combo)
            rc.bottom = rc.top + comboHeight;
        std::unique_ptr<CWnd> ctl = MakeControlObject(kind);
        CreateControlWidget(ctl.get(), kind, item.id, item.style,
                            ToQ(item.text != nullptr ? item.text : ""),
                            QRect(rc.left, rc.top, rc.Width(), rc.Height()), this);
        if (item.style & res::kWsGroup)
            groupOpen = false;
        if (kind == EWndKind::Radio) {
            if (!groupOpen) {
                data->radioGroups.emplace_back();
                groupOpen = true;
            }
            data->radioGroups.back().push_back(static_cast<CButton*>(ctl.get()));
        }
        data->ownedControls.push_back(std::move(ctl));
    }

    if (!CWndBridge::Create(this)) {
        DestroyWindow();
        return false;
    }
    // A false answer only says the dialog placed the focus itself; a dialog
    // that ended itself while initialising is not kept.
    m_bInitialising = true;
    m_bEndedInInit = false;
    OnInitDialog();
    m_bInitialising = false;
    if (m_bEndedInInit) {
        DestroyWindow();
        return false;
    }
    if (tpl->style & res::kWsVisible)
        w->show();
    return IsWindow();
}

bool CDialog::UpdateData(bool saveAndValidate)
{
    if (!IsWindow())
        return false;
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return !dx.m_bFailed;
}

void CDialog::MapDialogRect(CRect* rect) const
{
    CSize base = GetBaseUnits();
    rect->left = MulDiv(rect->left, base.cx, 4);
    rect->right = MulDiv(rect->right, base.cx, 4);
    rect->top = MulDiv(rect->top, base.cy, 8);
    rect->bottom = MulDiv(rect->bottom, base.cy, 8);
}

CSize CDialog::GetBaseUnits() const
{
    const SWndData* data = GetData();
    if (data->baseX > 0 && data->baseY > 0)
        return CSize(data->baseX, data->baseY);
    return BaseUnitsOf(DialogFont("宋体", 9));
}

void CDialog::SetWindowModal(bool modal)
{
    if (QWidget* w = WidgetOf(this))
        w->setWindowModality(modal ? Qt::WindowModal : Qt::NonModal);
}

void CDialog::EndDialog(int result)
{
    m_nResult = result;
    if (m_bInitialising)
        m_bEndedInInit = true;
    ShowWindow(SW_HIDE);
}

bool CDialog::OnInitDialog()
{
    UpdateData(false);
    return true;
}

void CDialog::OnOK()
{
    if (UpdateData(true))
        EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::DispatchClick(int id)
{
    if (id == IDOK)
        OnOK();
    else if (id == IDCANCEL)
        OnCancel();
    else
        OnClicked(id);
}

} // namespace platform
