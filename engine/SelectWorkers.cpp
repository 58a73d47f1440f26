// CSelectWorkers: fixed ranges handed to persistent helper threads.
#include "engine/SelectWorkers.h"

#include <algorithm>

#include <sched.h>

namespace {

// Range k of parts over [0, count).
std::pair<std::size_t, std::size_t> RangeOf(std::size_t count, unsigned parts, unsigned k)
{
    // Each range ends where the next begins, so no item is lost or doubled: 10 items in 4 parts
    // give 0-2, 2-5, 5-7 and 7-10. With fewer items than parts some ranges are empty.
    return {count * k / parts, count * (k + 1) / parts};
}

} // namespace

// The extra part is the thread that calls Run, which works range 0.
CSelectWorkers::CSelectWorkers(unsigned helpers) : m_parts(helpers + 1)
{
    m_threads.reserve(helpers);
    for (unsigned i = 0; i < helpers; ++i)
        m_threads.emplace_back([this, i] { Loop(i + 1); });
}

CSelectWorkers::~CSelectWorkers()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_start.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

unsigned CSelectWorkers::UsableCores()
{
    // The processors this process may run on (taskset, a container's
    // limit), not all the machine has: helpers beyond them only wait.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return static_cast<unsigned>(count);
    }
    // Reached when the affinity query fails; this call may itself return 0 for unknown.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1u;
}

unsigned CSelectWorkers::DefaultHelpers()
{
    const unsigned cores = UsableCores();
    // One core is left for the calling thread: 2 cores give 1 helper, 8 give 3.
    return cores > 1 ? std::min(cores - 1, 3u) : 0u;
}

// The members hold a single job, so calls must not overlap. Only a pointer to work is kept, which
// stays valid because Run returns after every helper has finished.
void CSelectWorkers::Run(std::size_t count, const FRange& work)
{
    const unsigned parts = m_parts;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_work = &work;
        m_count = count;
        m_pending = parts - 1;
        // A changed generation tells a helper that a job is new, so a stray wake-up does not make
        // it repeat its range.
        ++m_generation;
    }
    m_start.notify_all();
    const auto own = RangeOf(count, parts, 0);
    work(own.first, own.second);
    std::unique_lock<std::mutex> lock(m_mutex);
    // Without helpers m_pending is already 0 and this returns at once.
    m_done.wait(lock, [this] { return m_pending == 0; });
    m_work = nullptr;
}

void CSelectWorkers::Loop(unsigned index)
{
    const unsigned parts = m_parts;
    unsigned seen = 0;
    for (;;) {
        const FRange* work = nullptr;
        std::size_t count = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_start.wait(lock, [this, seen] { return m_quit || m_generation != seen; });
            if (m_quit)
                return;
            seen = m_generation;
            // Copied under the lock, so the range itself runs unlocked, in parallel with the
            // others.
            work = m_work;
            count = m_count;
        }
        const auto range = RangeOf(count, parts, index);
        (*work)(range.first, range.second);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_pending;
        }
        m_done.notify_one();
    }
}
