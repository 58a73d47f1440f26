// The sweep journal: rows survive a reopen exactly (NaN figures included); a
// torn last line, or a line that does not parse, is dropped and cut off so
// its run runs again; a second sweep on the same folder is refused.
#include "terminal/sweep/SweepJournal.h"

#include "terminal/model/MarketBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace terminal::sweep {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMarket = "0123456789abcdef";

class SweepJournalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string templ = ::testing::TempDir() + "journalXXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        m_dir = templ;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path File() const { return m_dir / CSweepJournal::kFileName; }
    std::string Text() const
    {
        std::ifstream in(File(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static SJournalRow Row(const std::string& id, double sharpe)
    {
        SJournalRow row;
        row.runId = id;
        row.ok = true;
        row.days = 250;
        row.figures.sharpe = sharpe;
        row.figures.totalReturn = 0.1 + sharpe / 3.0; // not a short decimal
        return row;
    }

    fs::path m_dir;
};

TEST_F(SweepJournalTest, RowsSurviveAReopenExactly)
{
    {
        CSweepJournal journal;
        std::string error;
        ASSERT_TRUE(journal.Open(m_dir, kMarket, error)) << error;
        ASSERT_TRUE(journal.Append(Row("aaa", 1.25)));
        SJournalRow failed;
        failed.runId = "bbb";
        failed.message = "找不到板块";
        ASSERT_TRUE(journal.Append(failed));
    }
    CSweepJournal journal;
    std::string error;
    ASSERT_TRUE(journal.Open(m_dir, kMarket, error)) << error;
    EXPECT_EQ(journal.DroppedLines(), 0);
    ASSERT_EQ(journal.Rows().size(), 2u);
    const SJournalRow& a = journal.Rows().at("aaa");
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.days, 250);
    EXPECT_EQ(a.figures.sharpe, 1.25);
    EXPECT_EQ(a.figures.totalReturn, 0.1 + 1.25 / 3.0);
    EXPECT_TRUE(std::isnan(a.figures.calmar));
    const SJournalRow& b = journal.Rows().at("bbb");
    EXPECT_FALSE(b.ok);
    EXPECT_EQ(b.message, "找不到板块");
}

TEST_F(SweepJournalTest, TornOrUnreadableLinesAreDroppedAndCutOff)
{
    const std::string head = std::string("{\"market\":\"") + kMarket + "\"}\n";
    const std::string good = head + JournalLine(Row("aaa", 1.0)) + "\n";
    const std::string other = JournalLine(Row("ccc", 3.0)) + "\n";
    const std::string torn = JournalLine(Row("bbb", 2.0));
    struct SCase {
        std::string text;
        std::vector<std::string> kept;
        int dropped;
    };
    const SCase cases[] = {
        {good + torn.substr(0, torn.size() / 2), {"aaa"}, 1},  // half a row
        {good + torn, {"aaa"}, 1},                              // whole but no line end
        {good + "{\"id\":\"zzz\"}\n" + other, {"aaa", "ccc"}, 1}, // a row without figures
        {good + "garbage\n" + other, {"aaa", "ccc"}, 1},
        {good + "\n" + other, {"aaa", "ccc"}, 0},
        {head + torn.substr(0, 10), {}, 1},
        // Without its market line nothing is trusted.
        {JournalLine(Row("aaa", 1.0)) + "\n", {}, 1},
        {head.substr(0, 8), {}, 1},
    };
    for (const SCase& c : cases) {
        std::ofstream(File(), std::ios::binary | std::ios::trunc) << c.text;
        {
            CSweepJournal journal;
            std::string error;
            ASSERT_TRUE(journal.Open(m_dir, kMarket, error)) << error;
            EXPECT_EQ(journal.DroppedLines(), c.dropped) << c.text;
            std::vector<std::string> ids;
            for (const auto& [id, row] : journal.Rows())
                ids.push_back(id);
            EXPECT_EQ(ids, c.kept) << c.text;
            EXPECT_FALSE(journal.Has("bbb"));
            // The next row starts a line of its own.
            ASSERT_TRUE(journal.Append(Row("bbb", 2.0)));
        }
        CSweepJournal again;
        std::string error;
        ASSERT_TRUE(again.Open(m_dir, kMarket, error));
        EXPECT_TRUE(again.Has("bbb")) << Text();
        EXPECT_EQ(again.Rows().size(), c.kept.size() + 1) << Text();
        EXPECT_EQ(Text().back(), '\n');
    }
}

TEST_F(SweepJournalTest, AJournalOfAnotherMarketIsRefused)
{
    {
        CSweepJournal journal;
        std::string error;
        ASSERT_TRUE(journal.Open(m_dir, kMarket, error)) << error;
        ASSERT_TRUE(journal.Append(Row("aaa", 1.0)));
    }
    const std::string before = Text();
    CSweepJournal other;
    std::string error;
    EXPECT_FALSE(other.Open(m_dir, "fedcba9876543210", error));
    EXPECT_NE(error.find("another market"), std::string::npos) << error;
    EXPECT_EQ(Text(), before);
    CSweepJournal same;
    ASSERT_TRUE(same.Open(m_dir, kMarket, error)) << error;
    EXPECT_TRUE(same.Has("aaa"));
}

// A day more, a close changed, a goods more: another market.
TEST(MarketIdentityTest, FollowsTheMarketsData)
{
    auto market = [](std::vector<int32_t> days, float lastClose, bool more) {
        std::vector<float> closes(days.size(), 10.0f);
        closes.back() = lastClose;
        CMarketBuilder b;
        b.Calendar(days).Stock("SHHQ600000", "甲", closes);
        if (more)
            b.Stock("SHHQ600001", "乙", closes);
        return MarketIdentity(*b.Build());
    };
    const std::string base = market({20240102, 20240103}, 11.0f, false);
    EXPECT_EQ(base, market({20240102, 20240103}, 11.0f, false));
    EXPECT_EQ(base.size(), 16u);
    EXPECT_NE(base, market({20240102, 20240103, 20240104}, 11.0f, false));
    EXPECT_NE(base, market({20240102, 20240103}, 11.5f, false));
    EXPECT_NE(base, market({20240102, 20240103}, 11.0f, true));
}

// Lines damaged inside the journal are dropped once: the next opening finds
// a journal without them and says nothing.
TEST_F(SweepJournalTest, DamageInsideTheJournalIsToldOnce)
{
    const std::string head = std::string("{\"market\":\"") + kMarket + "\"}\n";
    std::ofstream(File(), std::ios::binary | std::ios::trunc)
        << head << JournalLine(Row("aaa", 1.0)) << "\ngarbage\n{\"id\":1}\n"
        << JournalLine(Row("ccc", 3.0)) << "\n";
    for (int dropped : {2, 0}) {
        CSweepJournal journal;
        std::string error;
        ASSERT_TRUE(journal.Open(m_dir, kMarket, error)) << error;
        EXPECT_EQ(journal.DroppedLines(), dropped);
        EXPECT_TRUE(journal.Has("aaa") && journal.Has("ccc"));
    }
    EXPECT_EQ(Text(), head + JournalLine(Row("aaa", 1.0)) + "\n" + JournalLine(Row("ccc", 3.0)) + "\n");
}

TEST_F(SweepJournalTest, ASecondSweepOnTheFolderIsRefused)
{
    CSweepJournal first, second;
    std::string error;
    ASSERT_TRUE(first.Open(m_dir, kMarket, error)) << error;
    EXPECT_FALSE(second.Open(m_dir, kMarket, error));
    EXPECT_NE(error.find("in use"), std::string::npos) << error;
}

TEST_F(SweepJournalTest, AnUnwritableFolderIsAnError)
{
    CSweepJournal journal;
    std::string error;
    EXPECT_FALSE(journal.Open("/proc/no-such-sweep", kMarket, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(journal.Append(Row("aaa", 1.0)));
}

} // namespace
} // namespace terminal::sweep
