// Temporary file names: unique within and across processes, and those whose
// process is gone found again by name.
#include "common/TempFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TEST(TempFile, NamesAreUniqueAcrossThreadsAndCarryThePid)
{
    std::vector<std::vector<fs::path>> names(4);
    std::vector<std::thread> threads;
    for (auto& list : names)
        threads.emplace_back([&list] {
            for (int i = 0; i < 100; ++i)
                list.push_back(common::UniqueTempPath("/x/AtvIdx900001.dat", "part"));
        });
    for (auto& t : threads)
        t.join();
    std::set<fs::path> all;
    for (const auto& list : names)
        all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), 400u);
    const std::string prefix = "/x/AtvIdx900001.dat.part-" + std::to_string(::getpid()) + "-";
    EXPECT_EQ(all.begin()->string().rfind(prefix, 0), 0u) << *all.begin();
}

TEST(TempFile, OnlyTheFilesOfGoneProcessesAreRemoved)
{
    const testsupport::CTempFolder temp("temp-file-test");
    const fs::path dir = temp.Path();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child);
    const std::string alive = std::to_string(::getpid());

    const struct {
        std::string name;
        bool removed;
    } files[] = {
        {"Pool.csv.part-" + dead + "-0", true},
        {"Pool.csv.part-" + dead, true},
        {"Pool.csv.part-" + alive + "-1", false},   // its writer runs
        {"Other.csv.part-" + dead + "-0", false},   // not the base name asked for
        {"Pool.csv.part-" + dead + "-x", false},    // not one of ours
        {"Pool.csv.saving-" + dead, false},         // another tag
        {"Pool.csv", false},
    };
    for (const auto& f : files)
        std::ofstream(dir / f.name) << "x";
    EXPECT_EQ(common::RemoveStaleTemps(dir, "part", "Pool.csv"), 2);
    for (const auto& f : files)
        EXPECT_EQ(fs::exists(dir / f.name), !f.removed) << f.name;
    // Without a base name every stale file of the tag goes.
    EXPECT_EQ(common::RemoveStaleTemps(dir, "part"), 1);
    EXPECT_FALSE(fs::exists(dir / ("Other.csv.part-" + dead + "-0")));
}

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int PartFiles(const fs::path& dir)
{
    int n = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        n += entry.path().filename().string().find(".part-") != std::string::npos ? 1 : 0;
    return n;
}

// The target changes only at Commit; an uncommitted file leaves nothing, and
// the replaced file's second name goes with the object.
TEST(TempFile, ReplacingFileChangesItsTargetOnlyAtCommit)
{
    const testsupport::CTempFolder temp("replacing-test");
    const fs::path dir = temp.Path();
    const fs::path target = dir / "Pool.csv";
    std::ofstream(target) << "old";
    {
        common::CReplacingFile file(target);
        ASSERT_TRUE(file.Open());
        std::fputs("dropped", file.Stream());
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(Read(target), "old");
    }
    EXPECT_EQ(PartFiles(dir), 0);
    {
        common::CReplacingFile file(target);
        ASSERT_TRUE(file.Open());
        std::fputs("new", file.Stream());
        ASSERT_TRUE(file.Close());
        ASSERT_TRUE(file.Commit());
        EXPECT_EQ(Read(target), "new");
        EXPECT_EQ(PartFiles(dir), 1); // the old file, until the object goes
    }
    EXPECT_EQ(PartFiles(dir), 0);
    common::CReplacingFile nowhere(dir / "none" / "x.csv");
    EXPECT_FALSE(nowhere.Open());
    EXPECT_NE(nowhere.Error().find("No such file or directory"), std::string::npos);
}

} // namespace

