// The sample market: reproducible, a real trading calendar, moves inside the
// price limits (5 % while the name carries ST), the index chained from its
// stocks, and every event the engine reacts to present at least once.
#include "common/CivilDate.h"
#include "terminal/generate/GenerateCommand.h"
#include "terminal/generate/SampleGenerator.h"
#include "terminal/model/CorporateActions.h"
#include "terminal/generate/TradingCalendar.h"
#include "terminal/store/MarketStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

using namespace terminal;

namespace {

SGenerateOptions SmallOptions()
{
    SGenerateOptions o;
    o.stocks = 200;
    o.from = 20140102;
    o.to = 20181228;
    o.seed = 7;
    return o;
}

const CMarket& Sample()
{
    static const std::unique_ptr<CMarket> market = [] {
        std::string error;
        auto m = CSampleGenerator::Generate(SmallOptions(), error);
        EXPECT_TRUE(m) << error;
        return m;
    }();
    return *market;
}

// The name in force on day, by the name-history rule the engine applies.
std::string NameOn(const SGoods& g, int32_t day)
{
    std::string name = g.name;
    for (const SNameChange& c : g.nameHistory)
        if (c.date >= day)
            name = c.name;
    return name;
}

// The exchange's limit price in whole cents: rounded half up.
double LimitPrice(double previous, int64_t percent)
{
    const int64_t cents = std::llround(previous * 100);
    return double((cents * (100 + percent) + 50) / 100) / 100;
}

TEST(TradingCalendarTest, SkipsWeekendsAndHolidays)
{
    const auto days = CTradingCalendar::Build(20150101, 20151231);
    const std::set<int32_t> set(days.begin(), days.end());
    struct SCase {
        int32_t date;
        bool trading;
    };
    const SCase cases[] = {
        {20150101, false}, // New Year
        {20150102, true},  {20150103, false}, // Saturday
        {20150104, false}, {20150105, true},  {20150217, true},
        {20150218, false}, // Spring Festival eve
        {20150224, false}, {20150225, true},  {20150501, false}, {20150504, true},
        {20151001, false}, {20151007, false}, {20151008, true},  {20151231, true},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(set.count(c.date) == 1, c.trading) << c.date;
    EXPECT_TRUE(std::is_sorted(days.begin(), days.end()));
    EXPECT_GT(days.size(), 230u);
    EXPECT_LT(days.size(), 260u);
}

TEST(SampleGeneratorTest, RejectsOptionsThatMakeNoMarket)
{
    struct SCase {
        int32_t stocks, from, to;
    };
    const SCase cases[] = {
        {0, 20150105, 20151231},       {CSampleGenerator::kMaxStocks + 1, 20150105, 20151231},
        {10, 20151231, 20150105},      {10, 20150103, 20150104}, // a weekend only
        {10, 20150230, 20151231},      {10, 19800101, 19801231},
    };
    for (const SCase& c : cases) {
        SGenerateOptions o;
        o.stocks = c.stocks;
        o.from = c.from;
        o.to = c.to;
        std::string error;
        EXPECT_EQ(CSampleGenerator::Generate(o, error), nullptr) << c.stocks << " " << c.from;
        EXPECT_FALSE(error.empty());
    }
}

TEST(SampleGeneratorTest, SameSeedSameMarketOtherSeedOtherMarket)
{
    std::string error;
    SGenerateOptions o = SmallOptions();
    o.stocks = 30;
    auto a = CSampleGenerator::Generate(o, error);
    auto b = CSampleGenerator::Generate(o, error);
    o.seed = 8;
    auto c = CSampleGenerator::Generate(o, error);
    ASSERT_TRUE(a && b && c);
    ASSERT_EQ(a->goods.size(), b->goods.size());
    bool differs = false;
    for (std::size_t i = 0; i < a->goods.size(); ++i) {
        const SGoods& x = *a->goods[i];
        const SGoods& y = *b->goods[i];
        EXPECT_EQ(x.fullCode(), y.fullCode());
        EXPECT_EQ(x.name, y.name);
        EXPECT_EQ(x.bars.dates, y.bars.dates);
        EXPECT_EQ(x.bars.close, y.bars.close);
        EXPECT_EQ(x.reports.size(), y.reports.size());
        differs |= x.bars.close != c->goods[i]->bars.close;
    }
    EXPECT_TRUE(differs);
}

TEST(SampleGeneratorTest, StockBarsStayInsideTheirLimits)
{
    const CMarket& m = Sample();
    for (const auto& g : m.goods) {
        if (g->kind != EGoodsKind::Stock)
            continue;
        const SDayBars& b = g->bars;
        ASSERT_FALSE(b.dates.empty()) << g->fullCode();
        for (std::size_t i = 0; i < b.size(); ++i) {
            ASSERT_LE(b.low[i], std::min(b.open[i], b.close[i])) << g->fullCode() << " " << b.dates[i];
            ASSERT_GE(b.high[i], std::max(b.open[i], b.close[i])) << g->fullCode() << " " << b.dates[i];
            ASSERT_GT(b.low[i], 0.0f);
            ASSERT_GT(b.volume[i], 0.0f);
            if (i == 0)
                continue;
            ASSERT_GT(b.dates[i], b.dates[i - 1]);
            const bool st = NameOn(*g, b.dates[i]).find("ST") != std::string::npos;
            const int64_t limit = st ? 5 : 10;
            const double c0 = b.close[i - 1];
            ASSERT_LE(b.high[i], LimitPrice(c0, limit) + 1e-4) << g->fullCode() << " " << b.dates[i];
            ASSERT_GE(b.low[i], LimitPrice(c0, -limit) - 1e-4) << g->fullCode() << " " << b.dates[i];
        }
    }
}

TEST(SampleGeneratorTest, CorporateActionsMoveThePriceToTheExRightsPrice)
{
    SGenerateOptions o;
    o.stocks = 40;
    o.from = 20150105;
    o.to = 20191231;
    std::string error;
    auto plain = CSampleGenerator::Generate(o, error);
    o.actions = true;
    auto with = CSampleGenerator::Generate(o, error);
    ASSERT_TRUE(plain && with) << error;
    int actions = 0, issues = 0;
    for (std::size_t i = 0; i < with->goods.size(); ++i) {
        const SGoods& g = *with->goods[i];
        EXPECT_TRUE(plain->goods[i]->actions.empty());
        if (g.actions.empty()) {
            if (g.kind != EGoodsKind::Stock)
                continue; // the indexes follow the stocks' prices
            // A stock without actions keeps every bar of the plain market.
            EXPECT_EQ(g.bars.close, plain->goods[i]->bars.close) << g.fullCode();
            continue;
        }
        EXPECT_TRUE(CheckActions(g.actions).ok()) << g.fullCode();
        // Every day, ex-dates included, stays inside its limit around the
        // reference price: the adjusted series has no jump the market did
        // not make.
        const SDayBars adjusted = AdjustedBars(g.bars, g.actions, EPriceAdjust::backward);
        for (std::size_t d = 1; d < adjusted.size(); ++d) {
            double move = adjusted.close[d] / adjusted.close[d - 1] - 1;
            EXPECT_LT(std::fabs(move), 0.101) << g.fullCode() << " " << adjusted.dates[d];
        }
        for (const SCorporateAction& a : g.actions) {
            ++actions;
            issues += a.bonusPerShare + a.transferPerShare > 0;
            auto bar = std::find(g.bars.dates.begin(), g.bars.dates.end(), a.exDate);
            ASSERT_NE(bar, g.bars.dates.end()) << g.fullCode() << " " << a.exDate;
        }
    }
    EXPECT_GT(actions, 10);
    EXPECT_GT(issues, 1);
}

TEST(SampleGeneratorTest, EveryEngineEventHappens)
{
    const CMarket& m = Sample();
    const SGoods* index = m.Find("SHHQ000001");
    ASSERT_NE(index, nullptr);
    const std::vector<int32_t>& calendar = index->bars.dates;
    EXPECT_EQ(calendar, CTradingCalendar::Build(20140102, 20181228));

    int limitUp = 0, limitDown = 0, stLimitUp = 0, suspended = 0, listed = 0, delisted = 0;
    int stNames = 0, starNames = 0, renamed = 0;
    for (const auto& g : m.goods) {
        if (g->kind != EGoodsKind::Stock)
            continue;
        const SDayBars& b = g->bars;
        for (std::size_t i = 1; i < b.size(); ++i) {
            const bool st = NameOn(*g, b.dates[i]).find("ST") != std::string::npos;
            // The engine's single-precision brackets.
            const float up = st ? 1.05f : 1.1f, down = st ? 0.95f : 0.9f;
            const float c0 = b.close[i - 1], c1 = b.close[i];
            if (double(c1) - double(up * c0 + 0.005f) > -0.01)
                ++(st ? stLimitUp : limitUp);
            if (double(c1) - double(down * c0 + 0.005f) <= 0.01)
                ++limitDown;
        }
        const auto first = std::lower_bound(calendar.begin(), calendar.end(), b.dates.front());
        const auto last = std::lower_bound(calendar.begin(), calendar.end(), b.dates.back());
        suspended += int(last - first) + 1 > int(b.size());
        listed += b.dates.front() > calendar.front();
        if (g->delistDate != 99991231) {
            ++delisted;
            EXPECT_EQ(g->delistDate, b.dates.back()) << g->fullCode();
            EXPECT_NE(g->name.find("*ST"), std::string::npos) << g->fullCode();
        }
        for (std::size_t k = 1; k < g->nameHistory.size(); ++k)
            EXPECT_GT(g->nameHistory[k - 1].date, g->nameHistory[k].date) << "newest first";
        for (const SNameChange& c : g->nameHistory) {
            stNames += c.name.rfind("ST", 0) == 0;
            starNames += c.name.rfind("*ST", 0) == 0;
            renamed += c.name.find("ST") == std::string::npos;
        }
    }
    EXPECT_GT(limitUp, 0);
    EXPECT_GT(limitDown, 0);
    EXPECT_GT(stLimitUp, 0);
    EXPECT_GT(suspended, 0);
    EXPECT_GT(listed, 0);
    EXPECT_GT(delisted, 0);
    EXPECT_GT(stNames, 0);
    EXPECT_GT(starNames, 0);
    EXPECT_GT(renamed, 0);
}

TEST(SampleGeneratorTest, ReportsArePublishedAfterTheirPeriod)
{
    const CMarket& m = Sample();
    for (const auto& g : m.goods) {
        if (g->kind != EGoodsKind::Stock) {
            EXPECT_TRUE(g->reports.empty());
            continue;
        }
        ASSERT_GE(g->reports.size(), 4u) << g->fullCode();
        for (std::size_t k = 0; k < g->reports.size(); ++k) {
            const SReport& r = g->reports[k];
            EXPECT_GT(r.publishDate, r.periodDate);
            EXPECT_LE(r.publishDate, std::min(g->delistDate, 20181228));
            EXPECT_TRUE(common::IsValidDate(r.publishDate));
            if (k > 0) {
                EXPECT_GE(r.publishDate, g->reports[k - 1].publishDate);
            }
            for (float v : r.values)
                ASSERT_TRUE(std::isfinite(v)) << g->fullCode() << " " << r.periodDate;
            EXPECT_GT(r.values[20], 0.0f); // 总股本
            EXPECT_LE(r.values[21], r.values[20]); // 流通股本
        }
    }
}

// The index moves as the total value of the Shanghai stocks that traded on
// the day and the day before.
TEST(SampleGeneratorTest, IndexIsChainedFromItsStocks)
{
    const CMarket& m = Sample();
    const SGoods* index = m.Find("SHHQ000001");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->name, "上证指数");
    EXPECT_EQ(index->kind, EGoodsKind::Index);
    const SDayBars& ib = index->bars;
    for (std::size_t t = 1; t < ib.size(); t += 97) {
        double now = 0, before = 0;
        for (const auto& g : m.goods) {
            if (g->kind != EGoodsKind::Stock || g->market != "SHHQ")
                continue;
            const auto& d = g->bars.dates;
            auto it = std::lower_bound(d.begin(), d.end(), ib.dates[t]);
            if (it == d.end() || *it != ib.dates[t] || it == d.begin() || *(it - 1) != ib.dates[t - 1])
                continue;
            const std::size_t k = std::size_t(it - d.begin());
            const double shares = g->reports.front().values[20];
            now += shares * g->bars.close[k];
            before += shares * g->bars.close[k - 1];
        }
        ASSERT_GT(before, 0);
        EXPECT_NEAR(double(ib.close[t]) / double(ib.close[t - 1]), now / before, 1e-5) << ib.dates[t];
    }
    const SGoods* fund = m.Find("SHHQ510050");
    ASSERT_NE(fund, nullptr);
    EXPECT_EQ(fund->kind, EGoodsKind::Fund);
    EXPECT_EQ(fund->bars.dates, ib.dates);
}

TEST(SampleGeneratorTest, BoardsAndIndexBoardHistories)
{
    const CMarket& m = Sample();
    const SBoard* all = nullptr;
    for (const SBoard& b : m.boards)
        if (b.name == "沪深A股" && b.groupPath == std::vector<std::string>{"内地股市"})
            all = &b;
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->goodsCodes.size(), 200u);
    EXPECT_GE(m.boards.size(), 5u + 13u);

