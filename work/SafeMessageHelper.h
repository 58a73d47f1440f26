// CSafeMessageHelper: carries messages from any thread to the thread that
// drains it, in posting order, through a locked queue.
#pragma once

#include "work/SafeMessageEvent.h"

#include <cstdint>
#include <deque>
#include <mutex>

struct SXMessageItem {
    int32_t nId;
    int32_t nValue;
    int32_t nData;
};

class CSafeMessageHelper {
public:
    // The node block size of the queue is accepted for the callers' sake;
    // the queue grows by itself.
    explicit CSafeMessageHelper(int32_t blockSize = 10);
    CSafeMessageHelper(const CSafeMessageHelper&) = delete;
    CSafeMessageHelper& operator=(const CSafeMessageHelper&) = delete;
    // Delivers what is still queued with the teardown flag 1.
    virtual ~CSafeMessageHelper();

    void SetReceiver(ISafeMessageEvent* receiver);
    // Callable from any thread; always 1.
    int32_t Post(int32_t id, int32_t data, int32_t value);
    // Delivers everything queued so far on the calling thread; the receiver
    // is called outside the lock and may post (delivered next time).
    void Dispatch();

private:
    std::deque<SXMessageItem> TakeAll();

    ISafeMessageEvent* m_pReceiver = nullptr;
    std::deque<SXMessageItem> m_list;
    std::mutex m_cs;
};
