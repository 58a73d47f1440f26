// CreateMainDialog for a module built without its user-interface library:
// there is no dialog to create.
#include "plugin/MainDialogFactory.h"

namespace plugin {

std::unique_ptr<IMainDialog> CreateMainDialog(host::HostWnd, host::HModuleInstance)
{
    return nullptr;
}

} // namespace plugin
