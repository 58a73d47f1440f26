// The plug-in object as the host sees it: the factory, interface identity,
// initialisation against missing services, notifications in either order,
// the command record bytes, the derived indicator's registration and the
// calls that need no main dialog.
#include "finarg/FinRawArg.h"
#include "host/HostTypes.h"
#include "host/IReplayService.h"
#include "platform/ModuleState.h"
#include "plugin/HostPointers.h"
#include "plugin/VeltrumObj.h"
#include "tests/support/FixtureHost.h"
#include "tests/support/HostPointerScope.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

extern "C" void* DllGetPluginObject2017(int32_t version, int32_t interfaceId);

namespace {

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plugin::Host().reload = nullptr;
        m_plugin = static_cast<host::IPlugin*>(DllGetPluginObject2017(1, host::kIfacePlugin));
        ASSERT_NE(m_plugin, nullptr);
    }
    void TearDown() override
    {
        if (m_plugin)
            m_plugin->Release();
        plugin::Host().reload = nullptr;
    }
    template <typename T>
    T* As(int32_t id)
    {
        return static_cast<T*>(m_plugin->GetInterface(id));
    }

    CHostPointerScope m_pointers{SModuleHost{}}; // none before, the test's own after
    fixture::CRoot m_root;
    host::IPlugin* m_plugin = nullptr;
};

TEST(PluginFactory, RefusesWrongVersionAndUnknownInterface)
{
    EXPECT_EQ(DllGetPluginObject2017(2, 1), nullptr);
    EXPECT_EQ(DllGetPluginObject2017(0, 1), nullptr);
    // The object made for an unknown id is freed again (the sanitizer run
    // reports it otherwise).
    EXPECT_EQ(DllGetPluginObject2017(1, 5), nullptr);
    EXPECT_EQ(DllGetPluginObject2017(1, 2), nullptr);
}

TEST_F(PluginTest, AliasZeroAndOneGiveTheSamePlugin)
{
    EXPECT_EQ(As<host::IPlugin>(0), m_plugin);
    EXPECT_EQ(As<host::IPlugin>(1), m_plugin);
}

TEST_F(PluginTest, EveryInterfaceAnswersTheSameFiveInterfaces)
{
    const int32_t ids[] = {1, 3, 91, 194, 278};
    void* expected[5];
    for (int i = 0; i < 5; ++i) {
        expected[i] = m_plugin->GetInterface(ids[i]);
        ASSERT_NE(expected[i], nullptr) << ids[i];
    }
    host::IGeneric* generics[] = {
        m_plugin,
        As<host::ICommandItemProvider>(3),
        As<host::IPluginRegularDLL>(91),
        As<host::IGoodsInfoExternalDataHelper>(194),
        As<host::IPluginQueryClose>(278),
    };
    for (host::IGeneric* generic : generics) {
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(generic->GetInterface(ids[i]), expected[i]) << ids[i];
        for (int32_t other : {2, 4, 90, 117, 120, 195, 277, 279, -1})
            EXPECT_EQ(generic->GetInterface(other), nullptr) << other;
    }
}

TEST_F(PluginTest, DependenciesAndNotificationsAreFixedLists)
{
    const char* const* deps = m_plugin->GetDependencies();
    ASSERT_NE(deps, nullptr);
    EXPECT_STREQ(deps[0], "Quantor.dll");
    EXPECT_STREQ(deps[1], "QuantorUI.dll");
    EXPECT_EQ(deps[2], nullptr);
    const int32_t* ids = m_plugin->GetNotifications();
    EXPECT_EQ(ids[0], 50000);
    EXPECT_EQ(ids[1], 80000);
    EXPECT_EQ(ids[2], 0);
}

