// Loading plug-in modules: the factory, initialisation, dependencies,
// notification order, unloading, and the errors for missing modules,
// missing exports and refused initialisation.
#include "terminal/host/ModuleLoader.h"
#include "terminal/host/TerminalHost.h"
#include "terminal/model/MarketBuilder.h"
#include "tests/support/HostFakes.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace terminal {
namespace {

using testing::CFakePlugin;

// Drives plug-in modules through the host in two ways: a fake plug-in object is handed straight to
// AttachPlugin, and shared libraries in a folder fixed at build time go through LoadModule. Both
// ways end in a status with an exit code and an error text. What the plug-in was called with is
// read back from a log the fake writes, or from the host's own messages, and compared as a whole
// list, so a missing, extra or misplaced call fails the test. Tests and failure cases build their
// own host, so no plug-in carries over.
const std::string kModuleDir = FAKE_MODULE_DIR;

// One trading day and no stocks are enough, as these tests read no prices.
std::unique_ptr<CTerminalHost> MakeHost()
{
    return CTerminalHost::Create(CMarketBuilder().Calendar({20240102}).Build());
}

TEST(ModuleLoaderTest, NotificationsGoInTheHostsOrderAndOnlyThoseAsked)
{
    struct SCase {
        std::vector<int32_t> requested; // zero-terminated by the test
        std::vector<int32_t> sent;
    };
    // The result follows the host's order, not the caller's: {80000, 50000} and {50000, 80000}
    // both give {50000, 80000}. An id the host does not send, 12345, is dropped without an error.
    const SCase cases[] = {
        {{80000, 50000}, {50000, 80000}},
        {{50000, 80000}, {50000, 80000}},
        {{80000}, {80000}},
        {{12345, 50000}, {50000}},
        {{}, {}},
    };
    for (const SCase& c : cases) {
        std::vector<int32_t> list = c.requested;
        // The list is passed as a bare pointer, so the zero marks its end; the empty case becomes
        // {0}.
        list.push_back(0);
        EXPECT_EQ(CModuleLoader::NotificationOrder(list.data()), c.sent);
    }
    EXPECT_TRUE(CModuleLoader::NotificationOrder(nullptr).empty());
}

TEST(ModuleLoaderTest, AttachedPluginIsInitialisedNotifiedAndReleasedAfterQueryClose)
{
    // Declared before the host and so destroyed after it: the plug-in can still write here while
    // the host is being destroyed.
    std::vector<std::string> log;
    auto host = MakeHost();
    auto* plugin = new CFakePlugin(&log);
    plugin->notifications = {80000, 50000, 0};
    ASSERT_TRUE(host->AttachPlugin(plugin).ok());
    EXPECT_EQ(plugin->root, host.get());
    EXPECT_EQ(host->Plugin(), plugin);
    EXPECT_EQ(host->SentNotifications(), (std::vector<int32_t>{50000, 80000}));
    // The refusal leaves no trace in the log below: no second Initialise, and no Release of the
    // plug-in already attached.
    EXPECT_EQ(host->AttachPlugin(plugin).status, EModuleLoad::AlreadyLoaded);
    host->UnloadModule();
    // The second unload must do nothing, which the single QueryClose and Release in the log prove.
    host->UnloadModule();
    EXPECT_EQ(host->Plugin(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"Initialise", "OnNotify 50000", "OnNotify 80000",
                                             "QueryClose", "Release"}));
}

TEST(ModuleLoaderTest, RefusedInitialiseReleasesThePluginAndGetsItsExitCode)
{
    std::vector<std::string> log;
    auto host = MakeHost();
    auto* plugin = new CFakePlugin(&log);
    // Zero is the refusal. The notification asked for on the next line must then not be sent.
    plugin->initialiseResult = 0;
    plugin->notifications = {50000, 0};
    const SModuleLoadResult result = host->AttachPlugin(plugin);
    EXPECT_EQ(result.status, EModuleLoad::InitialiseRefused);
    EXPECT_EQ(result.exitCode(), 5);
    EXPECT_FALSE(result.error.empty());
    EXPECT_EQ(host->Plugin(), nullptr);
    // A plug-in that refused is not asked QueryClose, but it is still released.
    EXPECT_EQ(log, (std::vector<std::string>{"Initialise", "Release"}));
}

TEST(ModuleLoaderTest, ModuleIsLoadedWithItsPresentDependenciesAndUnloaded)
{
    auto host = MakeHost();
    const SModuleLoadResult result = host->LoadModule(kModuleDir + "/fake_module.so");
    ASSERT_TRUE(result.ok()) << result.error;
    // QuantorUI.dll is absent and "../Quantor.dll" is not a plain name.
    EXPECT_EQ(host->LoadedDependencies(), (std::vector<std::string>{"Quantor.dll"}));
    EXPECT_EQ(host->SentNotifications(), (std::vector<int32_t>{50000, 80000}));
    // This direct question and the one UnloadModule asks are the two QueryClose entries expected
    // below.
    EXPECT_TRUE(host->QueryClose());
    host->UnloadModule();
    EXPECT_EQ(host->Messages(),
              (std::vector<std::string>{"Initialise", "notify 50000", "notify 80000",
                                        "QueryClose", "QueryClose", "Release"}));
    EXPECT_TRUE(host->LoadedDependencies().empty());
    // The same module can be loaded again once closed.
    EXPECT_TRUE(host->LoadModule(kModuleDir + "/fake_module.so").ok());
}

TEST(ModuleLoaderTest, LoadFailuresNameTheFileAndHaveTheirExitCodes)
{
    struct SCase {
        std::string path;
        EModuleLoad status;
        int exitCode;
        std::vector<std::string> messages;
    };
    // A missing path, a folder and a text file all count as a missing module, exit code 3.
    // Quantor.dll gets as far as the search for the export, exit code 4. In these four cases no
    // plug-in code reports anything, so the messages stay empty.
    const SCase cases[] = {
        {kModuleDir + "/absent.so", EModuleLoad::MissingModule, 3, {}},
        {kModuleDir, EModuleLoad::MissingModule, 3, {}},
        {kModuleDir + "/not_a_module.txt", EModuleLoad::MissingModule, 3, {}},
        {kModuleDir + "/Quantor.dll", EModuleLoad::MissingExport, 4, {}},
        {kModuleDir + "/fake_module_refuses.so", EModuleLoad::InitialiseRefused, 5,
         {"Initialise", "Release"}},
    };
    std::filesystem::create_directories(kModuleDir);
    {
        std::FILE* f = std::fopen((kModuleDir + "/not_a_module.txt").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("plain text", f);
        // Closing writes the buffered text out before the loader opens the file.
        std::fclose(f);
    }
    for (const SCase& c : cases) {
        auto host = MakeHost();
        const SModuleLoadResult result = host->LoadModule(c.path);
        EXPECT_EQ(result.status, c.status) << c.path << ": " << result.error;
        EXPECT_EQ(result.exitCode(), c.exitCode) << c.path;
        EXPECT_NE(result.error.find(c.path), std::string::npos) << result.error;
        EXPECT_EQ(host->Plugin(), nullptr);
        EXPECT_EQ(host->Messages(), c.messages) << c.path;
    }
}

} // namespace
} // namespace terminal
