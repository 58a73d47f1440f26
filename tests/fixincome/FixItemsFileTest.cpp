// Products file round trips, the default ladder and the civil-date routines.
#include "fixincome/FixItemsFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;
using namespace fixincome;

namespace {

struct SDateCase {
    int32_t start;
    int32_t end;
    int32_t days;
};

class DaysBetweenTest : public ::testing::TestWithParam<SDateCase> {};

TEST_P(DaysBetweenTest, CountsCivilDays)
{
    const SDateCase& c = GetParam();
    EXPECT_EQ(DaysBetween(c.start, c.end), c.days);
}

INSTANTIATE_TEST_SUITE_P(
    Dates, DaysBetweenTest,
    ::testing::Values(SDateCase{20240101, 20240301, 60}, SDateCase{20240301, 20240101, -60},
                      SDateCase{0, 20240301, 0}, SDateCase{20240301, 0, 0},
                      SDateCase{20230101, 20230301, 59}, SDateCase{20231231, 20240101, 1},
                      SDateCase{20240315, 20240315, 0}, SDateCase{19991231, 20000301, 61},
                      SDateCase{20000101, 20010101, 366}, SDateCase{21000101, 21010101, 365}));

struct SAddCase {
    int32_t from;
    int32_t days;
    int32_t to;
};

class AddDaysTest : public ::testing::TestWithParam<SAddCase> {};

TEST_P(AddDaysTest, LandsOnCalendarDate)
{
    const SAddCase& c = GetParam();
    EXPECT_EQ(AddDays(c.from, c.days), c.to);
    EXPECT_EQ(DaysBetween(c.from, c.to), c.days);
}

INSTANTIATE_TEST_SUITE_P(
    Dates, AddDaysTest,
    ::testing::Values(SAddCase{20230131, 30, 20230302}, SAddCase{20240131, 30, 20240301},
                      SAddCase{20241231, 1, 20250101}, SAddCase{20240101, 365, 20241231},
                      SAddCase{20230101, 365, 20240101}, SAddCase{20240229, 100, 20240608}));

TEST(TodayYmdTest, MatchesLocalCalendar)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int32_t expected =
        (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
    const int32_t today = TodayYmd();
    // A midnight between the two readings moves the date by one day.
    EXPECT_TRUE(today == expected || DaysBetween(expected, today) == 1) << today;
}

TEST(DefaultFixItemsTest, LadderDatedFromToday)
{
    const auto items = DefaultFixItems(20230131);
    ASSERT_EQ(items.size(), 5u);
    const int32_t days[] = {1, 30, 100, 180, 365};
    const double funds[] = {30, 20, 20, 20, 10};
    const float yields[] = {0.01f, 0.025f, 0.03f, 0.035f, 0.05f};
    const int32_t ends[] = {0, 20230302, 20230511, 20230730, 20240131};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(items[i].nDays, days[i]);
        EXPECT_EQ(items[i].dFund, funds[i]);
        EXPECT_EQ(items[i].fYield, yields[i]);
        EXPECT_EQ(items[i].nEndDate, ends[i]);
        EXPECT_EQ(items[i].fRedeemRate, 0.005f);
        EXPECT_EQ(items[i].bRedeem, 0);
        EXPECT_EQ(items[i].dRedeemLoss, 0.0);
    }
}

class FixFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = m_temp.Path();
        m_file = m_dir / "FixCalc.dat";
    }

    void WriteRaw(int32_t magic, int32_t count, const std::vector<SFixYieldItem>& records,
                  std::size_t cutBytes = 0)
    {
        std::string bytes(16, '\0');
        std::memcpy(bytes.data(), &magic, 4);
        std::memcpy(bytes.data() + 4, &count, 4);
        bytes.append(reinterpret_cast<const char*>(records.data()),
                     records.size() * sizeof(SFixYieldItem));
        bytes.resize(bytes.size() - cutBytes);
        std::ofstream(m_file, std::ios::binary).write(bytes.data(),
                                                      static_cast<std::streamsize>(bytes.size()));
    }

    static std::vector<SFixYieldItem> Custom()
    {
        auto items = DefaultFixItems(20240101);
        for (std::size_t i = 0; i < items.size(); ++i) {
            items[i].dFund = 1.5 + static_cast<double>(i);
            items[i].fYield = 0.02f + 0.001f * static_cast<float>(i);
            items[i].fRedeemRate = 0.004f;
        }
        return items;
    }

    testsupport::CTempFolder m_temp{"fixfile"};
    fs::path m_dir;
    fs::path m_file;
};

