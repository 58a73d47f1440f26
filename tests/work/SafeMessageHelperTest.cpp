// The message relay: order, draining, receivers that post, teardown delivery
// and posts from two threads.
#include "work/SafeMessageHelper.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Msg = std::array<int32_t, 4>; // teardown, id, data, value

// The recorder notes each delivered message with its teardown flag, and the tests compare that
// list with what was posted. Post only queues; delivery happens in Dispatch, or in the relay's
// destructor with the flag set to 1. Each test declares the recorder before the relay, so that it
// is still alive when the relay delivers its last messages.
class CRecorder : public ISafeMessageEvent {
public:
    void OnSafeMessage(int32_t teardown, int32_t id, int32_t data, int32_t value) override
    {
        m_got.push_back({teardown, id, data, value});
        // Only id 1 triggers a post, and the reply has id 2, so the exchange ends after one reply.
        if (m_relay && id == 1)
            m_relay->Post(2, data, value);
    }
    std::vector<Msg> m_got;
    CSafeMessageHelper* m_relay = nullptr;
};

TEST(SafeMessageHelper, DeliversInPostingOrderAtDispatch)
{
    CRecorder rec;
    CSafeMessageHelper relay(10);
    relay.SetReceiver(&rec);
    relay.Dispatch();
    EXPECT_TRUE(rec.m_got.empty());
    EXPECT_EQ(relay.Post(101, 5, 249), 1);
    relay.Post(100, 0, 1);
    relay.Post(100, 0, 2);
    EXPECT_TRUE(rec.m_got.empty());
    relay.Dispatch();
    const std::vector<Msg> want = {{0, 101, 5, 249}, {0, 100, 0, 1}, {0, 100, 0, 2}};
    EXPECT_EQ(rec.m_got, want);
    // Nothing is delivered twice: the queue was emptied by the dispatch before.
    relay.Dispatch();
    EXPECT_EQ(rec.m_got.size(), 3u);
}

TEST(SafeMessageHelper, WithoutReceiverDispatchDrops)
{
    CRecorder rec;
    {
        CSafeMessageHelper relay(10);
        relay.Post(100, 0, 1);
        relay.Dispatch();
        // The receiver comes after the dispatch that dropped the message, so neither the next
        // dispatch nor the teardown may deliver it.
        relay.SetReceiver(&rec);
        relay.Dispatch();
        EXPECT_TRUE(rec.m_got.empty());
    }
    EXPECT_TRUE(rec.m_got.empty());
}

TEST(SafeMessageHelper, PostFromReceiverWaitsForNextDispatch)
{
    CRecorder rec;
    CSafeMessageHelper relay(10);
    rec.m_relay = &relay;
    relay.SetReceiver(&rec);
    relay.Post(1, 7, 8);
    relay.Dispatch();
    EXPECT_EQ(rec.m_got, (std::vector<Msg>{{0, 1, 7, 8}}));
    relay.Dispatch();
    EXPECT_EQ(rec.m_got, (std::vector<Msg>{{0, 1, 7, 8}, {0, 2, 7, 8}}));
}

TEST(SafeMessageHelper, TeardownDeliversPendingWithFlag)
{
    CRecorder rec;
    {
        CSafeMessageHelper relay(10);
        relay.SetReceiver(&rec);
        relay.Post(103, 1, 0);
        relay.Dispatch();
        // These two are left undispatched, so only the end of the scope can deliver them, in
        // posting order and flagged.
        relay.Post(103, 0, 0);
        relay.Post(102, 0, 0);
    }
    const std::vector<Msg> want = {{0, 103, 1, 0}, {1, 103, 0, 0}, {1, 102, 0, 0}};
    EXPECT_EQ(rec.m_got, want);
}

TEST(SafeMessageHelper, PostsFromAnotherThreadKeepTheirOrder)
{
    CRecorder rec;
    CSafeMessageHelper relay(10);
    relay.SetReceiver(&rec);
    const int count = 5000;
    std::thread worker([&] {
        for (int i = 0; i < count; ++i)
            relay.Post(100, 0, i);
    });
    // Dispatch runs on this thread, so m_got is touched by one thread only and needs no lock.
    // Posting and dispatching overlap, and the loop ends once all 5000 have arrived.
    while (rec.m_got.size() < static_cast<size_t>(count))
        relay.Dispatch();
    worker.join();
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(rec.m_got[i][3], i);
}

} // namespace
