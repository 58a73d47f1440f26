// The host services as a module sees them: service lookup, messages and
// resources, boards, goods, day series, name history, indicators, board
// history, configuration store, command sites and external goods.
#include "common/Text.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/model/FieldDictionary.h"
#include "terminal/model/MarketBuilder.h"
#include "tests/support/HostFakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

namespace terminal {
namespace {

using testing::CFakeHelper;
using testing::CFakeRatioArg;
using testing::CFakeRawArg;
using testing::CFakeResources;

std::string Gbk(const std::string& utf8) { return common::Utf8ToGbk(utf8); }
std::string Utf8(const char* gbk) { return common::GbkToUtf8(gbk != nullptr ? gbk : ""); }

constexpr float kNo = CMarketBuilder::kNoBar;
const std::vector<int32_t> kDays = {20240102, 20240103, 20240104, 20240105, 20240108};

// Five trading days, two stocks (one suspended on the 4th and renamed,
// one delisted), an index board with history and the default board.
std::unique_ptr<CMarket> SmallMarket()
{
    CMarketBuilder b;
    b.Calendar(kDays, {3000, 3010, 3020, 3030, 3040})
        .Stock("SHHQ600000", "浦发银行", {10, 11, kNo, 12, 13})
        .Stock("SZHQ000001", "*ST平安", {20, 21, 22})
        .Delist("SZHQ000001", 20240104)
        .NameChange("SZHQ000001", 20240102, "平安银行")
        .NameChange("SZHQ000001", 20240103, "ST平安")
        .Goods("BR01B00012", "沪深300", EGoodsKind::BoardIndex, {1, 1, 1, 1, 1})
        .Board("沪深A股", {"内地股市"}, {"SHHQ600000", "SZHQ000001", "SHHQ999999"})
        .Board("沪深300", {"内地股市", "指数成份"}, {"SHHQ600000"})
        .BoardPeriod(12, 20240102, 20240103, "SZHQ000001")
        .BoardPeriod(12, 20240102, 99991231, "SHHQ600000")
        .ReportByName("SHHQ600000", 20231231, 20240104,
                      {{"每股收益", 0.5f}, {"市盈率", 0.5f}, {"市净率", 4.0f}, {"应收帐款", 50.0f},
                       {"主营业务收入", 200.0f}})
        .ReportByName("SHHQ600000", 20240331, 20240108,
                      {{"每股收益", 0.25f}, {"市盈率", 1.0f}, {"市净率", 2.0f}, {"应收帐款", 30.0f},
                       {"主营业务收入", 0.0f}});
    return b.Build();
}

class HostServicesTest : public ::testing::Test {
protected:
    std::unique_ptr<CTerminalHost> host = CTerminalHost::Create(SmallMarket());
};

TEST_F(HostServicesTest, ServicesByIdAreTheTypedOnesAndUnknownIdsGiveNull)
{
    struct SCase {
        int32_t id;
        void* expected;
    };
    const SCase cases[] = {
        {host::kServiceMessages, host->MessageService()},
        {host::kServiceConfigStore, host->ConfigStore()},
        {host::kServiceGoodsById, host->GoodsById()},
        {host::kServiceMarketObjects, host->MarketObjects()},
        {host::kServiceBoardHistory, host->BoardHistory()},
        {host::kServiceMarketPanel, host->MarketPanels()},
        {host::kServiceOwnFiles, host->OwnFiles()},
        {host::kServiceCorporateActions, host->CorporateActions()},
        {host::kServiceRequired2015, nullptr},
        {0, nullptr},
        {46, nullptr},
    };
    for (const SCase& c : cases) {
        void* out = reinterpret_cast<void*>(1);
        const int32_t found = host->QueryService(c.id, &out);
        if (c.id == host::kServiceRequired2015) {
            EXPECT_EQ(found, 1);
            EXPECT_NE(out, nullptr);
            continue;
        }
        EXPECT_EQ(found, c.expected != nullptr ? 1 : 0) << c.id;
        EXPECT_EQ(out, c.expected) << c.id;
    }
}

// The module reads a stock's corporate actions as the market holds them,
// the same copy on every call; a stock without any, and a goods that is not
// the market's, have none.
TEST(CorporateActionServiceTest, GivesTheMarketsActionsOfAGoods)
{
    std::unique_ptr<CMarket> market = SmallMarket();
    for (auto& g : market->goods)
        if (g->fullCode() == "SHHQ600000")
            g->actions = {{20240103, 20240105, 0.25, 0, 0, 0, 0}, {20240105, 0, 0, 0.3, 0.2, 0.1, 4.5}};
    auto host = CTerminalHost::Create(std::move(market));
    host::ICorporateActionService* service = host->CorporateActions();
    ASSERT_NE(service, nullptr);

    const host::SCorporateActionItem* items = nullptr;
    ASSERT_EQ(service->GetActions(host->FindGoods("SHHQ600000"), &items), 2);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items[0].exDate, 20240103);
    EXPECT_EQ(items[0].payDate, 20240105);
    EXPECT_EQ(items[0].cashPerShare, 0.25);
    EXPECT_EQ(items[1].exDate, 20240105);
    EXPECT_EQ(items[1].payDate, 0);
    EXPECT_EQ(items[1].bonusPerShare, 0.3);
    EXPECT_EQ(items[1].transferPerShare, 0.2);
    EXPECT_EQ(items[1].rightsPerShare, 0.1);
    EXPECT_EQ(items[1].rightsPrice, 4.5);
    const host::SCorporateActionItem* again = nullptr;
    service->GetActions(host->FindGoods("SHHQ600000"), &again);
    EXPECT_EQ(again, items);

