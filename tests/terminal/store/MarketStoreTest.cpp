// The market store file: a saved market loads back unchanged, and a missing,
// newer, damaged or unwritable store gives an error naming the file while
// the market in memory and the file on disk stay as they were.
#include "terminal/generate/SampleGenerator.h"
#include "terminal/model/MarketBuilder.h"
#include "terminal/store/MarketStore.h"
#include "terminal/store/SqliteDb.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace terminal;

namespace {

class MarketStoreTest : public ::testing::Test {
public:
    void SetUp() override
    {
        m_dir = m_temp.Path();
        m_path = CMarketStore::PathFor(m_dir, "test");
    }

    static std::unique_ptr<CMarket> Small()
    {
        SGenerateOptions o;
        o.stocks = 20;
        o.from = 20150105;
        o.to = 20160630;
        std::string error;
        return CSampleGenerator::Generate(o, error);
    }

    void Sql(const char* sql)
    {
        CSqliteDb db;
        ASSERT_TRUE(db.Open(m_path.string(), SQLITE_OPEN_READWRITE));
        ASSERT_TRUE(db.Exec(sql)) << db.Error();
    }

    testsupport::CTempFolder m_temp{"veltrum-store"};
    fs::path m_dir;
    fs::path m_path;
};

TEST_F(MarketStoreTest, RoundTripKeepsEverything)
{
    auto market = Small();
    ASSERT_TRUE(market);
    std::string error;
    ASSERT_TRUE(CMarketStore::Save(*market, m_path, error)) << error;
    CMarket loaded;
    ASSERT_TRUE(CMarketStore::Load(m_path, loaded, error)) << error;
    ASSERT_EQ(loaded.goods.size(), market->goods.size());
    for (std::size_t i = 0; i < loaded.goods.size(); ++i) {
        const SGoods& a = *market->goods[i];
        const SGoods& b = *loaded.goods[i];
        EXPECT_EQ(a.fullCode(), b.fullCode());
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.delistDate, b.delistDate);
        ASSERT_EQ(a.nameHistory.size(), b.nameHistory.size());
        for (std::size_t k = 0; k < a.nameHistory.size(); ++k) {
            EXPECT_EQ(a.nameHistory[k].date, b.nameHistory[k].date);
            EXPECT_EQ(a.nameHistory[k].name, b.nameHistory[k].name);
        }
        EXPECT_EQ(a.bars.dates, b.bars.dates);
        EXPECT_EQ(a.bars.open, b.bars.open);
        EXPECT_EQ(a.bars.high, b.bars.high);
        EXPECT_EQ(a.bars.low, b.bars.low);
        EXPECT_EQ(a.bars.close, b.bars.close);
        EXPECT_EQ(a.bars.volume, b.bars.volume);
        EXPECT_EQ(a.bars.amount, b.bars.amount);
        ASSERT_EQ(a.reports.size(), b.reports.size());
        for (std::size_t k = 0; k < a.reports.size(); ++k) {
            EXPECT_EQ(a.reports[k].publishDate, b.reports[k].publishDate);
            EXPECT_EQ(a.reports[k].periodDate, b.reports[k].periodDate);
            EXPECT_EQ(a.reports[k].values, b.reports[k].values);
        }
        EXPECT_EQ(loaded.Find(a.fullCode()), &b);
    }
    ASSERT_EQ(loaded.boards.size(), market->boards.size());
    for (std::size_t i = 0; i < loaded.boards.size(); ++i) {
        EXPECT_EQ(loaded.boards[i].name, market->boards[i].name);
        EXPECT_EQ(loaded.boards[i].groupPath, market->boards[i].groupPath);
        EXPECT_EQ(loaded.boards[i].goodsCodes, market->boards[i].goodsCodes);
    }
    ASSERT_EQ(loaded.boardHistory.size(), market->boardHistory.size());
    for (const auto& [number, periods] : market->boardHistory) {
        const auto& other = loaded.boardHistory.at(number);
        ASSERT_EQ(other.size(), periods.size());
        for (std::size_t k = 0; k < periods.size(); ++k) {
            EXPECT_EQ(other[k].firstDate, periods[k].firstDate);
            EXPECT_EQ(other[k].lastDate, periods[k].lastDate);
            EXPECT_EQ(other[k].code, periods[k].code);
        }
    }
}

