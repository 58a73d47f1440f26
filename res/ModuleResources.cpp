// The module's resource table: strings and dialog templates by id.
#include "res/ModuleResources.h"

#include "res/StringTable.h"
#include "res/Templates.h"

namespace res {

const char* CModuleResources::FindString(int32_t id)
{
    return res::FindString(id);
}

const void* CModuleResources::FindDialogTemplate(int32_t id)
{
    return res::FindDialogTemplate(id);
}

} // namespace res
