// Formatting of figures for people.
#include "analytics/FigureText.h"

#include "common/Text.h"

#include <cmath>
#include <cstdio>

namespace analytics {

namespace {
constexpr const char* kDash = "—";
}

std::string DateText(int32_t yyyymmdd)
{
    if (yyyymmdd == 0)
        return {};
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", yyyymmdd / 10000, yyyymmdd / 100 % 100,
                  yyyymmdd % 100);
    return buffer;
}

std::string PercentText(double fraction, int decimals)
{
    if (!std::isfinite(fraction))
        return kDash;
    return common::FixedText(fraction * 100.0, decimals) + " %";
}

std::string NumberText(double value, int decimals)
{
    if (!std::isfinite(value))
        return kDash;
    return common::FixedText(value, decimals);
}

std::string ShortNumberText(double value, int decimals)
{
    std::string text = NumberText(value, decimals);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    return text;
}

} // namespace analytics
