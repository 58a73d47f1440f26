// Text and path helpers: GBK <-> UTF-8, the module's path text (GBK, '\' or
// '/' separators) as a filesystem path, and numbers with a decimal point.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace common {

// Invalid input bytes are replaced by '?'.
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);
// True when every character of the UTF-8 text has a GBK form.
bool FitsGbk(std::string_view utf8);

// A GBK path text whose components are separated by '\' or '/', as a
// filesystem path (UTF-8 on this platform).
std::filesystem::path GbkPathToFs(std::string_view gbkPath);

// Position of the last '\' or '/' in the GBK text, or npos. The trail byte
// of a double-byte character (which may be 0x5C) is never taken for one.
std::size_t FindLastSeparator(std::string_view text);

// Position of the first '\' or '/' at or after from (a character boundary)
// in the GBK text, or npos; double-byte characters are skipped whole.
std::size_t FindFirstSeparator(std::string_view text, std::size_t from = 0);

// True for '\' and '/'.
inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The value with the decimals, as printf's "%.*f" gives it in the "C" locale,
// whatever the process locale (a GUI toolkit adopts the user's, which may
// have a decimal comma).
std::string FixedText(double value, int decimals);

} // namespace common
