// Output targets: devices, FIFOs and the program's own files (by identity,
// by name before they exist, or by what they hold) are refused; new files,
// ordinary files and folders (whose writing fails by itself) pass.
#include "terminal/backtest/OutputTarget.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace terminal::backtest {
namespace {

namespace fs = std::filesystem;

TEST(OutputTargetTest, RefusesWhatAReportMayNotReplace)
{
    const fs::path dir = fs::temp_directory_path() / ("veltrum-target-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "sweep");
    auto write = [](const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    };
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const std::string own = write(dir / "settings.json", "{}");
    write(dir / "sweep" / "journal.jsonl", "{\"market\":\"x\"}\n");
    struct SCase {
        std::string target;
        const char* mentions; // null: may be written
    };
    const SCase cases[] = {
        {"/dev/null", "not a regular file"},
        {(dir / "fifo").string(), "not a regular file"},
        {std::string("a\0b.csv", 7), "NUL"},
        {own, "settings.json"},
        {(dir / "." / "settings.json").string(), "settings.json"},
        {(dir / "index.dat").string(), "index.dat"}, // not written yet, but the run's
        {write(dir / "x.db", std::string("SQLite format 3\0", 16)), "SQLite"},
        {write(dir / "cache", "VLTCOLS\nrest"), "column cache"},
        {write(dir / "j.txt", "{\"market\":\"abc\"}\n"), "journal"},
        {write(dir / "sweep" / "results.csv", "run_id\n"), "sweep"},
        {(dir / "new.json").string(), nullptr},
        {write(dir / "old.json", "{}"), nullptr},
        {dir.string(), nullptr},
    };
    const std::vector<fs::path> ownFiles = {own, dir / "index.dat"};
    for (const SCase& c : cases) {
        const std::string why = RefuseOutputTarget(c.target, ownFiles);
        if (c.mentions) {
            EXPECT_NE(why.find(c.mentions), std::string::npos) << c.target << ": " << why;
        } else {
            EXPECT_EQ(why, "") << c.target;
        }
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace terminal::backtest
