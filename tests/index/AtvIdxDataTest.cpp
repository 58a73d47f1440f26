// Loading the custom index file into the store: whole records only, empty
// and missing files, field mapping and reloading; the file's path below the
// host directory.
#include "index/AtvIdxData.h"

#include "index/IndexFile.h"
#include "index/YieldItem.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

class AtvIdxDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = m_temp.Path();
        std::filesystem::create_directories(m_dir / "Quantor" / "External");
    }
    std::filesystem::path File() const { return m_dir / "Quantor" / "External" / "AtvIdx900001.dat"; }
    // The path the plug-in hands the store, for a host directory with its separator.
    std::string IndexFile() const { return IndexFilePath(m_dir.string() + "/"); }

    void WriteFile(const std::vector<SYieldItem>& items, std::size_t extraBytes = 0)
    {
        std::ofstream out(File(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(items.data()),
                  static_cast<std::streamsize>(items.size() * sizeof(SYieldItem)));
        for (std::size_t i = 0; i < extraBytes; ++i)
            out.put('\x7F');
    }
    static std::vector<SYieldItem> Days(int n)
    {
        std::vector<SYieldItem> items;
        for (int i = 0; i < n; ++i) {
            const float v = 1000.0f + static_cast<float>(i);
            items.push_back({20240102 + i, 7, 1.5e6, 2.5e6, v, v + 1, v - 1, v + 0.5f});
        }
        return items;
    }

    testsupport::CTempFolder m_temp{"atvidx"};
    std::filesystem::path m_dir;
};

TEST_F(AtvIdxDataTest, CountIsWholeRecordsOfTheFile)
{
    struct SCase {
        int records;
        std::size_t extra;
        int32_t count;
    };
    const SCase cases[] = {{10, 0, 10}, {10, 19, 10}, {10, 39, 10}, {0, 0, 0}, {0, 39, 0}, {1, 0, 1}};
    for (const auto& c : cases) {
        WriteFile(Days(c.records), c.extra);
        CAtvIdxData store;
        store.Load(IndexFile(), "900001", "name");
        EXPECT_EQ(store.GetCount(), c.count) << c.records << "+" << c.extra;
        EXPECT_EQ(store.GetDates() != nullptr, c.count > 0);
        for (int f = 0; f < CAtvIdxData::kFieldCount; ++f)
            EXPECT_EQ(store.GetField(f) != nullptr, c.count > 0);
    }
}

TEST_F(AtvIdxDataTest, MissingFileOrNoPathGivesEmptyStore)
{
    CAtvIdxData store;
    store.Load(IndexFile(), "900001", "name");
    EXPECT_EQ(store.GetCount(), 0);
    EXPECT_EQ(store.GetDates(), nullptr);
    EXPECT_EQ(store.GetCode(), "900001");

    WriteFile(Days(3));
    store.Load("", "900001", "name");
    EXPECT_EQ(store.GetCount(), 0);
}

TEST_F(AtvIdxDataTest, UnreadableFileGivesEmptyStore)
{
    // A folder in the file's place opens but cannot be read; its reported
    // length is meaningless and must not size the store.
    WriteFile(Days(3));
    CAtvIdxData store;
    store.Load(IndexFile(), "900001", "name");
    ASSERT_EQ(store.GetCount(), 3);
    std::filesystem::remove(File());
    std::filesystem::create_directory(File());
    store.Load(IndexFile(), "900001", "name");
    EXPECT_EQ(store.GetCount(), 0);
    EXPECT_EQ(store.GetDates(), nullptr);
    EXPECT_EQ(store.GetField(CAtvIdxData::kClose), nullptr);
}

TEST_F(AtvIdxDataTest, KeepsDateAndPricesAndZeroesVolumeAndAmount)
{
    WriteFile({{20240102, 0, 5.0, 6.0, 1012.5f, 1012.5f, 1012.5f, 1012.5f}, Days(2)[1]});
    CAtvIdxData store;
    store.Load(IndexFile(), "900001", "\xD7\xD4\xB6\xA8\xD2\xE5\xD6\xB8\xCA\xFD");
    ASSERT_EQ(store.GetCount(), 2);
    EXPECT_EQ(store.GetDates()[0], 20240102);
    for (int f = CAtvIdxData::kOpen; f <= CAtvIdxData::kClose; ++f)
        EXPECT_EQ(store.GetField(f)[0], 1012.5f) << f;
    EXPECT_EQ(store.GetField(CAtvIdxData::kVolume)[0], 0.0f);
    EXPECT_EQ(store.GetField(CAtvIdxData::kAmount)[1], 0.0f);
    EXPECT_EQ(store.GetDates()[1], 20240103);
    EXPECT_EQ(store.GetField(CAtvIdxData::kOpen)[1], 1001.0f);
    EXPECT_EQ(store.GetField(CAtvIdxData::kHigh)[1], 1002.0f);
    EXPECT_EQ(store.GetField(CAtvIdxData::kLow)[1], 1000.0f);
    EXPECT_EQ(store.GetField(CAtvIdxData::kClose)[1], 1001.5f);
    EXPECT_EQ(store.GetField(CAtvIdxData::kAmount + 1), nullptr);
    EXPECT_EQ(store.GetName(), "\xD7\xD4\xB6\xA8\xD2\xE5\xD6\xB8\xCA\xFD");
}

TEST_F(AtvIdxDataTest, LoadReplacesAndClearEmpties)
{
    WriteFile(Days(5));
    CAtvIdxData store;
    store.Load(IndexFile(), "900001", "n");
    store.Load(IndexFile(), "900001", "n");
    ASSERT_EQ(store.GetCount(), 5);
    EXPECT_EQ(store.GetDates()[4], 20240106);

    WriteFile(Days(2));
    store.Load(IndexFile(), "900001", "n");
    EXPECT_EQ(store.GetCount(), 2);

    store.Clear();
    EXPECT_EQ(store.GetCount(), 0);
    EXPECT_EQ(store.GetDates(), nullptr);
    EXPECT_EQ(store.GetField(CAtvIdxData::kClose), nullptr);
}

TEST_F(AtvIdxDataTest, HostDirectoryWithoutTrailingSeparatorStillFindsFile)
{
    WriteFile(Days(4));
    CAtvIdxData store;
    store.Load(IndexFilePath(m_dir.string()), "900001", "n");
    EXPECT_EQ(store.GetCount(), 4);
}

TEST(IndexFilePath, OneSeparatorBetweenHostDirectoryAndFile)
{
    struct SCase {
        const char* hostDir;
        const char* path;
    };
    const SCase cases[] = {
        {"C:\\host\\", "C:\\host\\Quantor\\External\\AtvIdx900001.dat"},
        {"C:\\host", "C:\\host\\Quantor\\External\\AtvIdx900001.dat"},
        {"/home/h/", "/home/h/Quantor\\External\\AtvIdx900001.dat"},
        {"", "Quantor\\External\\AtvIdx900001.dat"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(IndexFilePath(c.hostDir), c.path) << c.hostDir;
}

} // namespace
