// The stored board path: the board's whole group path from the top of the
// board tree, however deep it is nested, and the board found again from it;
// the more technical conditions and the A-share mode beside the two records.
#include "ui/SettingsStore.h"

#include "common/Text.h"
#include "engine/AshareRules.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/model/MarketBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(SettingsStore, BoardPathKeepsEveryGroupAndFindsTheBoardAgain)
{
    struct SCase {
        std::vector<std::string> groups;
        const char* board;
        const char* path; // UTF-8
    };
    const SCase cases[] = {
        {{"内地股市"}, "沪深A股", "内地股市\\沪深A股"},
        {{"内地股市", "指数成份"}, "上证50", "内地股市\\指数成份\\上证50"},
        {{"内地股市", "地域板块", "华东"}, "上海", "内地股市\\地域板块\\华东\\上海"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.path);
        terminal::CMarketBuilder builder;
        builder.Calendar({20240102, 20240103});
        builder.Stock("SHHQ600000", "甲", {10, 10});
        builder.Board(c.board, c.groups, {"SHHQ600000"});
        auto host = terminal::CTerminalHost::Create(builder.Build(), {});
        const std::string gbkPath = common::Utf8ToGbk(c.path);
        host::IBoard* board = host->BoardDirectory()->FindBoard(gbkPath.c_str());
        ASSERT_NE(board, nullptr);

        EXPECT_EQ(CSettingsStore::BoardPath(board), gbkPath);
        CSettingsStore store(host->ConfigStore());
        SCalcSettings settings{};
        settings.beginDate = 20240102;
        store.Save(settings, board);
        const SStoredSettings loaded = store.Load(nullptr);
        ASSERT_TRUE(loaded.hasBoardPath);
        EXPECT_EQ(loaded.boardPath, gbkPath);
        EXPECT_EQ(host->BoardDirectory()->FindBoard(loaded.boardPath.c_str()), board);
    }
}

std::unique_ptr<terminal::CTerminalHost> SmallHost()
{
    terminal::CMarketBuilder builder;
    builder.Calendar({20240102, 20240103});
    return terminal::CTerminalHost::Create(builder.Build(), {});
}

SCalcSettings WithMore()
{
    SCalcSettings settings{};
    settings.beginDate = 20240102;
    settings.condition.selectMethod = kSelectValueThenTech;
    settings.condition.valueIndicatorCount = 1;
    settings.condition.switchPeriod = kPeriodMonthly;
    settings.condition.rebalanceFlags = kRebalanceSingle;
    settings.more.version = kMoreConditionsVersion;
    settings.more.count = 2;
    settings.more.items[0] = {kMoreFastAboveSlow, {}, 5, 20, 0.0f, 0.0f};
    settings.more.items[1] = {kMoreVolatility, {}, 20, 0, 0.0f, 2.5f};
    return settings;
}

bool HasKey(terminal::CTerminalHost& host, const char* key)
{
    host::IConfigSection* section = host.ConfigStore()->OpenSection(CSettingsStore::kSection);
    int32_t size = 0;
    const void* data = nullptr;
    const bool found = section->ReadBinary(key, &size, &data);
    if (data)
        section->FreeBinary(data);
    return found;
}

TEST(SettingsStore, MoreConditionsRoundTripBesideTheRecords)
{
    auto host = SmallHost();
    CSettingsStore store(host->ConfigStore());
    const SCalcSettings settings = WithMore();
    store.Save(settings, nullptr);
    const SStoredSettings loaded = store.Load(nullptr);
    ASSERT_TRUE(loaded.hasMore);
    EXPECT_EQ(std::memcmp(&loaded.more, &settings.more, sizeof(SMoreConditions)), 0);
    // The two records are those of before, byte for byte.
    ASSERT_TRUE(loaded.hasCondition);
    EXPECT_EQ(std::memcmp(&loaded.condition, &settings.condition, sizeof(SCalcCondition)), 0);
}

