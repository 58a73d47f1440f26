// Ctrl-C around a run: before the run's outputs are committed it stops the
// run; once they are, it stops nothing, is told as such, and does not end
// the process afterwards (the command keeps its own exit code).
#include "terminal/backtest/InterruptWatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace terminal::backtest {
namespace {

// The child's exit status after a SIGINT with or without the commit.
int StatusOfChild(bool committed)
{
    const pid_t child = ::fork();
    if (child == 0) {
        {
            CInterruptWatcher watcher;
            if (committed)
                watcher.RunCommitted();
            ::kill(::getpid(), SIGINT);
            for (int i = 0; i < 200 && !watcher.Interrupted() && !committed; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (committed && watcher.Interrupted())
                ::_exit(3); // a committed run was asked to stop
            if (!committed && !watcher.Interrupted())
                ::_exit(4);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST(InterruptWatcherTest, AnInterruptAfterTheCommitStopsNothingAndEndsNothing)
{
    const int committed = StatusOfChild(true);
    ASSERT_TRUE(WIFEXITED(committed)) << "ended by signal " << WTERMSIG(committed);
    EXPECT_EQ(WEXITSTATUS(committed), 0);
    // Before the commit the interrupt stops the run.
    const int running = StatusOfChild(false);
    EXPECT_FALSE(WIFEXITED(running) && WEXITSTATUS(running) == 4);
}

} // namespace
} // namespace terminal::backtest