TEST_F(FixFileTest, SaveThenLoadKeepsEnteredFieldsAndClearsResults)
{
    auto items = Custom();
    for (auto& item : items) {
        item.dRedeem = 1;
        item.dEndIncome = 2;
        item.dRedeemIncome = 3;
        item.dRedeemLoss = 4;
        item.bRedeem = 1;
    }
    ASSERT_TRUE(SaveFixItemsFile(m_file, items));
    EXPECT_EQ(fs::file_size(m_file), 16u + 5u * 72u);

    std::vector<SFixYieldItem> loaded;
    ASSERT_EQ(LoadFixItemsFile(m_file, loaded, 20250101), EFixFileRead::Whole);
    ASSERT_EQ(loaded.size(), 5u);
    const auto expected = Custom();
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(loaded[i].nDays, expected[i].nDays);
        EXPECT_EQ(loaded[i].dFund, expected[i].dFund);
        EXPECT_EQ(loaded[i].fYield, expected[i].fYield);
        EXPECT_EQ(loaded[i].nEndDate, expected[i].nEndDate);
        EXPECT_EQ(loaded[i].fRedeemRate, expected[i].fRedeemRate);
        EXPECT_EQ(loaded[i].dRedeem, 0.0);
        EXPECT_EQ(loaded[i].dEndIncome, 0.0);
        EXPECT_EQ(loaded[i].dRedeemIncome, 0.0);
        EXPECT_EQ(loaded[i].dRedeemLoss, 0.0);
        EXPECT_EQ(loaded[i].bRedeem, 0);
    }
}

// As the file holds them: each record whole on its own row.
TEST_F(FixFileTest, ProductsComeBackInFileOrder)
{
    struct SOrderCase {
        const char* name;
        int order[5]; // positions of Custom()'s products in the file
    };
    const SOrderCase cases[] = {
        {"already in order", {0, 1, 2, 3, 4}},
        {"reversed", {4, 3, 2, 1, 0}},
        {"next-day product in the middle", {1, 2, 0, 4, 3}},
    };
    const auto expected = Custom();
    for (const SOrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SFixYieldItem> records;
        for (int k : c.order)
            records.push_back(expected[static_cast<std::size_t>(k)]);
        WriteRaw(kFixItemsMagic, 5, records);

        std::vector<SFixYieldItem> loaded;
        ASSERT_EQ(LoadFixItemsFile(m_file, loaded, 20240101), EFixFileRead::Whole);
        ASSERT_EQ(loaded.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) {
            const auto& inFile = expected[static_cast<std::size_t>(c.order[i])];
            EXPECT_EQ(loaded[i].nDays, inFile.nDays);
            EXPECT_EQ(loaded[i].dFund, inFile.dFund) << "fields stay with their product";
            EXPECT_EQ(loaded[i].nEndDate, inFile.nEndDate);
        }
    }
}

TEST_F(FixFileTest, HeaderIsMagicCountAndZeros)
{
    ASSERT_TRUE(SaveFixItemsFile(m_file, Custom()));
    std::ifstream in(m_file, std::ios::binary);
    unsigned char header[16];
    in.read(reinterpret_cast<char*>(header), 16);
    const unsigned char expected[16] = {0xCD, 0x16, 0x34, 0x01, 5, 0, 0, 0,
                                        0,    0,    0,    0,    0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(header, expected, 16), 0);
}

// Every foreign file, and one whose header is damaged, falls back to the
// default ladder.
struct SBadFile {
    const char* name;
    int32_t magic;
    int32_t count;
    int records;
    std::size_t cut;
};

class FixFileFallbackTest : public FixFileTest,
                            public ::testing::WithParamInterface<SBadFile> {};