    const std::pair<const char*, int32_t> indexBoards[] = {
        {"BR01B00001", 1},  {"BR01B00002", 2},  {"BR01B00003", 3},  {"BR01B00005", 5},
        {"BR01B00012", 12}, {"BR01B00013", 13}, {"BR01B00024", 24}, {"BR01B00038", 38},
        {"BR01B00039", 39}, {"BR01B00040", 40}, {"BR01B00041", 41}, {"BR01B00042", 42},
        {"BR01B00043", 43},
    };
    const int32_t firstDay = m.Find("SHHQ000001")->bars.dates.front();
    for (const auto& [code, number] : indexBoards) {
        const SGoods* g = m.Find(code);
        ASSERT_NE(g, nullptr) << code;
        EXPECT_EQ(g->kind, EGoodsKind::BoardIndex);
        EXPECT_FALSE(g->name.empty());
        auto it = m.boardHistory.find(number);
        ASSERT_NE(it, m.boardHistory.end()) << code;
        bool joinedLater = false, leftEarly = false;
        for (const SBoardPeriod& p : it->second) {
            const SGoods* member = m.Find(p.code);
            ASSERT_NE(member, nullptr) << p.code;
            EXPECT_EQ(member->kind, EGoodsKind::Stock);
            EXPECT_LE(p.firstDate, p.lastDate);
            joinedLater |= p.firstDate > firstDay;
            leftEarly |= p.lastDate != 99991231;
        }
        EXPECT_TRUE(joinedLater && leftEarly) << code << ": constituents never change";
        // A stock dropped at a review does not come straight back: that
        // would be a change the engine sees though nothing changed.
        const auto& calendar = m.Find("SHHQ000001")->bars.dates;
        std::map<std::string, std::vector<const SBoardPeriod*>> byCode;
        for (const SBoardPeriod& p : it->second)
            byCode[p.code].push_back(&p);
        for (const auto& [member, periods] : byCode)
            for (const SBoardPeriod* a : periods)
                for (const SBoardPeriod* b : periods) {
                    auto next = std::upper_bound(calendar.begin(), calendar.end(), a->lastDate);
                    EXPECT_FALSE(next != calendar.end() && *next == b->firstDate)
                        << code << " " << member << " leaves " << a->lastDate << " and rejoins";
                }
        // The board of the same name lists the current constituents.
        const SBoard* board = nullptr;
        for (const SBoard& b : m.boards)
            if (b.name == g->name)
                board = &b;
        ASSERT_NE(board, nullptr) << g->name;
        EXPECT_FALSE(board->goodsCodes.empty());
    }
}

} // namespace

