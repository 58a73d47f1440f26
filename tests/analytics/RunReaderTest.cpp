// Reading an index file back: whole days in rising calendar dates, or an
// error that names the file and the first bad day.
#include "analytics/RunReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace analytics {
namespace {

TEST(RunReaderTest, ADamagedIndexFileIsToldNotRead)
{
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("veltrum-index-" + std::to_string(::getpid()) + ".dat");
    struct SCase {
        std::vector<int32_t> dates;
        const char* mentions; // null: read
    };
    const SCase cases[] = {
        {{20240102, 20240103}, nullptr},
        {{20240102, -1488220029}, "day 2 has the date -1488220029, which is no calendar date"},
        {{20240103, 20240102}, "day 2 has the date 20240102, not after the day before it"},
        {{20240230}, "no calendar date"},
    };
    for (const SCase& c : cases) {
        std::vector<SYieldItem> items(c.dates.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            items[i] = SYieldItem{};
            items[i].nDate = c.dates[i];
            items[i].fClose = 1000.0f;
        }
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(items.data()),
                   static_cast<std::streamsize>(items.size() * sizeof(SYieldItem)));
        std::vector<SIndexDay> days;
        std::string error;
        const bool read = ReadIndexFile(file.string(), days, error);
        EXPECT_EQ(read, c.mentions == nullptr) << error;
        if (c.mentions) {
            EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
            EXPECT_NE(error.find(file.string()), std::string::npos) << error;
        } else {
            EXPECT_EQ(days.size(), c.dates.size());
        }
    }
    std::filesystem::remove(file);
}

} // namespace
} // namespace analytics
