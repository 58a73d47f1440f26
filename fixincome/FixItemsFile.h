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

// Fills items from the file, with every result field cleared. A file that is
// missing, short, of the wrong magic, or that does not hold exactly the five
// products the page shows, yields the defaults. The products come back in
// term order. Returns whether the file was used.
bool LoadFixItemsFile(const std::filesystem::path& file,
                      std::vector<SFixYieldItem>& items, int32_t todayYmd);

// Writes the list; the previous file is replaced only once the new one is
// complete. Returns whether it was written.
bool SaveFixItemsFile(const std::filesystem::path& file,
                      const std::vector<SFixYieldItem>& items);

} // namespace fixincome
