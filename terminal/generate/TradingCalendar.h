// The sample market's trading calendar: weekdays without the exchange's
// holidays (New Year, Spring Festival week, Qingming, Labour Day, National
// Day week).
#pragma once

#include <cstdint>
#include <vector>

namespace terminal {

class CTradingCalendar {
public:
    // Trading days from first to last (both yyyymmdd, inclusive), ascending.
    static std::vector<int32_t> Build(int32_t first, int32_t last);
    static bool IsHoliday(int32_t yyyymmdd);
};

} // namespace terminal