TEST_F(MarketStoreTest, CorporateActionsRoundTripAndOnlyWhenThereAreAny)
{
    auto market = Small();
    ASSERT_TRUE(market);
    std::string error;
    // Without actions the store has no table for them.
    ASSERT_TRUE(CMarketStore::Save(*market, m_path, error)) << error;
    {
        CSqliteDb db;
        ASSERT_TRUE(db.Open(m_path.string(), SQLITE_OPEN_READONLY));
        CSqliteStmt stmt(db.Get(), "SELECT count(*) FROM sqlite_master WHERE name = 'actions'");
        ASSERT_EQ(stmt.Step(), SQLITE_ROW);
        EXPECT_EQ(stmt.Int(0), 0);
    }
    SGoods& stock = *market->goods.back();
    stock.actions = {{20150615, 20150616, 0.25, 0.3, 0.5, 0, 0}, {20160104, 0, 0, 0, 0, 0.3, 4.56}};
    ASSERT_TRUE(CMarketStore::Save(*market, m_path, error)) << error;
    CMarket loaded;
    ASSERT_TRUE(CMarketStore::Load(m_path, loaded, error)) << error;
    const auto& back = loaded.goods.back()->actions;
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].exDate, 20150615);
    EXPECT_EQ(back[0].payDate, 20150616);
    EXPECT_EQ(back[0].cashPerShare, 0.25);
    EXPECT_EQ(back[0].bonusPerShare, 0.3);
    EXPECT_EQ(back[0].transferPerShare, 0.5);
    EXPECT_EQ(back[1].rightsPerShare, 0.3);
    EXPECT_EQ(back[1].rightsPrice, 4.56);
    for (std::size_t i = 0; i + 1 < loaded.goods.size(); ++i)
        EXPECT_TRUE(loaded.goods[i]->actions.empty());
    CMarket opened;
    ASSERT_TRUE(CMarketStore::Open(m_path, opened, error)) << error;
    EXPECT_EQ(opened.goods.back()->actions.size(), 2u);

    // A store whose actions contradict each other is damaged.
    Sql("UPDATE actions SET rights_price = 0 WHERE ex_date = 20160104");
    CMarket bad;
    EXPECT_FALSE(CMarketStore::Load(m_path, bad, error));
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    EXPECT_NE(error.find("配股比例和配股价"), std::string::npos) << error;
}