    struct SCase {
        const char* what;
        host::IGoodsInfo* goods;
    };
    CFakeHelper helper;
    ASSERT_EQ(host->FinanceIndicators()->RegisterDataSource("900001", Gbk("自定义指数").c_str(), &helper), 1);
    const SCase none[] = {
        {"a stock without actions", host->FindGoods("SZHQ000001")},
        {"the index", host->FindGoods("SHHQ000001")},
        {"a module's external goods", host->FindGoods("AIDX900001")},
        {"no goods", nullptr},
    };
    for (const SCase& c : none) {
        const host::SCorporateActionItem* out = reinterpret_cast<const host::SCorporateActionItem*>(1);
        EXPECT_EQ(service->GetActions(c.goods, &out), 0) << c.what;
        EXPECT_EQ(out, nullptr) << c.what;
    }
}

TEST_F(HostServicesTest, SubObjectsAndInterfaceFactory)
{
    host::IMarketObjects* objects = host->MarketObjects();
    EXPECT_EQ(objects->GetSubObject(2, 107), host->BoardDirectory());
    EXPECT_EQ(objects->GetSubObject(7, 150), host->GoodsDirectory());
    EXPECT_EQ(objects->GetSubObject(23, 193), host->InterfaceFactory());
    EXPECT_EQ(objects->GetSubObject(2, 150), nullptr);
    EXPECT_EQ(objects->GetSubObject(7, 107), nullptr);
    EXPECT_EQ(host->InterfaceFactory()->CreateInterface(host::kIidFinanceIndicators),
              host->FinanceIndicators());
    host::SHostGuid other = host::kIidFinanceIndicators;
    other.data4[7] ^= 1;
    EXPECT_EQ(host->InterfaceFactory()->CreateInterface(other), nullptr);
}

TEST_F(HostServicesTest, HostDirectoryEndsInSlashAndTemporaryHomeGoesWithTheHost)
{
    char buffer[256];
    host->GetHostDirectory(buffer);
    const std::string dir = buffer;
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    host.reset();
    EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST(HostOptionsTest, GivenHomeGetsASlashIsCreatedAndKept)
{
    const auto base = std::filesystem::temp_directory_path() /
                      ("veltrum-host-options-" + std::to_string(::getpid()));
    std::filesystem::remove_all(base);
    {
        STerminalOptions options;
        options.homeDir = (base / "home").string();
        options.dpi = 144;
        auto host = CTerminalHost::Create(SmallMarket(), options);
        EXPECT_EQ(host->HomeDir(), options.homeDir + "/");
        EXPECT_EQ(host->GetScreenDpi(), 144);
        EXPECT_EQ(host->GetMainWindow(), nullptr);
        EXPECT_TRUE(host->Headless());
    }
    EXPECT_TRUE(std::filesystem::is_directory(base / "home"));
    std::filesystem::remove_all(base);
}

// The host's own files: its configuration store and the files it was told
// of, also by a path through a link or with "." and ".." on the way; any
// other file is not.
TEST(HostOptionsTest, OwnFilesAreTheConfigurationStoreAndTheFilesGiven)
{
    namespace fs = std::filesystem;
    char templ[] = "/tmp/veltrum-ownXXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const fs::path home = templ;
    fs::create_directories(home / "markets");
    std::ofstream(home / "markets" / "a.db") << "store";
    terminal::STerminalOptions options;
    options.homeDir = home.string();
    options.ownFiles = {(home / "markets" / "a.db").string()};
    {
        auto host = terminal::CTerminalHost::Create(nullptr, options);
        host->AddOwnFile((home / "markets" / "a.db.columns").string());
        fs::create_symlink(home / "markets" / "a.db", home / "link.csv");
        const struct {
            fs::path path;
            bool own;
        } cases[] = {
            {home / "config.db", true},
            {home / "markets" / "a.db", true},
            {home / "markets" / ".." / "markets" / "." / "a.db", true},
            {home / "link.csv", true},
            {home / "markets" / "a.db.columns", true},
            {home / "markets" / "b.db", false},
            {home / "pool.csv", false},
        };
        for (const auto& c : cases)
            EXPECT_EQ(host->OwnFiles()->IsOwnFile(common::Utf8ToGbk(c.path.string()).c_str()), c.own)
                << c.path;
    }
    fs::remove_all(home);
}

TEST(HostOptionsTest, HomeFoldersTheModuleCannotUseAreRefused)
{
    const auto base = std::filesystem::temp_directory_path() /
                      ("veltrum-host-refused-" + std::to_string(::getpid()));
    for (const std::string& home :
         {(base / "\xF0\x9F\x98\x80").string(), (base / std::string(260, 'a')).string(),
          (base / "a\\b").string()}) {
        STerminalOptions options;
        options.homeDir = home;
        EXPECT_THROW(CTerminalHost::Create(SmallMarket(), options), std::runtime_error) << home;
    }
    // A GBK-representable name is fine.
    STerminalOptions options;
    options.homeDir = (base / "数据").string();
    auto host = CTerminalHost::Create(SmallMarket(), options);
    char buffer[256];
    host->GetHostDirectory(buffer);
    EXPECT_EQ(Utf8(buffer), options.homeDir + "/");
    host.reset();
    std::filesystem::remove_all(base);
}

TEST_F(HostServicesTest, HeadlessDefaultsAndTooltip)
{
    EXPECT_EQ(host->GetScreenDpi(), 96);
    EXPECT_EQ(host->MarketObjects()->ChooseBoard(nullptr), nullptr);
    host::IHostTooltip* tip = host->CreateTooltip(nullptr, 0);
    ASSERT_NE(tip, nullptr);
    tip->BeginUpdate(nullptr, 0);
    tip->AddTool("x", 0, {}, nullptr, 1, 1);
    tip->EndUpdate(nullptr, 0);
    tip->Destroy();
}

TEST_F(HostServicesTest, MessageBoxesAreRecordedFromAnyThreadAndAnswerOk)
{
    host::IMessageService* messages = host->MessageService();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(messages->MessageBox(host::kMessageBoxOk, Gbk("数据计算完毕").c_str(), 0, 0), 1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("数据计算完毕"), std::string::npos);
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([messages] {
            for (int i = 0; i < 25; ++i)
                messages->MessageBox(host::kMessageBoxOk, "worker", 0, 0);
        });
    for (auto& w : workers)
        w.join();
    const auto texts = host->Messages();
    ASSERT_EQ(texts.size(), 101u);
    EXPECT_EQ(texts.front(), "数据计算完毕");
    host->ClearMessages();
    EXPECT_TRUE(host->Messages().empty());
}

TEST_F(HostServicesTest, LoadStringCutsOnCharacterBoundaries)
{
    CFakeResources resources;
    resources.strings[1] = Gbk("新Veltrum系统"); // 2 + 7 + 4 bytes in GBK
    struct SCase {
        int32_t id;
        int32_t size;
        std::string expected; // UTF-8
    };
    const SCase cases[] = {
        {1, 64, "新Veltrum系统"},
        {1, 3, "新"},         // room for 2 bytes
        {1, 2, ""},           // room for 1 byte: the character is not split
        {1, 11, "新Veltrum"}, // room for 10: "系" would need 11
        {2, 64, ""},
    };
    for (const SCase& c : cases) {
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        const int32_t n = host->MessageService()->LoadString(&resources, c.id, buffer, c.size);
        EXPECT_EQ(Utf8(buffer), c.expected) << c.id << "/" << c.size;
        EXPECT_EQ(n, static_cast<int32_t>(std::strlen(buffer)));
        EXPECT_LT(n, c.size);
    }
    char buffer[8] = "x";
    EXPECT_EQ(host->MessageService()->LoadString(nullptr, 1, buffer, 8), 0);
}

TEST_F(HostServicesTest, DialogTemplatesComeFromTheModulesOwnTable)
{
    CFakeResources resources;
    resources.templates[2000] = 7;
    const host::SDialogTemplateRef* ref =
        host->MessageService()->GetDialogTemplate(&resources, 2000, 0);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->pTemplate, &resources.templates[2000]);
    EXPECT_EQ(ref->instance, &resources);
    EXPECT_EQ(host->MessageService()->GetDialogTemplate(&resources, 2001, 0), nullptr);
    EXPECT_EQ(host->MessageService()->GetDialogTemplate(nullptr, 2000, 0), nullptr);
}

TEST_F(HostServicesTest, BoardsByPathAndKeyWithGroupsAndGoodsLists)
{
    char key[256];
    ASSERT_EQ(host->MessageService()->GetBoardKey(0, Gbk("内地股市\\沪深A股").c_str(), key), 1);
    host::IBoard* byKey = host->BoardDirectory()->FindBoard(key);
    host::IBoard* byPath = host->BoardDirectory()->FindBoard(Gbk("内地股市\\沪深A股").c_str());
    ASSERT_NE(byKey, nullptr);
    EXPECT_EQ(byKey, byPath);
    EXPECT_EQ(Utf8(byKey->GetName()), "沪深A股");
    ASSERT_NE(byKey->GetParentGroup(), nullptr);
    EXPECT_EQ(Utf8(byKey->GetParentGroup()->GetName()), "内地股市");
    EXPECT_EQ(byKey->GetParentGroup()->GetParent(), nullptr);

    host::IBoard* nested = host->BoardDirectory()->FindBoard(Gbk("内地股市\\指数成份\\沪深300").c_str());
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(Utf8(nested->GetParentGroup()->GetName()), "指数成份");
    EXPECT_EQ(nested->GetParentGroup()->GetParent(), byKey->GetParentGroup());

    // Unknown codes are left out, the order is the board's.
    host::IGoodsInfo** list = nullptr;
    ASSERT_EQ(byKey->GetGoodsList(0, &list), 2);
    EXPECT_STREQ(list[0]->GetFullCode(), "SHHQ600000");
    EXPECT_STREQ(list[1]->GetFullCode(), "SZHQ000001");
    byKey->ReleaseGoodsList(list);

    for (const char* unknown : {"沪深A股", "内地股市\\沪深B股", "", "#99"}) {
        EXPECT_EQ(host->BoardDirectory()->FindBoard(Gbk(unknown).c_str()), nullptr) << unknown;
        EXPECT_EQ(host->MessageService()->GetBoardKey(0, Gbk(unknown).c_str(), key), 0);
        EXPECT_STREQ(key, "");
    }
}

TEST_F(HostServicesTest, GoodsCodesNamesIdsAndDelisting)
{
    struct SCase {
        const char* fullCode;
        const char* shortCode;
        const char* name;
        int32_t delist;
    };
    const SCase cases[] = {
        {"SHHQ600000", "600000", "浦发银行", host::kNotDelisted},
        {"SZHQ000001", "000001", "*ST平安", 20240104},
        {"SHHQ000001", "000001", "上证指数", host::kNotDelisted},
        {"BR01B00012", "B00012", "沪深300", host::kNotDelisted},
    };
    for (const SCase& c : cases) {
        host::IGoodsInfo* g = host->GoodsDirectory()->FindGoods(c.fullCode);
        ASSERT_NE(g, nullptr) << c.fullCode;
        EXPECT_STREQ(g->GetShortCode(), c.shortCode);
        EXPECT_EQ(Utf8(g->GetName()), c.name);
        EXPECT_STREQ(g->GetFullCode(), c.fullCode);
        EXPECT_EQ(g->GetDelistDate(), c.delist);
        EXPECT_EQ(host->GoodsById()->GetGoods(g->GetId()), g);
        EXPECT_EQ(g->GetKey(), static_cast<uint32_t>(g->GetId()));
    }
    EXPECT_EQ(host->GoodsDirectory()->FindGoods("SHHQ600001"), nullptr);
    EXPECT_EQ(host->GoodsDirectory()->FindGoods(nullptr), nullptr);
    for (int32_t id : {0, -1, 5, 1000})
        EXPECT_EQ(host->GoodsById()->GetGoods(id), nullptr) << id;
}

TEST_F(HostServicesTest, NameHistoryIsNewestFirstAndEmptyForNeverRenamedStocks)
{
    host::IGoodsNameHistory* none = host->FindGoods("SHHQ600000")->GetNameHistory();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetCount(), 0);

