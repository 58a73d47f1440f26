// Format: printf-style text into a std::string, of any length.
#pragma once

#include <cstdio>
#include <string>

namespace common {

template <class... A>
std::string Format(const char* format, A... args)
{
    char text[256];
    const int n = std::snprintf(text, sizeof text, format, args...);
    if (n < 0)
        return {};
    if (static_cast<std::size_t>(n) < sizeof text)
        return std::string(text, static_cast<std::size_t>(n));
    std::string longer(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(longer.data(), longer.size(), format, args...);
    longer.resize(static_cast<std::size_t>(n));
    return longer;
}

} // namespace common
