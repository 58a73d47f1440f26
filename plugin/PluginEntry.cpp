// The module's exported factory: the only way the host creates the plug-in
// object.
#include "host/HostTypes.h"
#include "plugin/VeltrumObj.h"

#include <new>

extern "C" __attribute__((visibility("default"))) void*
DllGetPluginObject2017(int32_t version, int32_t interfaceId)
{
    if (version != host::kPluginVersion)
        return nullptr;
    auto* object = new (std::nothrow) CVeltrumObj;
    if (!object)
        return nullptr;
    void* iface = object->GetInterface(interfaceId);
    if (!iface)
        delete object;
    return iface;
}