TEST(SettingsStore, NoConditionsWriteNoKeyAndClearAStoredSet)
{
    auto host = SmallHost();
    CSettingsStore store(host->ConfigStore());
    SCalcSettings plain = WithMore();
    plain.more = SMoreConditions{};
    store.Save(plain, nullptr);
    EXPECT_FALSE(HasKey(*host, CSettingsStore::kKeyMoreConditions)) << "a store that never had them";
    EXPECT_FALSE(store.Load(nullptr).hasMore);

    store.Save(WithMore(), nullptr);
    store.Save(plain, nullptr);
    EXPECT_TRUE(HasKey(*host, CSettingsStore::kKeyMoreConditions));
    EXPECT_FALSE(store.Load(nullptr).hasMore) << "cleared, not restored from before";
}

TEST(SettingsStore, DamagedMoreConditionsAreLeftOut)
{
    struct SCase {
        const char* name;
        int32_t size;
        void (*spoil)(SMoreConditions&);
    };
    const SCase cases[] = {
        {"shorter", static_cast<int32_t>(sizeof(SMoreConditions)) - 4, [](SMoreConditions&) {}},
        {"another version", sizeof(SMoreConditions), [](SMoreConditions& m) { m.version = 2; }},
        {"a count past the list", sizeof(SMoreConditions), [](SMoreConditions& m) { m.count = 9; }},
        {"days the rules refuse", sizeof(SMoreConditions), [](SMoreConditions& m) { m.items[0].n = 0; }},
    };
    for (const SCase& c : cases) {
        auto host = SmallHost();
        SMoreConditions more = WithMore().more;
        c.spoil(more);
        host->ConfigStore()->OpenSection(CSettingsStore::kSection)
            ->WriteBinary(CSettingsStore::kKeyMoreConditions, c.size, &more);
        EXPECT_FALSE(CSettingsStore(host->ConfigStore()).Load(nullptr).hasMore) << c.name;
    }
}

TEST(SettingsStore, AshareRulesRoundTripAndClearLikeTheMoreConditions)
{
    auto host = SmallHost();
    CSettingsStore store(host->ConfigStore());
    SCalcSettings plain = WithMore();
    store.Save(plain, nullptr);
    EXPECT_FALSE(HasKey(*host, CSettingsStore::kKeyAshareRules)) << "a store that never had it";

    SCalcSettings mode = plain;
    mode.ashare = engine::DefaultAshareRules();
    mode.ashare.fills = kFillsNextOpen;
    mode.ashare.minCommission = 0.1;
    store.Save(mode, nullptr);
    SStoredSettings loaded = store.Load(nullptr);
    ASSERT_TRUE(loaded.hasAshare);
    EXPECT_EQ(std::memcmp(&loaded.ashare, &mode.ashare, sizeof(SAshareRules)), 0);
    EXPECT_EQ(std::memcmp(&loaded.condition, &mode.condition, sizeof(SCalcCondition)), 0);

    store.Save(plain, nullptr);
    EXPECT_FALSE(store.Load(nullptr).hasAshare) << "cleared, not restored from before";
}

TEST(SettingsStore, DamagedAshareRulesAreLeftOut)
{
    struct SCase {
        const char* name;
        int32_t size;
        void (*spoil)(SAshareRules&);
    };
    const SCase cases[] = {
        {"shorter", static_cast<int32_t>(sizeof(SAshareRules)) - 4, [](SAshareRules&) {}},
        {"another version", sizeof(SAshareRules), [](SAshareRules& r) { r.version = 2; }},
        {"a commission over the cap", sizeof(SAshareRules), [](SAshareRules& r) { r.commissionRate = 0.01; }},
        {"an unknown fill", sizeof(SAshareRules), [](SAshareRules& r) { r.fills = 7; }},
    };
    for (const SCase& c : cases) {
        auto host = SmallHost();
        SAshareRules rules = engine::DefaultAshareRules();
        c.spoil(rules);
        host->ConfigStore()->OpenSection(CSettingsStore::kSection)
            ->WriteBinary(CSettingsStore::kKeyAshareRules, c.size, &rules);
        EXPECT_FALSE(CSettingsStore(host->ConfigStore()).Load(nullptr).hasAshare) << c.name;
    }
}

} // namespace
