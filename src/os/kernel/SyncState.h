// SyncState: the state of an event or a mutex, laid out so that it can live in a file mapped by every process
// that holds the object.
#pragma once

#include <atomic>
#include <cstdint>

namespace os::kernel {

enum class SyncKind : std::uint32_t { ManualResetEvent = 1, AutoResetEvent = 2, Mutex = 3 };

// Every field but `generation` is read and written only under the object's state lock. `generation` is the
// futex word that waiters in other processes watch: it changes (under the lock) with every change that may
// let a waiter through (a set, a release, an abandonment).
struct SyncState {
    static constexpr std::uint32_t kMagic = 0x4f4b4850; // "PHKO"

    std::uint32_t magic = kMagic;
    SyncKind kind = SyncKind::ManualResetEvent;
    std::atomic<std::uint32_t> generation{0};
    std::uint32_t signalled = 0;  // events: 1 while set
    std::uint32_t sets = 0;       // events: SetEvent calls so far (wraps)
    std::int32_t ownerPid = 0;    // mutexes: 0 when free
    std::int32_t ownerTid = 0;
    std::uint32_t recursion = 0;
    std::uint32_t abandoned = 0;  // the last owner ended without releasing
    std::uint64_t ownerStartTime = 0; // start time of the owner's process, to tell it from a reused pid
};

static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

} // namespace os::kernel
