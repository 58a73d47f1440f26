// The module's string resources, GBK, by id.
#pragma once

#include <cstdint>

namespace res {

// "新Veltrum系统": the text of the module's command item.
inline constexpr int32_t kIdsCommandItem = 1;

// The string with the id (GBK), or null.
const char* FindString(int32_t id);

} // namespace res
