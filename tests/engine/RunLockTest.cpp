// The run lock of a host directory: two holders exclude each other within a
// process as across processes, a killed holder leaves it free, and a waiter
// gets it once it is free or gives up when asked to stop.
#include "engine/RunLock.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using engine::CRunLock;
using EResult = engine::CRunLock::EResult;

class RunLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_home = m_temp.Path();
    }
    std::string Home() const { return m_home.string() + "/"; }

    testsupport::CTempFolder m_temp{"veltrum-run-lock"};
    fs::path m_home;
};

TEST_F(RunLockTest, OneHolderAtATimeWithinAProcess)
{
    CRunLock first, second;
    EXPECT_EQ(first.TryLock(Home()), EResult::Taken);
    EXPECT_TRUE(fs::exists(m_home / "Quantor" / "External" / "backtest.lock"));
    EXPECT_EQ(second.TryLock(Home()), EResult::Busy);
    EXPECT_FALSE(second.Held());
    first.Unlock();
    EXPECT_EQ(second.TryLock(Home()), EResult::Taken);
    // Another home has its own lock.
    CRunLock elsewhere;
    EXPECT_EQ(elsewhere.TryLock(Home() + "other/"), EResult::Taken);
}

TEST_F(RunLockTest, AKilledHolderLeavesItFree)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CRunLock held;
        const char ok = held.TryLock(Home()) == EResult::Taken ? '1' : '0';
        (void)::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');
    CRunLock lock;
    EXPECT_EQ(lock.TryLock(Home()), EResult::Busy);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(lock.TryLock(Home()), EResult::Taken);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(RunLockTest, AWaiterGetsItOnceFreeOrStops)
{
    auto holder = std::make_unique<CRunLock>();
    ASSERT_EQ(holder->TryLock(Home()), EResult::Taken);
    std::atomic<uint8_t> stop{0};
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop = 1;
    });
    CRunLock waiter;
    EXPECT_EQ(waiter.Lock(Home(), &stop), EResult::Stopped);
    stopper.join();

    std::thread release([&holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        holder.reset();
    });
    EXPECT_EQ(waiter.Lock(Home(), nullptr), EResult::Taken);
    release.join();
}

TEST_F(RunLockTest, ALockFileThatCannotBeMadeIsAFailureWithItsReason)
{
    // A file where the folder of the lock should be.
    fs::create_directories(m_home / "Quantor");
    std::FILE* file = std::fopen((m_home / "Quantor" / "External").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    CRunLock lock;
    EXPECT_EQ(lock.TryLock(Home()), EResult::Failed);
    EXPECT_NE(lock.Error().find("backtest.lock"), std::string::npos) << lock.Error();
}

} // namespace