    host::IGoodsInfo* g = host->FindGoods("SZHQ000001");
    host::IGoodsNameHistory* history = g->GetNameHistory();
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->GetCount(), 2);
    EXPECT_EQ(history->GetAt(0)->nDate, 20240103);
    EXPECT_EQ(Utf8(history->GetAt(0)->szName), "ST平安");
    EXPECT_EQ(history->GetAt(1)->nDate, 20240102);
    EXPECT_EQ(Utf8(history->GetAt(1)->szName), "平安银行");
    EXPECT_EQ(history->GetAt(2), nullptr);
    EXPECT_EQ(history->GetAt(-1), nullptr);
    g->ReleaseNameHistory(history);
}

TEST_F(HostServicesTest, DaySeriesValuesAndPositionsOfDates)
{
    host::IKlineChain* k = host->FindGoods("SHHQ600000")->GetDayKline(0, -1);
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(k->GetCount(), 4);
    EXPECT_EQ(k->GetDate(2), 20240105);
    for (int32_t field = host::kFieldOpen; field <= host::kFieldClose; ++field)
        EXPECT_FLOAT_EQ(k->GetValue(3, field), 13.0f);
    EXPECT_FLOAT_EQ(k->GetValue(0, host::kFieldVolume), CMarketBuilder::kDefaultVolume);
    EXPECT_FLOAT_EQ(k->GetValue(0, host::kFieldAmount), 10.0f * CMarketBuilder::kDefaultVolume);
    EXPECT_FLOAT_EQ(k->GetValue(4, host::kFieldClose), 0.0f);
    EXPECT_FLOAT_EQ(k->GetValue(-1, host::kFieldClose), 0.0f);
    EXPECT_EQ(k->GetDate(4), 0);

    struct SCase {
        int32_t date;
        int32_t index;
    };
    const SCase cases[] = {
        {20240101, -1}, {20240102, 0}, {20240104, 1}, // suspended: the bar before
        {20240105, 2},  {20240108, 3}, {20991231, 3}, {0, -1},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(k->IndexOfDate(c.date), c.index) << c.date;

    // Market series are the host's: the same object each time, release is harmless.
    k->Release();
    EXPECT_EQ(host->FindGoods("SHHQ600000")->GetDayKline(0, -1), k);
    EXPECT_EQ(k->GetCount(), 4);
}

TEST(HostSeriesTest, GoodsWithoutBarsHaveAnEmptySeries)
{
    auto host = CTerminalHost::Create(
        CMarketBuilder().Calendar({20240102}).Stock("SHHQ600010", "新股", {}).Build());
    host::IKlineChain* k = host->FindGoods("SHHQ600010")->GetDayKline(0, -1);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->GetCount(), 0);
    EXPECT_EQ(k->IndexOfDate(20240102), -1);
    EXPECT_FLOAT_EQ(k->GetValue(0, host::kFieldClose), 0.0f);
    EXPECT_FLOAT_EQ(k->GetValue(0, kFirstIndicatorId), 0.0f);
}

