// CInterruptWatcher: turns Ctrl-C (SIGINT) and SIGTERM into a stop request
// for the running back-test. The signals are blocked in every thread and
// taken by one waiting thread, so no handler and no global flag are needed.
#pragma once

#include <atomic>
#include <cstdint>
#include <csignal>
#include <thread>

namespace terminal::backtest {

class CInterruptWatcher {
public:
    // Call before any other thread starts, so that they inherit the mask.
    CInterruptWatcher();
    ~CInterruptWatcher();
    CInterruptWatcher(const CInterruptWatcher&) = delete;
    CInterruptWatcher& operator=(const CInterruptWatcher&) = delete;

    const std::atomic<uint8_t>* StopFlag() const { return &m_stop; }
    // The same flag for what else may stop the run (a damaged column cache).
    std::atomic<uint8_t>* StopFlagToRaise() { return &m_stop; }
    bool Interrupted() const { return m_stop.load() != 0; }
    // Once the run's outputs are committed: an interrupt from now on stops
    // nothing and says so, and none that arrived ends the process later.
    void RunCommitted() { m_committed.store(true); }

private:
    std::atomic<uint8_t> m_stop{0};
    std::atomic<bool> m_ending{false};
    std::atomic<bool> m_committed{false};
    sigset_t m_set{};
    sigset_t m_previous{};
    std::thread m_waiter;
};

} // namespace terminal::backtest
