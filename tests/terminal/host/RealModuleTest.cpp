// The module the build produces, driven through the terminal host: its
// interfaces, the notifications it gets, its command items, its derived
// indicator and the custom index served as "AIDX900001".
#include "common/Text.h"
#include "index/YieldItem.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/model/MarketBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace terminal {
namespace {

// Runs the built module inside a host over a small three-day market. The fixture creates the host,
// writes the custom index file under the host's home directory and then loads the module, so the
// file is in place before the module starts. The tests then use the host as its user would: they
// ask for interfaces, goods, series, indicator ids and command items. Two of them unload the
// module halfway and check what the pointers and ids they hold still give.
std::string ModulePath()
{
    return VELTRUM_MODULE_PATH;
}

// Names cross the plug-in interface in GBK, while the literals in this file are UTF-8.
std::string Gbk(const std::string& utf8) { return common::Utf8ToGbk(utf8); }

// The report is published on the second of the three days, so the first bar lies before it. Its 50
// and 200 give the derived indicator 50 / 200 = 0.25. The receivables field is written with 帐 here
// and the indicator's name below with 账; each must stay as it is.
std::unique_ptr<CMarket> Market()
{
    return CMarketBuilder()
        .Calendar({20240102, 20240103, 20240104})
        .Stock("SHHQ600000", "浦发银行", {10, 11, 12})
        .ReportByName("SHHQ600000", 20231231, 20240103, {{"应收帐款", 50.0f}, {"主营业务收入", 200.0f}})
        .Board("沪深A股", {"内地股市"}, {"SHHQ600000"})
        .Build();
}

// Writes the custom index file the module serves, under the host directory.
void WriteIndexFile(const CTerminalHost& host, const std::vector<std::pair<int32_t, float>>& days)
{
    const auto dir = std::filesystem::path(host.HomeDir()) / "Quantor" / "External";
    std::filesystem::create_directories(dir);
    // Binary mode keeps the bytes of the records as they are, and truncation drops the days of an
    // earlier file.
    std::ofstream file(dir / "AtvIdx900001.dat", std::ios::binary | std::ios::trunc);
    for (const auto& [date, value] : days) {
        // The braces zero the fields not set below, so no stray values reach the file.
        SYieldItem item{};
        item.nDate = date;
        item.fOpen = item.fHigh = item.fLow = item.fClose = value;
        // A record is the struct's own memory, without header or separator, so a change to
        // SYieldItem changes the file format too.
        file.write(reinterpret_cast<const char*>(&item), sizeof item);
    }
}

class RealModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteIndexFile(*host, {{20240102, 1000.0f}, {20240103, 1012.5f}});
        const SModuleLoadResult result = host->LoadModule(ModulePath());
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // loaded module.
        ASSERT_TRUE(result.ok()) << result.error;
    }

    // Created with the fixture, before SetUp runs, and anew for each test. The member may share
    // its name with the namespace host, because a name before :: is looked up among namespaces and
    // types alone.
    std::unique_ptr<CTerminalHost> host = CTerminalHost::Create(Market());
};

TEST_F(RealModuleTest, PluginObjectAnswersItsFiveInterfaces)
{
    host::IPlugin* plugin = host->Plugin();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->GetInterface(host::kIfacePluginAlias), plugin->GetInterface(host::kIfacePlugin));
    for (int32_t id : {host::kIfacePlugin, host::kIfaceCommandItemProvider, host::kIfacePluginRegularDll,
                       host::kIfaceExternalDataHelper, host::kIfacePluginQueryClose})
        EXPECT_NE(plugin->GetInterface(id), nullptr) << id;
    // An unknown id gives null, not some default interface.
    EXPECT_EQ(plugin->GetInterface(5), nullptr);
    EXPECT_TRUE(host->QueryClose());
}

TEST_F(RealModuleTest, NotificationsInOrderAndTheCommandItemOnBothSites)
{
    EXPECT_EQ(host->SentNotifications(), (std::vector<int32_t>{50000, 80000}));
    const auto items = host->CommandItems();
    ASSERT_EQ(items.size(), 2u);
    struct SCase {
        int32_t site;
        uint32_t flags;
    };
    // The menu item comes first. The flags of the two sites differ in the bit 0x4 alone.
    const SCase cases[] = {{host::kCommandSiteMenu, 0x00C80004u}, {host::kCommandSiteToolbar, 0x00C80000u}};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(items[i].site, cases[i].site);
        EXPECT_EQ(items[i].record.nFlags, cases[i].flags);
        EXPECT_EQ(items[i].record.nKind, 511);
        EXPECT_EQ(items[i].record.nEnabled, 1);
        EXPECT_EQ(items[i].text, "新Veltrum系统");
        EXPECT_NE(items[i].handler, nullptr);
    }
}

TEST_F(RealModuleTest, CustomIndexIsServedAsAidx900001)
{
    host::IGoodsInfo* g = host->FindGoods("AIDX900001");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(common::GbkToUtf8(g->GetName()), "自定义指数");
    // Lookup by code and lookup by id must lead to the same object, not to two copies.
    EXPECT_EQ(host->GoodsById()->GetGoods(g->GetId()), g);
    host::IKlineChain* k = g->GetDayKline(0, -1);
    ASSERT_NE(k, nullptr);
    // The series has the two days of the file, not the three of the calendar.
    ASSERT_EQ(k->GetCount(), 2);
    EXPECT_EQ(k->GetDate(1), 20240103);
    EXPECT_FLOAT_EQ(k->GetValue(1, host::kFieldClose), 1012.5f);
    EXPECT_FLOAT_EQ(k->GetValue(0, host::kFieldOpen), 1000.0f);
    k->Release();

    // Once the module is gone the goods stays but has no series.
    host->UnloadModule();
    ASSERT_EQ(host->FindGoods("AIDX900001"), g);
    EXPECT_EQ(g->GetDayKline(0, -1), nullptr);
}

TEST_F(RealModuleTest, DerivedIndicatorIsKnownAndComputedUntilTheModuleCloses)
{
    host::IFieldDictionary* dictionary = host->FinanceIndicators()->GetFieldDictionary();
    int32_t id = -1;
    ASSERT_NE(dictionary->IdOfName(Gbk("应收账款占主营收入").c_str(), &id), 0);
    // This series is kept across the unload, so the last check reads the same object again.
    host::IKlineChain* k = host->FindGoods("SHHQ600000")->GetDayKline(0, -1);
    EXPECT_FLOAT_EQ(k->GetValue(0, id), 0.0f); // before the report
    EXPECT_FLOAT_EQ(k->GetValue(2, id), 0.25f);

    host->UnloadModule();
    int32_t after = -1;
    // Zero means the name is not found: the module's indicator leaves the dictionary with it.
    EXPECT_EQ(dictionary->IdOfName(Gbk("应收账款占主营收入").c_str(), &after), 0);
    // The old id stays usable on the old series but reads 0 instead of 0.25.
    EXPECT_FLOAT_EQ(k->GetValue(2, id), 0.0f);
}

TEST_F(RealModuleTest, CommandItemRunsWithoutAWindow)
{
    EXPECT_TRUE(host->RunCommandItem("新Veltrum系统"));
    // An explicit 0 as second argument must work as well as leaving it out.
    EXPECT_TRUE(host->RunCommandItem("新Veltrum系统", 0));
    EXPECT_TRUE(host->QueryClose());
}

} // namespace
} // namespace terminal
