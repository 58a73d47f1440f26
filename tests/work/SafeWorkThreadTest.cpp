// The worker thread: one work at a time, stop requests, the three forms of
// work, waiting for the work and destruction while a work runs.
#include "work/SafeWorkThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// A work that runs until it is released by the test or sees a stop.
class CGateWork : public ISafeWorkItem {
public:
    void Run(const std::atomic<uint8_t>* stop) override
    {
        m_started.store(true);
        m_stopAtStart.store(stop->load());
        while (!m_release.load() && !(m_honourStop && stop->load()))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_sawStop.store(stop->load() != 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(m_lingerMs));
        m_returned.store(true);
    }
    void WaitStarted() const
    {
        while (!m_started.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bool m_honourStop = true;
    int m_lingerMs = 0;
    std::atomic<bool> m_release{false};
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_stopAtStart{false};
    std::atomic<bool> m_sawStop{false};
    std::atomic<bool> m_returned{false};
};

void WaitIdle(CSafeWorkThread& thread)
{
    while (thread.IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(SafeWorkThread, NothingToRunIsRefused)
{
    CSafeWorkThread thread;
    EXPECT_FALSE(thread.Start(nullptr, 7, nullptr, nullptr));
    EXPECT_FALSE(thread.IsRunning());
}

TEST(SafeWorkThread, SecondStartWhileRunningIsRefused)
{
    CSafeWorkThread thread;
    CGateWork first;
    CGateWork second;
    ASSERT_TRUE(thread.StartItem(&first));
    first.WaitStarted();
    EXPECT_FALSE(thread.StartItem(&second));
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_FALSE(first.m_sawStop.load());
    first.m_release.store(true);
    WaitIdle(thread);
    EXPECT_TRUE(first.m_returned.load());
    EXPECT_FALSE(first.m_sawStop.load());
    EXPECT_FALSE(second.m_started.load());
}

TEST(SafeWorkThread, StopRequestEndsTheWorkAndDoesNotOutliveIt)
{
    CSafeWorkThread thread;
    // A stop with nothing running is cleared by the next start.
    thread.RequestStop();
    CGateWork work;
    ASSERT_TRUE(thread.StartItem(&work));
    work.WaitStarted();
    EXPECT_FALSE(work.m_stopAtStart.load());
    thread.RequestStop();
    WaitIdle(thread);
    EXPECT_TRUE(work.m_sawStop.load());

    // A stop during one run does not reach the next.
    CGateWork next;
    ASSERT_TRUE(thread.StartItem(&next));
    next.WaitStarted();
    EXPECT_FALSE(next.m_stopAtStart.load());
    next.m_release.store(true);
    WaitIdle(thread);
    EXPECT_FALSE(next.m_sawStop.load());
}

std::atomic<int32_t> g_plainSeen{0};
std::atomic<int32_t> g_withStopSeen{0};
void PlainWork(int32_t user) { g_plainSeen.store(user); }
void WithStopWork(int32_t user, const std::atomic<uint8_t>* stop)
{
    g_withStopSeen.store(stop ? user : -1);
}

TEST(SafeWorkThread, RunsTheFirstGivenFormOfWork)
{
    CSafeWorkThread thread;
    CGateWork item;
    item.m_release.store(true);
    g_plainSeen = 0;
    g_withStopSeen = 0;
    ASSERT_TRUE(thread.Start(&item, 5, &WithStopWork, &PlainWork));
    WaitIdle(thread);
    EXPECT_TRUE(item.m_returned.load());
    EXPECT_EQ(g_withStopSeen.load(), 0);
    EXPECT_EQ(g_plainSeen.load(), 0);

    ASSERT_TRUE(thread.Start(nullptr, 6, &WithStopWork, &PlainWork));
    WaitIdle(thread);
    EXPECT_EQ(g_withStopSeen.load(), 6);
    EXPECT_EQ(g_plainSeen.load(), 0);

    ASSERT_TRUE(thread.Start(nullptr, 8, nullptr, &PlainWork));
    WaitIdle(thread);
    EXPECT_EQ(g_plainSeen.load(), 8);
}

TEST(SafeWorkThread, DestructionWaitsForTheRunningWork)
{
    CGateWork work;
    work.m_lingerMs = 50; // keeps running a while after it saw the stop
    auto thread = std::make_unique<CSafeWorkThread>();
    ASSERT_TRUE(thread->StartItem(&work));
    work.WaitStarted();
    thread.reset();
    EXPECT_TRUE(work.m_sawStop.load());
    EXPECT_TRUE(work.m_returned.load());
}

TEST(SafeWorkThread, DestructionWaitsEvenForWorkIgnoringTheStop)
{
    CGateWork work;
    work.m_honourStop = false;
    auto thread = std::make_unique<CSafeWorkThread>();
    ASSERT_TRUE(thread->StartItem(&work));
    work.WaitStarted();
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        work.m_release.store(true);
    });
    thread.reset();
    EXPECT_TRUE(work.m_returned.load());
    EXPECT_TRUE(work.m_sawStop.load());
    releaser.join();
}

TEST(SafeWorkThread, WaitReturnsOnceTheWorkHasReturned)
{
    CSafeWorkThread thread;
    thread.Wait(); // nothing running: at once

    CGateWork work;
    work.m_honourStop = false;
    work.m_lingerMs = 30; // still running a while after its release
    ASSERT_TRUE(thread.StartItem(&work));
    work.WaitStarted();
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        work.m_release.store(true);
    });
    thread.Wait();
    EXPECT_TRUE(work.m_returned.load());
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(work.m_sawStop.load()); // waiting is no stop request
    releaser.join();

    // The thread takes the next work after a wait.
    CGateWork next;
    next.m_release.store(true);
    ASSERT_TRUE(thread.StartItem(&next));
    thread.Wait();
    EXPECT_TRUE(next.m_returned.load());
}

} // namespace
