// The folder lock: one holder at a time, a missing folder made, a path that
// cannot be a folder told with its reason, and the lock free again once
// its holder goes.
#include "common/FolderLock.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace common {
namespace {

namespace fs = std::filesystem;

TEST(FolderLockTest, OneHolderAtATime)
{
    const testsupport::CTempFolder temp("veltrum-lock");
    const fs::path dir = temp.Path();
    std::string error;
    {
        CFolderLock first, second;
        ASSERT_EQ(first.TryLock(dir / "out", error), CFolderLock::EResult::Locked) << error;
        EXPECT_TRUE(fs::is_directory(dir / "out"));
        EXPECT_EQ(second.TryLock(dir / "out", error), CFolderLock::EResult::Busy);
        EXPECT_NE(error.find("in use"), std::string::npos) << error;
        // Nothing is made in the folder for the lock.
        EXPECT_TRUE(fs::is_empty(dir / "out"));
    }
    CFolderLock again;
    EXPECT_EQ(again.TryLock(dir / "out", error), CFolderLock::EResult::Locked) << error;
    again.Unlock();
    CFolderLock other;
    EXPECT_EQ(other.TryLock(dir / "out", error), CFolderLock::EResult::Locked) << error;

    std::ofstream(dir / "file") << "x";
    CFolderLock onAFile;
    EXPECT_EQ(onAFile.TryLock(dir / "file" / "sub", error), CFolderLock::EResult::Failed);
    EXPECT_NE(error.find("cannot create the folder"), std::string::npos) << error;
    EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
}

} // namespace
} // namespace common