TEST_P(FixFileFallbackTest, GivesDefaults)
{
    const SBadFile& c = GetParam();
    auto records = Custom();
    records.resize(static_cast<std::size_t>(c.records), records.front());
    WriteRaw(c.magic, c.count, records, c.cut);

    std::vector<SFixYieldItem> loaded;
    EXPECT_EQ(LoadFixItemsFile(m_file, loaded, 20240131), EFixFileRead::Refused);
    const auto defaults = DefaultFixItems(20240131);
    ASSERT_EQ(loaded.size(), 5u);
    EXPECT_EQ(std::memcmp(loaded.data(), defaults.data(), 5 * sizeof(SFixYieldItem)), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FixFileFallbackTest,
    ::testing::Values(SBadFile{"count0", kFixItemsMagic, 0, 0, 0},
                      SBadFile{"wrongMagic", 20190925 + 1, 5, 5, 0},
                      SBadFile{"negativeCount", kFixItemsMagic, -1, 5, 0},
                      SBadFile{"countFour", kFixItemsMagic, 4, 4, 0},
                      SBadFile{"countSix", kFixItemsMagic, 6, 6, 0},
                      SBadFile{"hugeCount", kFixItemsMagic, 0x7FFFFFFF, 5, 0},
                      SBadFile{"shortHeader", kFixItemsMagic, 5, 0, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that ends before its count does keeps the products it holds; the
// bytes it lacks read as 0 (one byte short: the last product's reserved
// tail, one record short: a zero fifth product).
TEST_F(FixFileTest, ShortFileKeepsWhatItHolds)
{
    for (std::size_t cut : {std::size_t{1}, std::size_t{72}, std::size_t{72 + 40}}) {
        SCOPED_TRACE(cut);
        WriteRaw(kFixItemsMagic, 5, Custom(), cut);
        std::vector<SFixYieldItem> loaded;
        ASSERT_EQ(LoadFixItemsFile(m_file, loaded, 20240131), EFixFileRead::Short);
        ASSERT_EQ(loaded.size(), 5u);
        const auto expected = Custom();
        const std::size_t wholeRecords = 5 - (cut + 71) / 72;
        // Every whole product keeps its row; the zeroed one stays last
        // rather than moving them all down.
        for (std::size_t i = 0; i < wholeRecords; ++i) {
            EXPECT_EQ(loaded[i].nDays, expected[i].nDays);
            EXPECT_EQ(loaded[i].dFund, expected[i].dFund);
        }
        if (cut == 72 + 40) {
            // Of the fourth product only its first 32 bytes are there.
            EXPECT_EQ(loaded[3].nDays, expected[3].nDays);
            EXPECT_EQ(loaded[3].fRedeemRate, expected[3].fRedeemRate);
        }
        if (cut >= 72) {
            EXPECT_EQ(loaded[4].nDays, 0);
        }
    }
}

// Replacing a file that could not be read in full keeps the old one beside.
TEST_F(FixFileTest, SaveOverAFileNotReadInFullKeepsItAsBackup)
{
    WriteRaw(kFixItemsMagic, 5, Custom(), 1);
    const std::string before = [&] {
        std::ifstream in(m_file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    ASSERT_TRUE(SaveFixItemsFile(m_file, DefaultFixItems(20240101), true));
    std::ifstream in(m_dir / "FixCalc.dat.bak", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
    std::vector<SFixYieldItem> loaded;
    EXPECT_EQ(LoadFixItemsFile(m_file, loaded, 20240101), EFixFileRead::Whole);

    // An ordinary save makes no backup.
    fs::remove(m_dir / "FixCalc.dat.bak");
    ASSERT_TRUE(SaveFixItemsFile(m_file, Custom()));
    EXPECT_FALSE(fs::exists(m_dir / "FixCalc.dat.bak"));
}

TEST_F(FixFileTest, MissingFileGivesDefaults)
{
    std::vector<SFixYieldItem> loaded(2);
    EXPECT_EQ(LoadFixItemsFile(m_dir / "none.dat", loaded, 20240131), EFixFileRead::Missing);
    ASSERT_EQ(loaded.size(), 5u);
    EXPECT_EQ(loaded[1].nEndDate, 20240301);
}

TEST_F(FixFileTest, FailedSaveKeepsPreviousFile)
{
    ASSERT_TRUE(SaveFixItemsFile(m_file, Custom()));
    // A directory squatting on the temporary name makes the write fail.
    fs::create_directory(m_dir / "FixCalc.dat.tmp");
    auto other = DefaultFixItems(20240101);
    EXPECT_FALSE(SaveFixItemsFile(m_file, other));

    std::vector<SFixYieldItem> loaded;
    ASSERT_EQ(LoadFixItemsFile(m_file, loaded, 20240101), EFixFileRead::Whole);
    EXPECT_EQ(loaded[0].dFund, Custom()[0].dFund);
}

TEST_F(FixFileTest, SaveIntoMissingFolderReportsFailure)
{
    EXPECT_FALSE(SaveFixItemsFile(m_dir / "no" / "FixCalc.dat", Custom()));
    EXPECT_FALSE(fs::exists(m_dir / "no"));
}

} // namespace