TEST_F(PluginTest, InitialiseKeepsEveryService)
{
    ASSERT_EQ(m_plugin->Initialise(&m_root), 1);
    EXPECT_EQ(plugin::Host().reload, static_cast<IIndexReload*>(static_cast<CVeltrumObj*>(m_plugin)));
    EXPECT_EQ(plugin::Host().root, &m_root);
    EXPECT_EQ(plugin::Host().messages, &m_root.m_messages);
    EXPECT_EQ(plugin::Host().marketObjects, &m_root.m_market);
    EXPECT_EQ(plugin::Host().goodsById, &m_root.m_goodsById);
    EXPECT_EQ(plugin::Host().configStore, &m_root.m_config);
    EXPECT_EQ(plugin::Host().boardHistory, &m_root.m_boardHistory);
    EXPECT_EQ(plugin::Host().boardDirectory, &m_root.m_boardDirectory);
    EXPECT_EQ(plugin::Host().goodsDirectory, &m_root.m_goodsDirectory);
    EXPECT_NE(plugin::Host().service2015, nullptr);
    // The fixture host has no market panels: the engine makes its own.
    EXPECT_EQ(plugin::Host().panels, nullptr);
    EXPECT_EQ(plugin::Host().ownFiles, nullptr);
    // Nor corporate actions: the A-share mode then knows none.
    EXPECT_EQ(plugin::Host().actions, nullptr);
    // Nor a statement replay: the dialog's replay page says so.
    EXPECT_EQ(plugin::Host().replay, nullptr);
    // The dialog framework's DPI and message box read the same record.
    EXPECT_EQ(platform::CurrentModuleHost(), &plugin::Host());
    EXPECT_EQ(platform::HostRoot(), &m_root);
    EXPECT_EQ(platform::HostMessages(), &m_root.m_messages);
}

// A host's market panels, never asked for here.
struct SNoPanels final : host::IMarketPanelService {
    std::shared_ptr<const host::SMarketPanel> Panel(const host::SPanelRequest&, std::size_t&) override
    {
        return nullptr;
    }
};

TEST_F(PluginTest, AHostsMarketPanelsReachTheEngine)
{
    SNoPanels panels;
    m_root.m_services[host::kServiceMarketPanel] = static_cast<host::IMarketPanelService*>(&panels);
    ASSERT_EQ(m_plugin->Initialise(&m_root), 1);
    EXPECT_EQ(plugin::Host().panels, &panels);
}

struct SNoActions final : host::ICorporateActionService {
    int32_t GetActions(host::IGoodsInfo*, const host::SCorporateActionItem** out) override
    {
        *out = nullptr;
        return 0;
    }
};

TEST_F(PluginTest, AHostsCorporateActionsReachTheEngine)
{
    SNoActions actions;
    m_root.m_services[host::kServiceCorporateActions] = static_cast<host::ICorporateActionService*>(&actions);
    ASSERT_EQ(m_plugin->Initialise(&m_root), 1);
    EXPECT_EQ(plugin::Host().actions, &actions);
}

struct SNoReplay final : host::IReplayService {
    int32_t ReplayStatement(const host::SReplayRequest&, host::IReplayRows*) override { return 0; }
};

// The dialog's statement replay page runs through the service the plug-in
// took from its host.
TEST_F(PluginTest, AHostsReplayReachesTheDialog)
{
    SNoReplay replay;
    m_root.m_services[host::kServiceReplay] = static_cast<host::IReplayService*>(&replay);
    ASSERT_EQ(m_plugin->Initialise(&m_root), 1);
    EXPECT_EQ(plugin::Host().replay, &replay);
}

struct SMissingCase {
    const char* name;
    int32_t serviceId;      // removed service, or 0
    int32_t subKind;        // removed sub-object of service 100, or 0
    int32_t subId;
    int32_t expected;
};

class InitialiseMissing : public PluginTest, public ::testing::WithParamInterface<SMissingCase> {};

