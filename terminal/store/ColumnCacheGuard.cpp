// The SIGBUS handler of guarded mappings: lock-free, async-signal-safe.
#include "terminal/store/ColumnCacheGuard.h"

#include <csignal>
#include <mutex>
#include <sys/mman.h>

namespace terminal::cacheguard {
namespace {

struct SSlot {
    std::atomic<uintptr_t> start{0}; // 0: free
    std::atomic<std::size_t> size{0};
    std::atomic<bool> damaged{false};
};

constexpr int kSlots = 64;
constexpr uintptr_t kTaking = ~uintptr_t{0}; // a slot being filled
SSlot g_slots[kSlots];
std::atomic<std::atomic<uint8_t>*> g_stop{nullptr};
struct sigaction g_previous {};
std::once_flag g_installed;

void OnSigbus(int signal, siginfo_t* info, void* context)
{
    const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    for (SSlot& slot : g_slots) {
        const uintptr_t start = slot.start.load();
        const std::size_t size = slot.size.load();
        if (start == 0 || start == kTaking || address < start || address - start >= size)
            continue;
        // Zero pages over the whole mapping: every later read finds them
        // instead of a file that is no longer the one mapped.
        if (::mmap(reinterpret_cast<void*>(start), size, PROT_READ,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
            break;
        slot.damaged.store(true);
        if (std::atomic<uint8_t>* stop = g_stop.load())
            stop->store(1);
        return; // the faulting read runs again and finds the zeros
    }
    // Not a guarded mapping: whatever handled SIGBUS before does now.
    if (g_previous.sa_flags & SA_SIGINFO) {
        if (g_previous.sa_sigaction) {
            g_previous.sa_sigaction(signal, info, context);
            return;
        }
    } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(signal);
        return;
    }
    ::signal(SIGBUS, SIG_DFL); // the read faults again and ends the process
}

void Install()
{
    struct sigaction action {};
    action.sa_sigaction = &OnSigbus;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &g_previous);
}

} // namespace

int Register(void* start, std::size_t size)
{
    std::call_once(g_installed, Install);
    for (int i = 0; i < kSlots; ++i) {
        SSlot& slot = g_slots[i];
        uintptr_t expected = 0;
        if (!slot.start.compare_exchange_strong(expected, kTaking))
            continue;
        slot.size.store(size);
        slot.damaged.store(false);
        slot.start.store(reinterpret_cast<uintptr_t>(start));
        return i;
    }
    return -1;
}

void Unregister(int slot)
{
    if (slot >= 0 && slot < kSlots)
        g_slots[slot].start.store(0);
}

bool Damaged(int slot)
{
    return slot >= 0 && slot < kSlots && g_slots[slot].damaged.load();
}

void StopOnFault(std::atomic<uint8_t>* flag)
{
    g_stop.store(flag);
}

} // namespace terminal::cacheguard
