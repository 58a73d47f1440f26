// CRunLock: one back-test at a time per host directory. Runs that write the
// index file and the reports take an advisory lock on a file beside the
// index file; the main dialog's runs, the batch entry's and anyone waiting
// for them all go through this class, so they follow one rule.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// The lock file below the host directory (GBK, with or without its trailing
// separator): "Quantor\External\backtest.lock".
std::string RunLockPath(std::string_view hostDirGbk);

class CRunLock {
public:
    enum class EResult {
        Taken,  // this object holds the lock
        Busy,   // another run holds it
        Failed, // the lock file cannot be made (error() says why)
        Stopped // waiting was given up because *stop became non-zero
    };

    CRunLock() = default;
    ~CRunLock();
    CRunLock(const CRunLock&) = delete;
    CRunLock& operator=(const CRunLock&) = delete;

    // Takes the lock of the host directory without waiting.
    EResult TryLock(std::string_view hostDirGbk);
    // Waits until the lock is free and takes it; stop (may be null) is looked
    // at every few milliseconds.
    EResult Lock(std::string_view hostDirGbk, const std::atomic<uint8_t>* stop);
    void Unlock();
    bool Held() const { return m_fd >= 0; }
    // Why the last attempt failed (UTF-8, names the file), empty otherwise.
    const std::string& Error() const { return m_error; }

private:
    int m_fd = -1;
    std::string m_error;
};

} // namespace engine
