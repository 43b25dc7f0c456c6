// KernelObject: the base of every object a HANDLE can refer to (events, mutexes, threads, processes, files),
// with the interface the wait functions use to check, acquire and sleep on an object.
#pragma once

#include "os/Win32Types.h"
#include "os/kernel/UniqueFd.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace os::kernel {

class Waiter;

enum class ObjectType { Event, Mutex, Thread, Process, File };

// What a wait counts as satisfying it: any one object (an event that was set while the wait was in progress
// counts, even if it has been reset since), or all of them at the same moment (only the current state).
enum class WaitMode { Any, All };

// Per object and per wait: what the object needs to remember while one thread waits on it.
struct WaitSlot {
    Waiter* waiter = nullptr;
    bool registered = false;       // BeginWait has run (a first check may come before it)
    std::uint32_t setsAtStart = 0; // events: SetEvent calls seen by BeginWait
    int watchedPid = 0;            // mutexes: the owning process being watched
    UniqueFd watchedPidFd;         // ... and its pidfd
};

// Returned by WakeDescriptor when the object's state may already have changed (for instance the owner of a
// mutex has just ended), so the waiter must check again instead of sleeping.
inline constexpr int kCheckAgain = -2;

class KernelObject : public std::enable_shared_from_this<KernelObject> {
public:
    virtual ~KernelObject() = default;
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;

    virtual ObjectType Type() const = 0;

    // The rights a handle gets for `desired`: generic rights mapped to the object's own, MAXIMUM_ALLOWED and
    // GENERIC_ALL to all of them.
    DWORD MapAccess(DWORD desired) const;

    // Handle accounting: the handle table calls these. The last release calls OnLastHandleClosed; TryAddHandle
    // fails once the count has dropped to zero, so a closing object is never handed out again.
    void AddHandle() { m_handles.fetch_add(1, std::memory_order_relaxed); }
    bool TryAddHandle();
    void ReleaseHandle();

    // Waiting. A waitable object keeps its state behind LockState/UnlockState; ReadyLocked and AcquireLocked
    // are called with the state locked. AcquireLocked returns true when the object was an abandoned mutex.
    virtual bool Waitable() const { return false; }
    virtual void LockState() {}
    virtual void UnlockState() {}
    virtual void BeginWait(WaitSlot&) {}
    virtual void EndWait(WaitSlot&) {}
    virtual bool ReadyLocked(const WaitSlot&, WaitMode) { return false; }
    virtual bool AcquireLocked(WaitSlot&) { return false; }
    // A descriptor to poll besides the waiter's own wake-up (a process's pidfd), -1 for none, or kCheckAgain.
    virtual int WakeDescriptor(WaitSlot&) { return -1; }
    // Objects a wait-all locks together are locked in the order of this key, the same in every process.
    virtual std::string LockOrderKey() const;

protected:
    KernelObject() = default;
    virtual void OnLastHandleClosed() {}
    // Rights of the generic read, write, execute and all masks, in the object's own terms.
    struct GenericMapping {
        DWORD read;
        DWORD write;
        DWORD execute;
        DWORD all;
    };
    virtual GenericMapping Mapping() const = 0;

private:
    std::atomic<int> m_handles{0};
};

} // namespace os::kernel