TEST_F(MarketStoreTest, BadStoresAreClearErrors)
{
    struct SCase {
        const char* what;
        std::function<void(MarketStoreTest&)> spoil;
        const char* expected;
    };
    const SCase cases[] = {
        {"missing", [](MarketStoreTest& t) { fs::remove(t.m_path); }, "no such file"},
        {"not sqlite",
         [](MarketStoreTest& t) {
             fs::remove(t.m_path);
             std::ofstream(t.m_path) << std::string(4096, 'x');
         },
         "not a market store"},
        {"newer", [](MarketStoreTest& t) {
             t.Sql("UPDATE meta SET value = '99' WHERE key = 'schema_version'");
         }, "newer"},
        {"short blob", [](MarketStoreTest& t) {
             t.Sql("UPDATE bars SET close = substr(close, 1, 8) WHERE goods_id = 3");
         }, "damaged"},
        {"dangling goods", [](MarketStoreTest& t) {
             t.Sql("INSERT INTO name_history VALUES(9999, 0, 20150105, 'x')");
         }, "damaged"},
        {"dates out of order", [](MarketStoreTest& t) {
             t.Sql("UPDATE bars SET dates = zeroblob(length(dates)) WHERE goods_id = 1");
         }, "damaged"},
    };
    auto market = Small();
    ASSERT_TRUE(market);
    for (const SCase& c : cases) {
        std::string error;
        ASSERT_TRUE(CMarketStore::Save(*market, m_path, error)) << error;
        c.spoil(*this);
        CMarket out;
        out.AddGoods(std::make_unique<SGoods>());
        EXPECT_FALSE(CMarketStore::Load(m_path, out, error)) << c.what;
        EXPECT_NE(error.find(m_path.string()), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(out.goods.size(), 1u) << c.what << ": the market was changed";
    }
}

TEST_F(MarketStoreTest, FailedSaveKeepsThePreviousStore)
{
    auto market = Small();
    std::string error;
    ASSERT_TRUE(CMarketStore::Save(*market, m_path, error)) << error;
    // Columns of different lengths cannot be stored.
    CMarket broken;
    auto g = std::make_unique<SGoods>();
    g->market = "SHHQ";
    g->shortCode = "600000";
    g->bars.dates = {20150105, 20150106};
    g->bars.close = {1.0f};
    broken.AddGoods(std::move(g));
    EXPECT_FALSE(CMarketStore::Save(broken, m_path, error));
    EXPECT_NE(error.find(m_path.string()), std::string::npos) << error;
    CMarket loaded;
    ASSERT_TRUE(CMarketStore::Load(m_path, loaded, error)) << error;
    EXPECT_EQ(loaded.goods.size(), market->goods.size());
    for (const auto& entry : fs::directory_iterator(m_path.parent_path()))
        EXPECT_EQ(entry.path(), m_path) << "left behind: " << entry.path();
}

// Paths a store cannot be read from or saved to whole: a NUL would cut the
// name short, and a save's rename would replace a device.
TEST_F(MarketStoreTest, PathsWithANulOrOverADeviceAreRefused)
{
    auto market = Small();
    std::string error;
    const fs::path nul(m_path.string() + std::string("\0b", 2));
    CMarket out;
    EXPECT_FALSE(CMarketStore::Load(nul, out, error));
    EXPECT_NE(error.find("NUL"), std::string::npos) << error;
    EXPECT_FALSE(CMarketStore::Save(*market, nul, error));
    EXPECT_NE(error.find("NUL"), std::string::npos) << error;
    EXPECT_FALSE(CMarketStore::Save(*market, "/dev/null", error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // SQLite's own limit, named rather than "unable to open database file".
    const fs::path longPath = m_path.parent_path() / (std::string(200, 'a') + "/" +
                                                      std::string(200, 'b') + "/" +
                                                      std::string(200, 'c') + ".db");
    EXPECT_FALSE(CMarketStore::Load(longPath, out, error));
    EXPECT_NE(error.find("bytes long"), std::string::npos) << error;
    EXPECT_FALSE(CMarketStore::Save(*market, longPath, error));
    EXPECT_NE(error.find("bytes long"), std::string::npos) << error;
}

// A save killed on its way leaves its temporary file; the next save in the
// folder removes it once its process is gone, and leaves a running one's.
TEST_F(MarketStoreTest, SaveRemovesTheTemporaryFilesOfKilledSaves)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string dead = std::to_string(child);
    const std::string alive = std::to_string(::getpid());
    fs::create_directories(m_path.parent_path());
    const fs::path stale[] = {m_path.string() + ".saving-" + dead,
                              m_dir / "markets" / ("other.db.saving-" + dead + "-3")};
    const fs::path kept[] = {m_path.string() + ".saving-" + alive + "-7",
                             m_path.string() + ".saving-notapid"};
    for (const fs::path& p : stale)
        std::ofstream(p) << "half a store";
    for (const fs::path& p : kept)
        std::ofstream(p) << "a save going on";

    std::string error;
    ASSERT_TRUE(CMarketStore::Save(*Small(), m_path, error)) << error;
    for (const fs::path& p : stale)
        EXPECT_FALSE(fs::exists(p)) << p;
    for (const fs::path& p : kept)
        EXPECT_TRUE(fs::exists(p)) << p;
}

} // namespace
