// CSelectWorkers: a few threads that share the per-candidate reads of a
// switch day. The work is split into fixed index ranges and every range
// writes only its own results, so the outcome does not depend on timing.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CSelectWorkers {
public:
    // Work on [begin, end) of the index range.
    using FRange = std::function<void(std::size_t begin, std::size_t end)>;

    // helpers threads besides the caller's own.
    explicit CSelectWorkers(unsigned helpers);
    CSelectWorkers(const CSelectWorkers&) = delete;
    CSelectWorkers& operator=(const CSelectWorkers&) = delete;
    ~CSelectWorkers();

    // Runs work over [0, count) in helpers + 1 ranges, one of them on the
    // calling thread; returns when every range is done.
    void Run(std::size_t count, const FRange& work);

    // Helper threads worth having for this process (0: work alone): on
    // one usable core none, so a pinned run is never slower than one thread.
    static unsigned DefaultHelpers();
    // Processors the process may run on.
    static unsigned UsableCores();

private:
    void Loop(unsigned index);

    unsigned m_parts = 1; // helpers + the caller
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_start;
    std::condition_variable m_done;
    const FRange* m_work = nullptr;
    std::size_t m_count = 0;
    unsigned m_generation = 0;
    unsigned m_pending = 0;
    bool m_quit = false;
};
