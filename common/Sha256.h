// The SHA-256 of some bytes as 64 lower-case hex digits: what the reports
// carry to name the index they belong to, and what names a sweep's grid.
#pragma once

#include <string>
#include <string_view>

namespace common {

std::string Sha256Hex(std::string_view bytes);

} // namespace common
