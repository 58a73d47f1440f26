// The module's application object.
#include "plugin/VeltrumApp.h"

namespace {
// Module-wide: lives from load to unload, like the module itself.
CVeltrumApp theApp;
} // namespace

CVeltrumApp& CVeltrumApp::Get()
{
    return theApp;
}

int32_t CVeltrumApp::PreTranslateMessage(host::SHostMessage*)
{
    return 0;
}

int32_t CVeltrumApp::OnIdle(int32_t)
{
    return 0;
}
