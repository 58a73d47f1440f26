// The worker thread: start, stop request, waiting for the work and the
// waiting destruction.
#include "work/SafeWorkThread.h"

#include <system_error>

CSafeWorkThread::~CSafeWorkThread()
{
    std::thread finished;
    {
        std::lock_guard<std::mutex> lock(m_cs);
        m_bStop.store(1);
        finished = std::move(m_thread);
    }
    // Joining waits for the work however long it takes; the thread is never
    // ended from outside.
    if (finished.joinable())
        finished.join();
}

bool CSafeWorkThread::Start(ISafeWorkItem* item, int32_t userData, PfnWithStop withStop,
                            PfnPlain plain)
{
    if (!item && !withStop && !plain)
        return false;
    std::lock_guard<std::mutex> lock(m_cs);
    if (m_bRunning)
        return false;
    // The previous work has returned; its thread only has to leave.
    if (m_thread.joinable())
        m_thread.join();
    m_pItem = item;
    m_nUserData = userData;
    m_pfnWithStop = withStop;
    m_pfnPlain = plain;
    m_bRunning = 1;
    m_bStop.store(0);
    try {
        m_thread = std::thread(&CSafeWorkThread::ThreadProc, this);
    } catch (const std::system_error&) {
        m_pItem = nullptr;
        m_nUserData = 0;
        m_pfnWithStop = nullptr;
        m_pfnPlain = nullptr;
        m_bRunning = 0;
        m_bStop.store(0);
        return false;
    }
    return true;
}

bool CSafeWorkThread::IsRunning()
{
    std::lock_guard<std::mutex> lock(m_cs);
    return m_bRunning != 0;
}

void CSafeWorkThread::RequestStop()
{
    std::lock_guard<std::mutex> lock(m_cs);
    m_bStop.store(1);
}

void CSafeWorkThread::Wait()
{
    std::unique_lock<std::mutex> lock(m_cs);
    m_idle.wait(lock, [this] { return m_bRunning == 0; });
}

void CSafeWorkThread::ThreadProc()
{
    ISafeWorkItem* item;
    PfnWithStop withStop;
    PfnPlain plain;
    int32_t userData;
    {
        std::lock_guard<std::mutex> lock(m_cs);
        item = m_pItem;
        withStop = m_pfnWithStop;
        plain = m_pfnPlain;
        userData = m_nUserData;
    }
    if (item)
        item->Run(&m_bStop);
    else if (withStop)
        withStop(userData, &m_bStop);
    else
        plain(userData);

    std::lock_guard<std::mutex> lock(m_cs);
    m_bRunning = 0;
    m_bStop.store(0);
    m_pItem = nullptr;
    m_nUserData = 0;
    m_pfnWithStop = nullptr;
    m_pfnPlain = nullptr;
    m_idle.notify_all();
}
