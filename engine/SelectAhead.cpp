// CSelectAhead: chunks of items claimed in order by helpers and the waiter.
#include "engine/SelectAhead.h"

#include <algorithm>

// The chunk count is rounded up: 10 items in chunks of 4 make 3 chunks. Threads start in the body,
// after the flags are cleared.
CSelectAhead::CSelectAhead(unsigned helpers, std::size_t count, std::size_t chunk, FChunk work)
    : m_count(count), m_chunk(std::max<std::size_t>(chunk, 1)), m_work(std::move(work)),
      m_done(new std::atomic<uint8_t>[(count + m_chunk - 1) / m_chunk + 1])
{
    const std::size_t chunks = (m_count + m_chunk - 1) / m_chunk;
    for (std::size_t c = 0; c <= chunks; ++c)
        m_done[c].store(0, std::memory_order_relaxed);
    m_threads.reserve(helpers);
    for (unsigned i = 0; i < helpers; ++i)
        m_threads.emplace_back([this, i] { Loop(i + 1); });
}

CSelectAhead::~CSelectAhead()
{
    m_stop.store(true);
    for (std::thread& t : m_threads)
        t.join();
}

bool CSelectAhead::WorkNext(unsigned worker)
{
    const std::size_t chunks = (m_count + m_chunk - 1) / m_chunk;
    // fetch_add gives each chunk to one thread only. The counter may run past the last chunk,
    // which the test below catches.
    const std::size_t c = m_next.fetch_add(1);
    if (c >= chunks)
        return false;
    m_work(worker, c * m_chunk, std::min(m_count, (c + 1) * m_chunk));
    {
        // Setting the flag under the mutex keeps a waiter from missing the notification between
        // its test and its sleep.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done[c].store(1, std::memory_order_release);
    }
    m_finished.notify_all();
    return true;
}

void CSelectAhead::Loop(unsigned worker)
{
    while (!m_stop.load(std::memory_order_relaxed) && WorkNext(worker)) {
    }
}

void CSelectAhead::Wait(std::size_t item)
{
    const std::size_t c = item / m_chunk;
    for (;;) {
        if (m_done[c].load(std::memory_order_acquire))
            return;
        // Not taken yet: working the next chunks here is as fast as waiting.
        if (m_next.load() <= c) {
            // This may claim an earlier chunk than c, so the loop tests again: needing chunk 2
            // with none claimed, a lone waiter works 0, 1 and 2.
            WorkNext(0);
            continue;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_finished.wait(lock, [&] { return m_done[c].load(std::memory_order_acquire) != 0; });
        return;
    }
}
