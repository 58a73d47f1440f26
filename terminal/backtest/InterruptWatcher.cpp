// Waiting for Ctrl-C on a thread of its own.
#include "terminal/backtest/InterruptWatcher.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>

namespace terminal::backtest {

CInterruptWatcher::CInterruptWatcher()
{
    sigemptyset(&m_set);
    sigaddset(&m_set, SIGINT);
    sigaddset(&m_set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &m_set, &m_previous);
    // An interrupt that came before the watcher stops the run before it
    // starts, without waiting for the thread below to be scheduled.
    const timespec now = {0, 0};
    if (sigtimedwait(&m_set, nullptr, &now) > 0)
        m_stop.store(1);
    m_waiter = std::thread([this] {
        for (;;) {
            int signal = 0;
            if (sigwait(&m_set, &signal) != 0 || m_ending.load())
                return;
            if (m_committed.load()) {
                static const char kNote[] =
                    "\ninterrupted: the run is finished and its outputs are saved\n";
                [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, kNote, sizeof(kNote) - 1);
            } else if (m_stop.exchange(1) == 0) {
                static const char kNote[] = "\ninterrupted: stopping after the current day\n";
                [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, kNote, sizeof(kNote) - 1);
            }
        }
    });
}

CInterruptWatcher::~CInterruptWatcher()
{
    m_ending.store(true);
    // Wakes the waiter; the signal is blocked, so it only reaches sigwait.
    pthread_kill(m_waiter.native_handle(), SIGINT);
    m_waiter.join();
    // Signals that arrived meanwhile stay pending for the previous mask to
    // decide about; the run is over either way. After a committed run they
    // are taken here: the command ends with its own exit code.
    if (m_committed.load()) {
        const timespec now = {0, 0};
        while (sigtimedwait(&m_set, nullptr, &now) > 0) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

} // namespace terminal::backtest
