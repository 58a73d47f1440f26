// CSafeWorkThread: runs one piece of work at a time on a thread of its own,
// with a stop request the work polls; destruction stops and waits for it.
#pragma once

#include "work/SafeWorkItem.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class CSafeWorkThread {
public:
    using PfnPlain = void (*)(int32_t userData);
    using PfnWithStop = void (*)(int32_t userData, const std::atomic<uint8_t>* stop);

    CSafeWorkThread() = default;
    CSafeWorkThread(const CSafeWorkThread&) = delete;
    CSafeWorkThread& operator=(const CSafeWorkThread&) = delete;
    // Requests a stop and blocks until the running work has returned.
    virtual ~CSafeWorkThread();

    // Starts the first given of item, withStop, plain on a new thread. False
    // when nothing is given, a work is already running or no thread could
    // be started.
    bool Start(ISafeWorkItem* item, int32_t userData, PfnWithStop withStop,
               PfnPlain plain);
    bool StartItem(ISafeWorkItem* item) { return Start(item, 0, nullptr, nullptr); }
    bool IsRunning();
    // Only sets the stop flag; does not wait.
    void RequestStop();
    // Blocks until no work is running (at once when none is).
    void Wait();

private:
    void ThreadProc();

    std::mutex m_cs;
    std::condition_variable m_idle; // signalled when a work has returned
    uint8_t m_bRunning = 0;
    // Read by the work without the lock, hence atomic.
    std::atomic<uint8_t> m_bStop{0};
    int32_t m_nUserData = 0;
    PfnPlain m_pfnPlain = nullptr;
    PfnWithStop m_pfnWithStop = nullptr;
    ISafeWorkItem* m_pItem = nullptr;
    std::thread m_thread;
};
