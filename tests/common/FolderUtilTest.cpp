// Folder test, folder-tree creation and creation of a file's folder, on a
// recording fake filesystem and in a real temporary folder.
#include "common/FolderUtil.h"

#include "common/Text.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

// A filesystem of known folders that records what it is asked to create.
class CFakeFolders : public common::IFolderOps {
public:
    explicit CFakeFolders(std::set<std::string> existing, std::set<std::string> refused = {})
        : m_existing(std::move(existing)), m_refused(std::move(refused))
    {
    }
    bool Exists(const std::string& folder) const override
    {
        m_tested.push_back(folder);
        return m_existing.count(folder) != 0;
    }
    bool Create(const std::string& folder) const override
    {
        m_created.push_back(folder);
        if (m_refused.count(folder))
            return false;
        m_existing.insert(folder);
        return true;
    }
    mutable std::set<std::string> m_existing;
    std::set<std::string> m_refused;
    mutable std::vector<std::string> m_tested;
    mutable std::vector<std::string> m_created;
};

TEST(FolderUtil, CreatesFoldersOfAFilePath)
{
    struct SCase {
        const char* path;
        std::set<std::string> existing;
        bool result;
        std::vector<std::string> created;
    };
    const SCase cases[] = {
        {"D:\\rep\\sub\\a.csv", {"D:\\"}, true, {"D:\\rep\\", "D:\\rep\\sub\\"}},
        {"D:\\rep\\sub\\a.csv", {"D:\\", "D:\\rep\\"}, true, {"D:\\rep\\sub\\"}},
        {"D:\\rep\\sub\\a.csv", {"D:\\rep\\sub\\"}, true, {}},
        {"D:/rep/sub/a.csv", {"D:/"}, true, {"D:/rep/", "D:/rep/sub/"}},
        {"a.csv", {}, false, {}},
        {"\\a.csv", {}, false, {}},
        {"", {}, false, {}},
        // network text: the server part is never tested or created
        {"\\\\srv\\share\\x\\y.txt", {}, true, {"\\\\srv\\share\\", "\\\\srv\\share\\x\\"}},
    };
    for (const auto& c : cases) {
        CFakeFolders fs(c.existing);
        EXPECT_EQ(common::CreateFolderOfPath(c.path, &fs), c.result) << c.path;
        EXPECT_EQ(fs.m_created, c.created) << c.path;
        for (const auto& t : fs.m_tested)
            EXPECT_NE(t, "\\\\srv\\") << c.path;
    }
}

TEST(FolderUtil, NetworkPathTestsShareBeforeCreating)
{
    CFakeFolders fs({"\\\\srv\\share\\"});
    EXPECT_TRUE(common::CreateFolderTree("\\\\srv\\share\\x", &fs));
    const std::vector<std::string> tested = {"\\\\srv\\share\\x", "\\\\srv\\share\\",
                                             "\\\\srv\\share\\x\\"};
    EXPECT_EQ(fs.m_tested, tested);
    EXPECT_EQ(fs.m_created, std::vector<std::string>{"\\\\srv\\share\\x\\"});
}

TEST(FolderUtil, FailedCreationStopsTheWalk)
{
    // a missing drive
    CFakeFolders fs({}, {"Q:\\"});
    EXPECT_FALSE(common::CreateFolderTree("Q:\\a\\b\\", &fs));
    EXPECT_EQ(fs.m_created, std::vector<std::string>{"Q:\\"});
}

TEST(FolderUtil, FolderTestOfEmptyTextIsFalse)
{
    CFakeFolders fs({""});
    EXPECT_FALSE(common::FolderExists("", &fs));
    EXPECT_TRUE(fs.m_tested.empty());
    EXPECT_FALSE(common::FolderExists(""));
}

class FolderUtilDisk : public ::testing::Test {
protected:
    testsupport::CTempFolder m_temp{"folderutil"};
    std::filesystem::path m_root = m_temp.Path();
};

TEST_F(FolderUtilDisk, CreatesMissingFoldersAndKeepsExistingOnes)
{
    // Backslash text, with a Chinese folder name whose GBK form has a
    // 0x5C trail byte.
    const std::string gbkRoot = m_root.string();
    const std::string file = gbkRoot + "\\rep\\\x95\x5C\\a.csv";
    ASSERT_TRUE(common::CreateFolderOfPath(file));
    const auto made = m_root / "rep" / "\xE6\x98\x9E";
    EXPECT_TRUE(std::filesystem::is_directory(made));
    EXPECT_TRUE(common::FolderExists(gbkRoot + "\\rep\\\x95\x5C"));
    EXPECT_TRUE(common::FolderExists(gbkRoot + "/rep/"));

    std::ofstream(made / "keep.txt") << "x";
    EXPECT_TRUE(common::CreateFolderOfPath(file));
    EXPECT_TRUE(std::filesystem::exists(made / "keep.txt"));
}

TEST_F(FolderUtilDisk, FileInTheWayFails)
{
    std::ofstream(m_root / "plain") << "x";
    EXPECT_FALSE(common::FolderExists(m_root.string() + "/plain"));
    EXPECT_FALSE(common::CreateFolderTree(m_root.string() + "/plain/sub/"));
    EXPECT_FALSE(common::FolderExists(m_root.string() + "/missing"));
}

} // namespace
