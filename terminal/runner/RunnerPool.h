// CRunnerPool: the idle in-process runners of one host, lent one per run at
// a time. A runner keeps its engine's day-series cache, so calls that come
// one after another on a market (a sweep's shards, back-tests from Python)
// start warm instead of each making fresh engines.
//
//   terminal::runner::CRunnerPool pool(host);
//   {
//       terminal::runner::CRunnerPool::CLease runner = pool.Take();
//       runner->Run(settings, boardPathGbk);
//   } // the runner goes back to the pool
#pragma once

#include "terminal/runner/InProcessRunner.h"

#include <memory>
#include <mutex>
#include <vector>

namespace terminal::runner {

class CRunnerPool {
public:
    // The host must outlive the pool.
    explicit CRunnerPool(terminal::CTerminalHost& host) : m_host(host) {}
    CRunnerPool(const CRunnerPool&) = delete;
    CRunnerPool& operator=(const CRunnerPool&) = delete;

    // A runner lent by the pool until the lease ends.
    class CLease {
    public:
        CLease(CRunnerPool& pool, std::unique_ptr<CInProcessRunner> runner)
            : m_pool(&pool), m_runner(std::move(runner))
        {
        }
        CLease(CLease&&) = default;
        CLease& operator=(CLease&&) = delete;
        ~CLease()
        {
            if (m_runner)
                m_pool->GiveBack(std::move(m_runner));
        }
        CInProcessRunner* operator->() const { return m_runner.get(); }
        CInProcessRunner& operator*() const { return *m_runner; }

    private:
        CRunnerPool* m_pool;
        std::unique_ptr<CInProcessRunner> m_runner;
    };

    // An idle runner, or a new one when every runner is lent; any thread.
    CLease Take();

private:
    void GiveBack(std::unique_ptr<CInProcessRunner> runner);

    terminal::CTerminalHost& m_host;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<CInProcessRunner>> m_idle;
};

} // namespace terminal::runner
