// Report files: written whole in place of the old one, never over a device
// or FIFO, and the temporaries of writers killed earlier are removed.
#include "analytics/ReportFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace analytics {
namespace {

namespace fs = std::filesystem;

TEST(ReportFileTest, ReplacesRegularFilesOnlyAndClearsStaleTemporaries)
{
    const testsupport::CTempFolder temp("veltrum-report");
    const fs::path dir = temp.Path();
    // pid 2^22 + 1 lies above Linux's largest: a writer that is gone.
    const fs::path stale = dir / "r.json.part-4194305-0";
    std::ofstream(stale) << "half";
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    std::string error;
    ASSERT_TRUE(WriteReportFile((dir / "r.json").string(), "{}\n", error)) << error;
    std::ifstream in(dir / "r.json");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "{}\n");
    EXPECT_FALSE(fs::exists(stale));

    for (const char* target : {"fifo", "/dev/null"}) {
        const std::string path = target[0] == '/' ? std::string(target) : (dir / target).string();
        EXPECT_FALSE(WriteReportFile(path, "x", error)) << path;
        EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    }
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

} // namespace
} // namespace analytics