TEST_F(HostServicesTest, DaySeriesReadConcurrently)
{
    // Selection helpers read series, stored and added indicators from
    // several threads at once, including the first read of each.
    host::IFieldDictionary* dictionary = host->FinanceIndicators()->GetFieldDictionary();
    CFakeRatioArg arg(*dictionary, Gbk("应收账款占主营收入"), Gbk("应收帐款"), Gbk("主营业务收入"));
    arg.id = dictionary->AddArg(&arg);
    int32_t pe = 0;
    dictionary->IdOfName(Gbk("市盈率").c_str(), &pe);
    host::IGoodsInfo* g = host->FindGoods("SHHQ600000");
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                host::IKlineChain* k = g->GetDayKline(0, -1);
                if (k == nullptr || k->GetCount() != 4 || k->GetValue(3, 3) != 13.0f ||
                    k->GetValue(2, 100 + 8) != 0.5f || k->GetValue(2, pe) != 24.0f ||
                    k->GetValue(2, arg.id) != 0.25f || k->IndexOfDate(20240104) != 1)
                    ++wrong;
            }
        });
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(arg.calculateCalls, 1);
    dictionary->RemoveArg(arg.id);
}

int32_t IdOf(CTerminalHost& host, const std::string& name)
{
    int32_t id = -7;
    host.FinanceIndicators()->GetFieldDictionary()->IdOfName(Gbk(name).c_str(), &id);
    return id;
}

