// Lending and taking back the pool's runners.
#include "terminal/runner/RunnerPool.h"

namespace terminal::runner {

CRunnerPool::CLease CRunnerPool::Take()
{
    std::unique_ptr<CInProcessRunner> runner;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_idle.empty()) {
            runner = std::move(m_idle.back());
            m_idle.pop_back();
        }
    }
    if (!runner)
        runner = std::make_unique<CInProcessRunner>(m_host);
    return CLease(*this, std::move(runner));
}

void CRunnerPool::GiveBack(std::unique_ptr<CInProcessRunner> runner)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_idle.push_back(std::move(runner));
}

} // namespace terminal::runner
