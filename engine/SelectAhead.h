// CSelectAhead: work items done ahead of the one who needs them, in order.
// The run's switch days are known before its day loop starts, and a day's
// target list does not depend on the portfolio, so helper threads work out
// the lists of coming switch days while the loop trades the earlier ones:
// each helper takes a run of consecutive days in turn (the reads of one
// goods on neighbouring days share memory), and the loop waits only for a
// day that is not done yet - or works it itself when no helper has taken it.
// An item's result is the same whichever thread works it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CSelectAhead {
public:
    // Works items [begin, end) on behalf of worker (0: the waiting thread,
    // 1..helpers the helpers), so that each worker can keep state of its
    // own and read what neighbouring items share once for all of them.
    using FChunk = std::function<void(unsigned worker, std::size_t begin, std::size_t end)>;

    // Starts helpers threads over items [0, count), claimed chunk items at
    // a time. The waiting thread works a chunk itself when it needs one of
    // its items before a helper took it (every chunk, without helpers).
    CSelectAhead(unsigned helpers, std::size_t count, std::size_t chunk, FChunk work);
    CSelectAhead(const CSelectAhead&) = delete;
    CSelectAhead& operator=(const CSelectAhead&) = delete;
    // Lets the helpers finish the chunk they hold and no more.
    ~CSelectAhead();

    // Returns once item is done.
    void Wait(std::size_t item);

private:
    // Claims the next chunk and works it; false when every chunk is claimed.
    bool WorkNext(unsigned worker);
    void Loop(unsigned worker);

    const std::size_t m_count;
    const std::size_t m_chunk;
    FChunk m_work;
    std::atomic<std::size_t> m_next{0}; // the next chunk to claim
    std::unique_ptr<std::atomic<uint8_t>[]> m_done; // per chunk
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_finished;
    std::vector<std::thread> m_threads;
};