TEST_F(HostServicesTest, IndicatorsUseTheLatestPublishedReportAndRatiosFollowTheClose)
{
    host::IKlineChain* k = host->FindGoods("SHHQ600000")->GetDayKline(0, -1);
    const int32_t eps = IdOf(*host, "每股收益");
    const int32_t pe = IdOf(*host, "市盈率");
    const int32_t pb = IdOf(*host, "市净率");
    ASSERT_GT(eps, 5);
    // Bars: 0102 close 10, 0103 close 11, 0105 close 12, 0108 close 13.
    // Reports published 0104 (eps 0.5) and 0108 (eps 0.25).
    struct SCase {
        int32_t index;
        float eps, pe, pb;
    };
    const SCase cases[] = {
        {0, 0.0f, 0.0f, 0.0f},
        {1, 0.0f, 0.0f, 0.0f},
        {2, 0.5f, 12.0f / 0.5f, 12.0f / 4.0f},
        {3, 0.25f, 13.0f / 1.0f, 13.0f / 2.0f},
    };
    for (const SCase& c : cases) {
        EXPECT_FLOAT_EQ(k->GetValue(c.index, eps), c.eps) << c.index;
        EXPECT_FLOAT_EQ(k->GetValue(c.index, pe), c.pe) << c.index;
        EXPECT_FLOAT_EQ(k->GetValue(c.index, pb), c.pb) << c.index;
    }
    EXPECT_FLOAT_EQ(k->GetValue(3, 99999), 0.0f);
}

