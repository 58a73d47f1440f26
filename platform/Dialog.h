// CDialog: a modeless dialog or child page created from a dialog template,
// with data exchange, the OK / Cancel protocol, dialog units and creation
// through the host's dialog-template service.
#pragma once

#include "host/IMessageService.h"
#include "platform/Wnd.h"
#include "res/Templates.h"

#include <cstdint>

namespace platform {

class CDataExchange;

class CDialog : public CWnd {
public:
    CDialog();
    ~CDialog() override;

    // Asks the host's service 45 for template templateId of the module
    // instance and creates the window from it: a top-level template is
    // owned by owner (may be null), a child template (kWsChild) is placed
    // inside owner. Returns whether the window exists afterwards; false
    // without service 45, without a template, or without an application.
    bool CreateFromTemplate(int32_t templateId, host::HostWnd owner,
                            host::HModuleInstance instance);
    // The same from a template in memory.
    bool CreateIndirect(const res::SDlgTemplate* dialogTemplate, host::HostWnd owner);

    // Exchanges every bound member with its control (DoDataExchange).
    // Reading reports each rejected entry through the host's message box
    // and goes on; returns false when any entry was rejected.
    bool UpdateData(bool saveAndValidate = true);

    // The template id of the last creation through CreateFromTemplate.
    int32_t GetHelpId() const { return m_nHelpId; }

    // Dialog units of this dialog's font in pixels (rounded as the
    // classic conversion does).
    void MapDialogRect(CRect* rect) const;
    // Horizontal and vertical base units (average character width and
    // character height of the dialog font, in pixels).
    CSize GetBaseUnits() const;

    // A top-level dialog that, while shown, takes all input from the window
    // it is owned by (and its owners) without blocking the caller. Set
    // before showing it.
    void SetWindowModal(bool modal);

    // Ends a modeless dialog: hides it. result is kept for GetResult().
    void EndDialog(int result);
    int GetResult() const { return m_nResult; }

protected:
    // Default: UpdateData(false); true. False means the dialog set the
    // focus itself; EndDialog called here ends the creation.
    virtual bool OnInitDialog();
    // Default: UpdateData(true), then EndDialog(IDOK) when it succeeded.
    virtual void OnOK();
    // Default: EndDialog(IDCANCEL).
    virtual void OnCancel();
    // Default: nothing bound.
    virtual void DoDataExchange(CDataExchange* pDX);

    void DispatchClick(int id) override;

private:
    friend class CWndBridge;
    int32_t m_nHelpId = 0;
    int m_nResult = 0;
    bool m_bInitialising = false;
    bool m_bEndedInInit = false;
};

} // namespace platform
