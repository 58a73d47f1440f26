// A market opened for a run: its bars and reports come from the column cache
// beside the store and equal what a whole load gives, through the goods'
// columns and through the host's day series; the cache is made on the first
// opening, made again when the store changes or the cache is damaged, and a
// cache that cannot be written only leaves the market in memory.
#include "terminal/generate/SampleGenerator.h"
#include "terminal/model/FieldDictionary.h"
#include "terminal/model/HostGoods.h"
#include "terminal/store/ColumnCache.h"
#include "terminal/store/MarketStore.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace terminal;

namespace {

class ColumnCacheTest : public ::testing::Test {
public:
    void SetUp() override
    {
        m_dir = m_temp.Path();
        m_path = m_dir / "test.db";
        m_cache = CColumnCache::PathFor(m_path);
    }

    void SaveMarket(uint64_t seed)
    {
        SGenerateOptions o;
        o.stocks = 12;
        o.from = 20150105;
        o.to = 20160630;
        o.seed = seed;
        std::string error;
        auto market = CSampleGenerator::Generate(o, error);
        ASSERT_TRUE(market) << error;
        ASSERT_TRUE(CMarketStore::Save(*market, m_path, error)) << error;
    }

    // Every goods of opened equals the whole load of the store: its columns,
    // its reports, and each value its day series serves (indicators too).
    void ExpectSameAsLoad(const CMarket& opened)
    {
        CMarket loaded;
        std::string error;
        ASSERT_TRUE(CMarketStore::Load(m_path, loaded, error)) << error;
        ASSERT_EQ(opened.goods.size(), loaded.goods.size());
        CFieldDictionary dictionary;
        for (std::size_t i = 0; i < loaded.goods.size(); ++i) {
            const SGoods& a = *opened.goods[i];
            const SGoods& b = *loaded.goods[i];
            ASSERT_EQ(a.fullCode(), b.fullCode());
            const SGoodsColumns ca = a.Columns();
            ASSERT_EQ(static_cast<std::size_t>(ca.count), b.bars.size()) << b.fullCode();
            EXPECT_EQ(std::vector<int32_t>(ca.dates, ca.dates + ca.count), b.bars.dates);
            const std::vector<float>* fields[6] = {&b.bars.open,  &b.bars.high,   &b.bars.low,
                                                   &b.bars.close, &b.bars.volume, &b.bars.amount};
            for (std::size_t f = 0; f < 6; ++f)
                EXPECT_EQ(std::vector<float>(ca.fields[f], ca.fields[f] + ca.count), *fields[f])
                    << b.fullCode() << " field " << f;
            ASSERT_EQ(a.Reports().size(), b.reports.size());
            if (!b.reports.empty()) {
                EXPECT_EQ(std::memcmp(a.Reports().data(), b.reports.data(),
                                      b.reports.size() * sizeof(SReport)),
                          0);
            }

            CHostGoods ga(a, int32_t(i + 1), dictionary), gb(b, int32_t(i + 1), dictionary);
            host::IKlineChain* sa = ga.GetDayKline(0, -1);
            host::IKlineChain* sb = gb.GetDayKline(0, -1);
            ASSERT_EQ(sa->GetCount(), sb->GetCount());
            for (int32_t bar = 0; bar < sb->GetCount(); bar += 7)
                for (int32_t field = 0; field < kFirstIndicatorId + kIndicatorCount; ++field)
                    if (field < 6 || field >= kFirstIndicatorId) {
                        ASSERT_EQ(sa->GetValue(bar, field), sb->GetValue(bar, field))
                            << b.fullCode() << " bar " << bar << " field " << field;
                    }
        }
    }

    static bool AllMapped(const CMarket& market)
    {
        for (const auto& g : market.goods)
            if (g->mapped == nullptr || !g->bars.dates.empty())
                return false;
        return market.mappedColumns != nullptr;
    }