TEST_F(HostServicesTest, FieldDictionaryKnowsTheStoredNamesAndLeavesUnknownIdsAlone)
{
    std::vector<int32_t> ids;
    for (const char* name : kIndicatorNames) {
        const int32_t id = IdOf(*host, name);
        EXPECT_GE(id, 0) << name;
        ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    EXPECT_EQ(IdOf(*host, "应收账款占主营收入"), -7);
    int32_t id = 5;
    EXPECT_EQ(host->FinanceIndicators()->GetFieldDictionary()->IdOfName(nullptr, &id), 0);
    EXPECT_EQ(id, 5);
}

TEST_F(HostServicesTest, AddedIndicatorIsComputedOverTheReportsAndServedPerBar)
{
    host::IFieldDictionary* dictionary = host->FinanceIndicators()->GetFieldDictionary();
    CFakeRatioArg arg(*dictionary, Gbk("应收账款占主营收入"), Gbk("应收帐款"), Gbk("主营业务收入"));
    arg.id = dictionary->AddArg(&arg);
    EXPECT_EQ(IdOf(*host, "应收账款占主营收入"), arg.id);
    EXPECT_FALSE(CFieldDictionary::IsStoredIndicator(arg.id));

    host::IKlineChain* k = host->FindGoods("SHHQ600000")->GetDayKline(0, -1);
    EXPECT_FLOAT_EQ(k->GetValue(1, arg.id), 0.0f);  // before any report
    EXPECT_FLOAT_EQ(k->GetValue(2, arg.id), 0.25f); // 50 / 200
    EXPECT_FLOAT_EQ(k->GetValue(3, arg.id), 0.0f);  // revenue 0
    EXPECT_EQ(arg.calculateCalls, 1);               // computed once per goods

    dictionary->RemoveArg(arg.id);
    EXPECT_FLOAT_EQ(k->GetValue(2, arg.id), 0.0f);
    EXPECT_EQ(IdOf(*host, "应收账款占主营收入"), -7);
}

TEST_F(HostServicesTest, ArgRegistryCategoriesAndContainer)
{
    host::IArgRegistry* registry = host->FinanceIndicators()->GetArgRegistry();
    ASSERT_NE(registry, nullptr);
    auto* container = static_cast<host::IArgContainer*>(registry->GetInterface(host::kIfaceArgContainer));
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(registry->GetInterface(117), nullptr);
    const int32_t category = registry->GetCategory(Gbk("财务指标").c_str(), 2);
    EXPECT_EQ(registry->GetCategory(Gbk("财务指标").c_str(), 2), category);
    EXPECT_NE(registry->GetCategory(Gbk("技术指标").c_str(), 2), category);

    CFakeRawArg raw;
    EXPECT_EQ(container->AddRawArg(nullptr, category), 0);
    EXPECT_EQ(container->AddRawArg(&raw, 9999), 0);
    EXPECT_EQ(container->AddRawArg(&raw, category), 1);
    EXPECT_EQ(raw.releases, 0);
    host->UnloadModule(); // nothing loaded: the host still drops what it was given
    EXPECT_EQ(raw.releases, 0);
    host.reset();
    EXPECT_EQ(raw.releases, 1);
}

TEST_F(HostServicesTest, ExternalGoodsGetTheirSeriesFromTheHelper)
{
    CFakeHelper helper;
    helper.dates = {20240102, 20240103, 20240104};
    helper.closes = {1000.0f, 1010.0f, 990.0f};
    host::IFinanceIndicators* finance = host->FinanceIndicators();
    ASSERT_EQ(finance->RegisterDataSource("900001", Gbk("自定义指数").c_str(), &helper), 1);

    host::IGoodsInfo* g = host->GoodsDirectory()->FindGoods("AIDX900001");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(Utf8(g->GetName()), "自定义指数");
    EXPECT_STREQ(g->GetShortCode(), "900001");
    EXPECT_EQ(g->GetDelistDate(), host::kNotDelisted);
    EXPECT_EQ(host->GoodsById()->GetGoods(g->GetId()), g);

    host::IKlineChain* k = g->GetDayKline(0, -1);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(helper.freeDataCalls, helper.getDataCalls); // every record given back
    ASSERT_EQ(k->GetCount(), 3);
    EXPECT_FLOAT_EQ(k->GetValue(2, host::kFieldClose), 990.0f);
    EXPECT_EQ(k->IndexOfDate(20240103), 1);
    k->Release();

    // A new run: the next series sees the new data.
    helper.dates.push_back(20240105);
    helper.closes.push_back(1020.0f);
    k = g->GetDayKline(0, -1);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->GetCount(), 4);
    k->Release();

    // Registering again keeps the goods; a market code cannot be taken over.
    EXPECT_EQ(finance->RegisterDataSource("900001", Gbk("自定义指数").c_str(), &helper), 1);
    EXPECT_EQ(host->FindGoods("AIDX900001"), g);
    EXPECT_EQ(finance->RegisterDataSource("900001", "x", nullptr), 0);
    EXPECT_EQ(finance->RegisterDataSource(nullptr, "x", &helper), 0);

    // Without data the helper answers 0 and the host gives no series.
    helper.dates.clear();
    helper.closes.clear();
    EXPECT_EQ(g->GetDayKline(0, -1), nullptr);
    EXPECT_EQ(helper.freeDataCalls, 2);
}