TEST_P(InitialiseMissing, AnswersAsTheServiceRequires)
{
    const SMissingCase& c = GetParam();
    if (c.serviceId)
        m_root.m_services.erase(c.serviceId);
    if (c.subKind)
        m_root.m_market.m_subObjects.erase({c.subKind, c.subId});
    EXPECT_EQ(m_plugin->Initialise(&m_root), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Services, InitialiseMissing,
    ::testing::Values(SMissingCase{"messages_optional", 45, 0, 0, 1},
                      SMissingCase{"market", 100, 0, 0, 0},
                      SMissingCase{"goods_by_id", 94, 0, 0, 0},
                      SMissingCase{"board_directory_optional", 0, 2, 107, 1},
                      SMissingCase{"config", 59, 0, 0, 0},
                      SMissingCase{"board_history", 260, 0, 0, 0},
                      SMissingCase{"goods_directory", 0, 7, 150, 0},
                      SMissingCase{"service_2015", 2015, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PluginTest, CommandRecordBytesOnBothSites)
{
    ASSERT_EQ(m_plugin->Initialise(&m_root), 1);
    m_plugin->OnNotify(80000);
    ASSERT_EQ(m_root.m_menu.m_records.size(), 1u);
    ASSERT_EQ(m_root.m_toolbar.m_records.size(), 1u);
    auto* provider = As<host::ICommandItemProvider>(3);
    EXPECT_EQ(m_root.m_menu.m_handlers[0], provider);
    EXPECT_EQ(m_root.m_toolbar.m_handlers[0], provider);

    const char kText[] = "\xD0\xC2Veltrum\xCF\xB5\xCD\xB3"; // 新Veltrum系统
    for (const auto& [record, flags] :
         {std::pair{m_root.m_menu.m_records[0], 0x00C80004u},
          std::pair{m_root.m_toolbar.m_records[0], 0x00C80000u}}) {
        unsigned char bytes[220];
        std::memcpy(bytes, &record, sizeof(bytes));
        unsigned char expected[220] = {};
        const int32_t kind = 511;
        const int32_t one = 1;
        std::memcpy(expected, &kind, 4);
        std::memcpy(expected + 4, kText, sizeof(kText) - 1);
        std::memcpy(expected + 200, &flags, 4);
        std::memcpy(expected + 216, &one, 4);
        for (int i = 0; i < 220; ++i)
            EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;
    }
    // The text came from the module's string 1 through service 45.
    ASSERT_FALSE(m_root.m_messages.m_stringRequests.empty());
    EXPECT_NE(m_root.m_messages.m_stringRequests[0].first, nullptr);
    EXPECT_EQ(m_root.m_messages.m_stringRequests[0].second, 1);
}

TEST_F(PluginTest, MissingCommandSiteSkipsOnlyThatSite)
{
    m_root.m_sites.erase(host::kCommandSiteMenu);
    ASSERT_EQ(m_plugin->Initialise(&m_root), 1);
    m_plugin->OnNotify(80000);
    EXPECT_EQ(m_root.m_toolbar.m_records.size(), 1u);
}

TEST_F(PluginTest, CommandsBeforeFinanceRegisterNoIndex)
{
    ASSERT_EQ(m_plugin->Initialise(&m_root), 1);
    m_plugin->OnNotify(80000);
    EXPECT_EQ(m_root.m_menu.m_records.size(), 1u);
    EXPECT_TRUE(m_root.m_finance.m_registrations.empty());
    EXPECT_EQ(static_cast<CVeltrumObj*>(m_plugin)->TEST_ReloadFlag(), 1); // not loaded

    m_plugin->OnNotify(50000);
    EXPECT_EQ(plugin::Host().finance, &m_root.m_finance);
    EXPECT_TRUE(m_root.m_finance.m_registrations.empty());
}

TEST_F(PluginTest, FinanceThenCommandsRegisterTheIndexAndTheIndicator)
{
    ASSERT_EQ(m_plugin->Initialise(&m_root), 1);
    m_plugin->OnNotify(50000);
    ASSERT_EQ(plugin::Host().finance, &m_root.m_finance);
    // The indicator went into the dictionary and its provider into the
    // container, under the category asked for by name.
    ASSERT_EQ(m_root.m_finance.m_registry.m_categoryRequests.size(), 1u);
    EXPECT_EQ(m_root.m_finance.m_registry.m_categoryRequests[0].first, kFinArgCategory);
    EXPECT_EQ(m_root.m_finance.m_registry.m_categoryRequests[0].second, 2);
    ASSERT_EQ(m_root.m_finance.m_registry.m_container.m_taken.size(), 1u);
    EXPECT_EQ(m_root.m_finance.m_registry.m_container.m_offered[0].second, 42);
    EXPECT_EQ(m_root.m_finance.m_dictionary.m_added.size(), 1u);

    m_plugin->OnNotify(80000);
    ASSERT_EQ(m_root.m_finance.m_registrations.size(), 1u);
    EXPECT_EQ(m_root.m_finance.m_registrations[0].code, "900001");
    EXPECT_EQ(m_root.m_finance.m_registrations[0].name, kCustomIndexName);
    EXPECT_EQ(m_root.m_finance.m_registrations[0].helper,
              As<host::IGoodsInfoExternalDataHelper>(194));
    EXPECT_EQ(static_cast<CVeltrumObj*>(m_plugin)->TEST_ReloadFlag(), 0);
}

TEST_F(PluginTest, RefusedProviderIsDestroyedAndLeavesTheDictionary)
{
    m_root.m_finance.m_registry.m_container.m_accept = false;
    ASSERT_EQ(m_plugin->Initialise(&m_root), 1);
    m_plugin->OnNotify(50000);
    ASSERT_EQ(m_root.m_finance.m_registry.m_container.m_offered.size(), 1u);
    EXPECT_TRUE(m_root.m_finance.m_dictionary.m_added.empty());
    EXPECT_EQ(m_root.m_finance.m_dictionary.m_removed.size(), 1u);
}

TEST_F(PluginTest, NoRegistryRegistersNoIndicatorButKeepsFinance)
{
    m_root.m_finance.m_hasRegistry = false;
    ASSERT_EQ(m_plugin->Initialise(&m_root), 1);
    m_plugin->OnNotify(50000);
    EXPECT_EQ(plugin::Host().finance, &m_root.m_finance);
    EXPECT_TRUE(m_root.m_finance.m_dictionary.m_added.empty());
}

TEST_F(PluginTest, NoFactoryLeavesFinanceMissing)
{
    m_root.m_market.m_subObjects.erase({23, 193});
    ASSERT_EQ(m_plugin->Initialise(&m_root), 1);
    m_plugin->OnNotify(50000);
    m_plugin->OnNotify(80000);
    m_plugin->OnNotify(12345);
    EXPECT_EQ(plugin::Host().finance, nullptr);
    EXPECT_TRUE(m_root.m_finance.m_registrations.empty());
}

class CContext : public host::ICommandContext {
public:
    explicit CContext(int32_t action) : m_action(action) {}
    int32_t GetAction() override { return m_action; }
    int32_t m_action;
};

TEST_F(PluginTest, QueryCloseAndExecuteWithoutMainDialog)
{
    ASSERT_EQ(m_plugin->Initialise(&m_root), 1);
    EXPECT_EQ(As<host::IPluginQueryClose>(278)->QueryClose(), 1);
    // Other actions do nothing; this build has no main dialog to create.
    CContext other(2);
    As<host::ICommandItemProvider>(3)->Execute(&other);
    EXPECT_EQ(static_cast<CVeltrumObj*>(m_plugin)->TEST_MainDialog(), nullptr);
    EXPECT_EQ(As<host::IPluginQueryClose>(278)->QueryClose(), 1);
}

TEST_F(PluginTest, IdleAndPreTranslateForwardTheirAnswer)
{
    auto* regular = As<host::IPluginRegularDLL>(91);
    EXPECT_EQ(regular->PreTranslateMessage(nullptr), 0);
    EXPECT_EQ(regular->OnIdle(0), 0);
}

} // namespace