    testsupport::CTempFolder m_temp{"veltrum-columns"};
    fs::path m_dir, m_path, m_cache;
};

TEST_F(ColumnCacheTest, FirstOpeningMakesTheCacheAndEveryOpeningReadsTheStoresData)
{
    SaveMarket(1);
    for (int opening = 0; opening < 2; ++opening) {
        CMarket market;
        std::string error;
        ASSERT_TRUE(CMarketStore::Open(m_path, market, error)) << error;
        EXPECT_TRUE(fs::exists(m_cache));
        EXPECT_TRUE(AllMapped(market)) << "opening " << opening;
        EXPECT_FALSE(market.boards.empty());
        ExpectSameAsLoad(market);
    }
}

TEST_F(ColumnCacheTest, AChangedStoreOrADamagedCacheIsReadAfresh)
{
    std::string good; // the cache as the last opening made it
    auto writeCache = [&](const std::string& bytes) {
        std::ofstream(m_cache, std::ios::binary | std::ios::trunc) << bytes;
    };
    struct SCase {
        const char* name;
        std::function<void()> spoil;
    };
    const SCase cases[] = {
        {"store saved again with other data", [&] { SaveMarket(2); }},
        {"cache cut short", [&] { writeCache(good.substr(0, good.size() / 2)); }},
        {"header overwritten", [&] { writeCache(std::string(200, 'x') + good.substr(200)); }},
        {"goods table pointing outside the file",
         [&] {
             std::string bad = good;
             std::memset(bad.data() + 4096, 0x7f, 40);
             writeCache(bad);
         }},
        {"empty cache", [&] { writeCache(""); }},
        // Damage the offsets cannot see: only the sections' sums find it.
        {"sixteen pages of columns zeroed",
         [&] {
             std::string bad = good;
             const std::size_t at = bad.size() / 2 / 4096 * 4096;
             std::memset(bad.data() + at, 0, std::min<std::size_t>(16 * 4096, bad.size() - at));
             writeCache(bad);
         }},
        {"one bit of the last column flipped",
         [&] {
             std::string bad = good;
             bad[bad.size() - 3] ^= 0x10;
             writeCache(bad);
         }},
        {"one bit of the header's counts flipped",
         [&] {
             std::string bad = good;
             bad[24] ^= 0x01;
             writeCache(bad);
         }},
    };
    for (const SCase& c : cases) {
        SaveMarket(1);
        std::string error;
        {
            CMarket fresh;
            ASSERT_TRUE(CMarketStore::Open(m_path, fresh, error)) << error;
        }
        std::ifstream in(m_cache, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
        ASSERT_GT(good.size(), 4096u);
        c.spoil();

        CMarket market;
        ASSERT_TRUE(CMarketStore::Open(m_path, market, error)) << c.name << ": " << error;
        ExpectSameAsLoad(market);
        // Made again from the store, so the next opening maps it.
        CMarket again;
        ASSERT_TRUE(CMarketStore::Open(m_path, again, error)) << c.name << ": " << error;
        EXPECT_TRUE(AllMapped(again)) << c.name;
    }
}

// Someone cuts or writes over the cache while a market reads it: reads go on
// (zeros, never SIGBUS) and the market says its columns are not to be
// trusted. A cache made again by its writer (a rename) changes nothing for
// markets that mapped the old one.
TEST_F(ColumnCacheTest, ACacheChangedUnderAnOpenMarketIsReportedNotFatal)
{
    auto readAll = [](const CMarket& market) {
        double sum = 0;
        for (const auto& goods : market.goods) {
            const SGoodsColumns c = goods->Columns();
            for (int32_t i = 0; i < c.count; ++i)
                for (std::size_t f = 0; f < 6; ++f)
                    sum += c.fields[f][i];
        }
        return sum;
    };
    struct SCase {
        const char* name;
        std::function<void(const fs::path&)> change;
        bool intact;
    };
    const SCase cases[] = {
        {"cut to nothing", [](const fs::path& p) { fs::resize_file(p, 0); }, false},
        {"copied over in place",
         [](const fs::path& p) {
             const auto size = fs::file_size(p);
             std::ofstream(p, std::ios::binary | std::ios::trunc) << std::string(size, 'z');
         },
         false},
        {"replaced by a rename",
         [](const fs::path& p) {
             fs::copy_file(p, p.string() + ".new");
             fs::rename(p.string() + ".new", p);
         },
         true},
    };
    for (const SCase& c : cases) {
        SaveMarket(1);
        std::string error;
        CMarket market;
        ASSERT_TRUE(CMarketStore::Open(m_path, market, error)) << error;
        ASSERT_TRUE(CMarketStore::Open(m_path, market, error)) << error;
        ASSERT_TRUE(AllMapped(market));
        std::string why;
        EXPECT_TRUE(CColumnCache::MarketIntact(market, why)) << why;
        c.change(m_cache);
        readAll(market);
        EXPECT_EQ(CColumnCache::MarketIntact(market, why), c.intact) << c.name;
        if (!c.intact) {
            EXPECT_NE(why.find(m_cache.string()), std::string::npos) << why;
        }
    }
}

TEST_F(ColumnCacheTest, ACacheThatCannotBeWrittenLeavesTheMarketInMemory)
{
    SaveMarket(1);
    fs::create_directories(m_cache); // a folder where the cache file would go
    CMarket market;
    std::string error;
    ASSERT_TRUE(CMarketStore::Open(m_path, market, error)) << error;
    EXPECT_EQ(market.mappedColumns, nullptr);
    ExpectSameAsLoad(market);
}

} // namespace

namespace {

// A market opened for a run saves everything it serves, though its bars and
// reports live in the mapped cache rather than in the goods' vectors.
TEST_F(ColumnCacheTest, AnOpenedMarketSavesItsBarsAndReports)
{
    SaveMarket(4);
    CMarket opened;
    std::string error;
    ASSERT_TRUE(CMarketStore::Open(m_path, opened, error)) << error;
    ASSERT_NE(opened.mappedColumns, nullptr);
    const fs::path copy = m_dir / "copy.db";
    ASSERT_TRUE(CMarketStore::Save(opened, copy, error)) << error;

    CMarket original, saved;
    ASSERT_TRUE(CMarketStore::Load(m_path, original, error)) << error;
    ASSERT_TRUE(CMarketStore::Load(copy, saved, error)) << error;
    ASSERT_EQ(saved.goods.size(), original.goods.size());
    for (std::size_t i = 0; i < original.goods.size(); ++i) {
        const SGoods& a = *original.goods[i];
        const SGoods& b = *saved.goods[i];
        ASSERT_FALSE(a.bars.dates.empty()) << a.fullCode();
        EXPECT_EQ(b.bars.dates, a.bars.dates) << a.fullCode();
        EXPECT_EQ(b.bars.close, a.bars.close) << a.fullCode();
        EXPECT_EQ(b.bars.amount, a.bars.amount) << a.fullCode();
        ASSERT_EQ(b.reports.size(), a.reports.size()) << a.fullCode();
        if (!a.reports.empty()) {
            EXPECT_EQ(std::memcmp(b.reports.data(), a.reports.data(),
                                  a.reports.size() * sizeof(SReport)),
                      0)
                << a.fullCode();
        }
    }
}

} // namespace
