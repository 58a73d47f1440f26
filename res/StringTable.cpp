// The module's string resources.
#include "res/StringTable.h"

namespace res {

const char* FindString(int32_t id)
{
    switch (id) {
    case kIdsCommandItem: return "\xD0\xC2Veltrum\xCF\xB5\xCD\xB3"; // 新Veltrum系统
    default: return nullptr;
    }
}

} // namespace res