TEST_F(HostServicesTest, BoardHistoryRecordsByBoardNumber)
{
    int32_t count = -1;
    const host::SBoardHistoryRecord* records = host->BoardHistory()->GetRecords(12, &count);
    ASSERT_NE(records, nullptr);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(records[0].nFirstDate, 20240102);
    EXPECT_EQ(records[0].nLastDate, 20240103);
    EXPECT_STREQ(records[0].szCode, "SZHQ000001");
    EXPECT_EQ(records[1].nLastDate, 99991231);
    host->BoardHistory()->ReleaseRecords(records);
    EXPECT_EQ(host->BoardHistory()->GetRecords(1, &count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST(HostConfigTest, ConfigurationSurvivesARestartOfTheHost)
{
    const auto home = std::filesystem::temp_directory_path() /
                      ("veltrum-host-config-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home);
    STerminalOptions options;
    options.homeDir = home.string();
    const uint8_t bytes[] = {1, 0, 2, 0xFF};
    {
        auto host = CTerminalHost::Create(SmallMarket(), options);
        host::IConfigSection* s = host->ConfigStore()->OpenSection("AtvIdx900001");
        ASSERT_NE(s, nullptr);
        EXPECT_NE(s->WriteInt("BeginDate", 20150105), 0);
        EXPECT_NE(s->WriteString("CalcBoard", Gbk("内地股市\\沪深A股").c_str()), 0);
        EXPECT_NE(s->WriteBinary("Configure", sizeof bytes, bytes), 0);
    }
    {
        auto host = CTerminalHost::Create(SmallMarket(), options);
        host::IConfigSection* s = host->ConfigStore()->OpenSection("AtvIdx900001");
        ASSERT_NE(s, nullptr);
        int32_t value = 0;
        ASSERT_NE(s->ReadInt("BeginDate", &value), 0);
        EXPECT_EQ(value, 20150105);
        const char* text = nullptr;
        ASSERT_NE(s->ReadString("CalcBoard", &text), 0);
        EXPECT_EQ(Utf8(text), "内地股市\\沪深A股");
        s->FreeString(text);
        int32_t size = 0;
        const void* data = nullptr;
        ASSERT_NE(s->ReadBinary("Configure", &size, &data), 0);
        ASSERT_EQ(size, 4);
        EXPECT_EQ(std::memcmp(data, bytes, 4), 0);
        s->FreeBinary(data);
        EXPECT_EQ(s->ReadInt("Condition", &value), 0);
    }
    std::filesystem::remove_all(home);
}

class CRecordingItem final : public host::ICommandItemProvider {
public:
    std::vector<int32_t> actions;
    void* GetInterface(int32_t id) override { return id == host::kIfaceCommandItemProvider ? this : nullptr; }
    void Reserved1(int32_t) override {}
    void Reserved2(int32_t) override {}
    void Execute(host::ICommandContext* context) override { actions.push_back(context->GetAction()); }
};

TEST_F(HostServicesTest, CommandSitesKeepItemsAndRunThem)
{
    EXPECT_EQ(host->GetCommandSite(7), nullptr);
    host::SCommandRecord record{};
    record.nKind = 511;
    std::strcpy(record.szText, Gbk("新Veltrum系统").c_str());
    record.nFlags = 0x00C80004;
    record.nEnabled = 1;
    CRecordingItem item;
    ASSERT_NE(host->GetCommandSite(host::kCommandSiteMenu), nullptr);
    EXPECT_EQ(host->GetCommandSite(host::kCommandSiteMenu)->AddItem(record, &item), 1);
    record.nFlags = 0x00C80000;
    EXPECT_EQ(host->GetCommandSite(host::kCommandSiteToolbar)->AddItem(record, &item), 1);
    EXPECT_EQ(host->GetCommandSite(host::kCommandSiteToolbar)->AddItem(record, nullptr), 0);

    const auto items = host->CommandItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].site, host::kCommandSiteMenu);
    EXPECT_EQ(items[0].text, "新Veltrum系统");
    EXPECT_EQ(items[0].record.nFlags, 0x00C80004u);
    EXPECT_EQ(items[1].site, host::kCommandSiteToolbar);
    EXPECT_EQ(items[1].record.nFlags, 0x00C80000u);

    EXPECT_TRUE(host->RunCommandItem("新Veltrum系统"));
    EXPECT_TRUE(host->RunCommandItem("", 0));
    EXPECT_FALSE(host->RunCommandItem("其他"));
    EXPECT_EQ(item.actions, (std::vector<int32_t>{1, 0}));
}

TEST_F(HostServicesTest, ShowGoodsIsRecorded)
{
    host::SShowGoodsRequest request{};
    request.nKind = 20;
    EXPECT_EQ(host->MarketObjects()->ShowGoods(host->FindGoods("SHHQ600000"), &request), 1);
    EXPECT_EQ(host->MarketObjects()->ShowGoods(nullptr, &request), 0);
    EXPECT_EQ(host->ShownGoods(), (std::vector<std::string>{"SHHQ600000"}));
}

} // namespace
} // namespace terminal
