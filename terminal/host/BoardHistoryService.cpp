// Board constituent history records.
#include "terminal/host/BoardHistoryService.h"

#include <cstring>

namespace terminal {

// Copies a board's constituent periods into a new array of plain records, which the caller must
// return through ReleaseRecords.
const host::SBoardHistoryRecord* CBoardHistoryService::GetRecords(int32_t boardNo, int32_t* count)
{
    if (count != nullptr)
        *count = 0;
    auto it = m_market.boardHistory.find(boardNo);
    if (it == m_market.boardHistory.end() || it->second.empty())
        return nullptr;
    const auto& periods = it->second;
    auto* records = new host::SBoardHistoryRecord[periods.size()];
    for (std::size_t i = 0; i < periods.size(); ++i) {
        host::SBoardHistoryRecord& r = records[i];
        // Zeroing also supplies the terminator for szCode: the copy below leaves the last byte
        // untouched, so a longer code is cut but still ends in zero.
        std::memset(&r, 0, sizeof r);
        r.nFirstDate = periods[i].firstDate;
        r.nLastDate = periods[i].lastDate;
        std::strncpy(r.szCode, periods[i].code.c_str(), sizeof r.szCode - 1);
    }
    if (count != nullptr)
        *count = static_cast<int32_t>(periods.size());
    return records;
}

void CBoardHistoryService::ReleaseRecords(const host::SBoardHistoryRecord* records)
{
    // Matches the new[] in GetRecords; null is accepted.
    delete[] records;
}

} // namespace terminal