namespace {

TEST(GenerateCommandTest, WritesAStoreOrRefusesBadArguments)
{
    const std::filesystem::path home = std::filesystem::temp_directory_path() /
                                       ("veltrum-generate-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home);
    struct SCase {
        std::vector<std::string> args;
        int code;
        const char* message;
    };
    const SCase cases[] = {
        {{"--stocks"}, 2, "missing value for --stocks"},
        {{"--stocks", "ten"}, 2, "invalid value for --stocks"},
        {{"--from", "20150230"}, 2, "invalid value for --from"},
        {{"--colour", "red"}, 2, "unknown option --colour"},
        {{"--from", "20160104", "--to", "20150105"}, 2, "fewer than two trading days"},
        {{"--stocks", "5", "--from", "2015-01-05", "--to", "2015-03-31", "--seed", "3"}, 0, ""},
    };
    for (const SCase& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(RunGenerateCommand(c.args, home, out, err), c.code) << err.str();
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    }
    CMarket loaded;
    std::string error;
    ASSERT_TRUE(CMarketStore::Load(CMarketStore::PathFor(home, "sample"), loaded, error)) << error;
    EXPECT_EQ(loaded.goods.size(), 5u + 2u + 13u);
    EXPECT_EQ(loaded.Find("SHHQ000001")->bars.dates.back(), 20150331);
    std::filesystem::remove_all(home);
}

} // namespace
