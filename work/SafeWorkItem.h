// ISafeWorkItem: a piece of work run by CSafeWorkThread.
#pragma once

#include <atomic>
#include <cstdint>

class ISafeWorkItem {
public:
    // Runs on the worker thread. *stop becomes non-zero when a stop is
    // requested; the work polls it and returns when it chooses.
    virtual void Run(const std::atomic<uint8_t>* stop) = 0;

protected:
    ~ISafeWorkItem() = default;
};
