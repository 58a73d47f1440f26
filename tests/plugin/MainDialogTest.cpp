// The plug-in object's handling of its main dialog, with a recording dialog
// behind the factory: created once on the run action, shown again later,
// asked to stop on close, destroyed with the object.
#include "host/HostTypes.h"
#include "plugin/HostPointers.h"
#include "plugin/VeltrumObj.h"
#include "tests/support/FixtureHost.h"
#include "tests/support/HostPointerScope.h"
#include "ui/MainDialogFactory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SDialogLog {
    std::vector<std::string> calls;
    host::HostWnd owner = nullptr;
    host::HModuleInstance instance = nullptr;
    bool refuse = false;
};

SDialogLog& Log()
{
    static SDialogLog log;
    return log;
}

class CRecordingDialog final : public plugin::IMainDialog {
public:
    ~CRecordingDialog() override { Log().calls.push_back("deleted"); }
    void Activate() override { Log().calls.push_back("activate"); }
    void CenterShowRaise() override { Log().calls.push_back("show"); }
    void StopRun() override { Log().calls.push_back("stop"); }
    void DestroyWindow() override { Log().calls.push_back("destroy"); }
};

class CContext : public host::ICommandContext {
public:
    explicit CContext(int32_t action) : m_action(action) {}
    int32_t GetAction() override { return m_action; }
    int32_t m_action;
};

class CMainWindowRoot : public fixture::CRoot {
public:
    host::HostWnd GetMainWindow() override { return reinterpret_cast<host::HostWnd>(0x1234); }
};

class MainDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log() = SDialogLog{};
        m_obj = new CVeltrumObj;
        ASSERT_EQ(m_obj->Initialise(&m_root), 1);
    }
    void TearDown() override
    {
        if (m_obj)
            m_obj->Release();
        plugin::Host().reload = nullptr;
    }
    void Execute(int32_t action)
    {
        CContext context(action);
        static_cast<host::ICommandItemProvider*>(m_obj)->Execute(&context);
    }

    CHostPointerScope m_pointers{SModuleHost{}};
    CMainWindowRoot m_root;
    CVeltrumObj* m_obj = nullptr;
};

TEST_F(MainDialogTest, CreatedOnceThenOnlyShownAgain)
{
    Execute(host::kCommandActionRun);
    Execute(host::kCommandActionRun);
    EXPECT_EQ(Log().calls, (std::vector<std::string>{"created", "show", "activate", "show"}));
    EXPECT_EQ(Log().owner, reinterpret_cast<host::HostWnd>(0x1234));
    EXPECT_NE(Log().instance, nullptr);
}

TEST_F(MainDialogTest, OtherActionsDoNothing)
{
    Execute(0);
    Execute(2);
    EXPECT_TRUE(Log().calls.empty());
    EXPECT_EQ(m_obj->QueryClose(), 1);
    EXPECT_TRUE(Log().calls.empty()); // no dialog to stop
}

TEST_F(MainDialogTest, QueryCloseStopsTheRunAndReleaseDestroysTheDialog)
{
    Execute(host::kCommandActionRun);
    EXPECT_EQ(m_obj->QueryClose(), 1);
    m_obj->Release();
    m_obj = nullptr;
    EXPECT_EQ(Log().calls,
              (std::vector<std::string>{"created", "show", "stop", "destroy", "deleted"}));
}

TEST_F(MainDialogTest, AWindowThatCannotBeCreatedIsTriedAgainNextTime)
{
    Log().refuse = true;
    Execute(host::kCommandActionRun);
    EXPECT_EQ(m_obj->TEST_MainDialog(), nullptr);
    Log().refuse = false;
    Execute(host::kCommandActionRun);
    EXPECT_EQ(Log().calls, (std::vector<std::string>{"created", "show"}));
}

} // namespace

// The factory the plug-in object asks for its main dialog.
std::unique_ptr<plugin::IMainDialog> plugin::CreateMainDialog(host::HostWnd owner,
                                                              host::HModuleInstance instance,
                                                              const SModuleHost&)
{
    if (Log().refuse)
        return nullptr;
    Log().calls.push_back("created");
    Log().owner = owner;
    Log().instance = instance;
    return std::make_unique<CRecordingDialog>();
}
