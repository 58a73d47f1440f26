// Text and path helpers: GBK <-> UTF-8, and the module's path text (GBK,
// '\' or '/' separators) as a filesystem path.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace common {

// Invalid input bytes are replaced by '?'.
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);

// A GBK path text whose components are separated by '\' or '/', as a
// filesystem path (UTF-8 on this platform).
std::filesystem::path GbkPathToFs(std::string_view gbkPath);

// Position of the last '\' or '/' in text, or npos.
std::size_t FindLastSeparator(std::string_view text);

} // namespace common
