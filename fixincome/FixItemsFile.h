// The fixed-income products file (header + SFixYieldItem records), the
// default ladder, and the civil-date routines the liquidity page uses.
#pragma once

#include "fixincome/FixYieldItem.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace fixincome {

// The local date as yyyymmdd.
int32_t TodayYmd();

// Whole calendar days from start to end (negative when end is earlier);
// 0 when either date is 0.
int32_t DaysBetween(int32_t startYmd, int32_t endYmd);

// The civil date days after ymd.
int32_t AddDays(int32_t ymd, int32_t days);

// The five default products, dated from today.
std::vector<SFixYieldItem> DefaultFixItems(int32_t todayYmd);

// What loading found in the file.
enum class EFixFileRead {
    Missing, // no file, or it cannot be opened: the defaults
    Whole,   // every record the header counts
    Short,   // the file ends early: the missing record bytes are 0
    Refused, // a short header, a wrong magic or a count other than five: the defaults
};

// Fills items from the file, with every result field cleared. A file that is
// missing, has no whole header or the wrong magic, or whose count is not the
// five products the page shows, yields the defaults; a file that ends before
// its count does keeps what it holds, the missing bytes read as 0. The
// products come back in the file's order.
EFixFileRead LoadFixItemsFile(const std::filesystem::path& file,
                              std::vector<SFixYieldItem>& items, int32_t todayYmd);

// Writes the list; the previous file is replaced only once the new one is
// complete. keepPrevious (the file there could not be read in full) copies
// the previous file to "<file>.bak" first, so that what the user had is not
// lost. Returns whether it was written.
bool SaveFixItemsFile(const std::filesystem::path& file,
                      const std::vector<SFixYieldItem>& items, bool keepPrevious = false);

} // namespace fixincome
