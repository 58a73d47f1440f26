// Keeps a process alive when a file it has mapped is cut short or written
// over while it is read. Reading a page of a mapped file past its end raises
// SIGBUS, which would kill the process; for the mappings registered here the
// handler puts zero-filled memory in place of the whole mapping instead,
// marks it damaged and sets the stop flag given, so the run in progress
// stops and its caller reports the change rather than its results.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace terminal::cacheguard {

// Registers the mapping [start, start + size); the handler is installed on
// the first call. Returns the mapping's slot, or -1 when every slot is taken
// (the mapping is then unguarded).
int Register(void* start, std::size_t size);
// Before the mapping is unmapped.
void Unregister(int slot);
// True once a read of the slot's mapping faulted.
bool Damaged(int slot);

// The flag the handler sets to 1 on a fault in any registered mapping (a
// run's stop flag); null for none. The flag must outlive its registration.
void StopOnFault(std::atomic<uint8_t>* flag);

// Registers flag for StopOnFault for as long as it lives.
class CStopOnFault {
public:
    explicit CStopOnFault(std::atomic<uint8_t>* flag) { StopOnFault(flag); }
    ~CStopOnFault() { StopOnFault(nullptr); }
    CStopOnFault(const CStopOnFault&) = delete;
    CStopOnFault& operator=(const CStopOnFault&) = delete;
};

} // namespace terminal::cacheguard
