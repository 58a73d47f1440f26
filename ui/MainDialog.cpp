// CreateMainDialog: the plug-in object's main dialog, a CDlgManage behind
// the small interface the plug-in drives.
#include "ui/MainDialogFactory.h"

#include "platform/Platform.h"
#include "ui/DlgManage.h"

namespace {

class CMainDialogHandle final : public plugin::IMainDialog {
public:
    explicit CMainDialogHandle(std::unique_ptr<CDlgManage> dialog) : m_pDialog(std::move(dialog)) {}

    void Activate() override { m_pDialog->SetActiveWindow(); }
    void CenterShowRaise() override
    {
        m_pDialog->CenterWindow();
        m_pDialog->ShowWindow(platform::SW_SHOWNORMAL);
        m_pDialog->BringWindowToTop();
    }
    void StopRun() override { m_pDialog->StopRun(); }
    void DestroyWindow() override { m_pDialog->DestroyWindow(); }

private:
    std::unique_ptr<CDlgManage> m_pDialog;
};

} // namespace

namespace plugin {

std::unique_ptr<IMainDialog> CreateMainDialog(host::HostWnd owner, host::HModuleInstance instance,
                                              const SModuleHost& services)
{
    if (!platform::HasApplication())
        return nullptr;
    auto dialog = std::make_unique<CDlgManage>(services);
    // The host's next request for the custom index then reads the new file.
    dialog->SetIndexSavedHandler([reload = services.reload] {
        if (reload != nullptr)
            reload->RequestReload();
    });
    if (!dialog->Create(owner, instance))
        return nullptr;
    return std::make_unique<CMainDialogHandle>(std::move(dialog));
}

} // namespace plugin
