// CSampleReports: the quarterly reports of one sample stock: all 22
// indicators, drawn from slowly evolving fundamentals, each published some
// weeks after its period ends (annual reports up to four months after).
#pragma once

#include "terminal/model/Market.h"

#include <cstdint>
#include <vector>

namespace terminal {

struct SSampleReportInput {
    uint64_t seed = 0, stream = 0, item = 0; // the random stream
    int32_t listDate = 0;                    // reports start the year before
    int32_t endDate = 0;                     // nothing published after this day
    double totalShares = 0, floatShares = 0;
};

class CSampleReports {
public:
    // Ascending publication date.
    static std::vector<SReport> Make(const SSampleReportInput& input);
};

} // namespace terminal
