/*
 * Keeps a mutex's owner (pid, tid, process start time), recursion count and abandoned flag in the
 * SyncObject's state, changing them only between LockState and UnlockState. The wait code asks
 * ReadyLocked whether the caller may take the mutex, then AcquireLocked to take it. Release and
 * Abandon clear ownership under the lock and wake waiters only after unlocking. Each new owner is
 * added to the CurrentThread list, and a final Release removes it, so a thread that ends still
 * owning the mutex can abandon it. WakeDescriptor gives a sleeping waiter a pidfd of a foreign
 * owner, so the owner's death wakes it.
 */
#include "os/kernel/MutexObject.h"

#include "os/kernel/CurrentThread.h"
#include "os/kernel/Synch.h"
#include "os/kernel/ProcessIdentity.h"

#include <unistd.h>

namespace os::kernel {

MutexObject::MutexObject() : SyncObject(SyncKind::Mutex, nullptr) {}

MutexObject::MutexObject(std::unique_ptr<NamedObjectFile> file) : SyncObject(SyncKind::Mutex, std::move(file)) {}

bool MutexObject::OwnedByCallerLocked()
{
    // The pid is compared too, so a thread of another process with the same tid value never counts
    // as the owner.
    return State().ownerPid == getpid() && State().ownerTid == static_cast<int>(CurrentThread::Id());
}

bool MutexObject::OwnerEndedLocked()
{
    const SyncState& state = State();
    // Threads of this process abandon their mutexes themselves; only a foreign owner can vanish unnoticed.
    if (state.ownerPid == 0 || state.ownerPid == getpid())
        return false;
    // Passing the start time means a reused pid belonging to a new process is not taken for the
    // owner still being alive.
    return !ProcessIdentity::IsAlive(state.ownerPid, state.ownerStartTime);
}

void MutexObject::TakeInitialOwnership()
{
    LockState();
    SyncState& state = State();
    state.ownerPid = getpid();
    state.ownerTid = static_cast<int>(CurrentThread::Id());
    state.ownerStartTime = ProcessIdentity::SelfStartTime();
    state.recursion = 1;
    state.abandoned = 0;
    UnlockState();
    CurrentThread::AddOwnedMutex(std::static_pointer_cast<MutexObject>(shared_from_this()));
}

bool MutexObject::Release()
{
    LockState();
    if (!OwnedByCallerLocked()) {
        UnlockState();
        return false;
    }
    SyncState& state = State();
    // Example: after two acquires, recursion is 2; the first Release leaves it at 1, keeps the
    // owner, returns true and wakes nobody.
    bool freed = --state.recursion == 0;
    if (freed) {
        state.ownerPid = 0;
        state.ownerTid = 0;
        state.ownerStartTime = 0;
        MarkChanged();
    }
    UnlockState();
    if (freed) {
        // Done after unlocking, so the ending thread will not try to abandon a mutex it no longer
        // owns.
        CurrentThread::RemoveOwnedMutex(this);
        WakeWaiters();
    }
    return true;
}

void MutexObject::Abandon(int pid, int tid)
{
    LockState();
    SyncState& state = State();
    // Abandon does nothing unless this exact thread is still the owner.
    bool owned = state.ownerPid == pid && state.ownerTid == tid;
    if (owned) {
        state.ownerPid = 0;
        state.ownerTid = 0;
        state.ownerStartTime = 0;
        state.recursion = 0;
        // The flag stays set until the next AcquireLocked reports it and clears it.
        state.abandoned = 1;
        MarkChanged();
    }
    UnlockState();
    if (owned)
        WakeWaiters();
}

bool MutexObject::ReadyLocked(const WaitSlot&, WaitMode)
{
    // Ready when the mutex is free, when the caller already holds it (a recursive take), or when a
    // foreign owner has ended.
    return State().ownerPid == 0 || OwnedByCallerLocked() || OwnerEndedLocked();
}

bool MutexObject::AcquireLocked(WaitSlot&)
{
    SyncState& state = State();
    if (OwnedByCallerLocked()) {
        // A recursive take reports no abandonment and is not added to the owned list a second
        // time.
        ++state.recursion;
        return false;
    }
    // Called only when ReadyLocked held: a recorded owner here is one that has ended.
    bool abandoned = state.abandoned != 0 || state.ownerPid != 0;
    state.ownerPid = getpid();
    state.ownerTid = static_cast<int>(CurrentThread::Id());
    state.ownerStartTime = ProcessIdentity::SelfStartTime();
    state.recursion = 1;
    state.abandoned = 0;
    CurrentThread::AddOwnedMutex(std::static_pointer_cast<MutexObject>(shared_from_this()));
    return abandoned;
}

int MutexObject::WakeDescriptor(WaitSlot& slot)
{
    LockState();
    int pid = State().ownerPid;
    std::uint64_t startTime = State().ownerStartTime;
    UnlockState();
    if (pid == 0 || pid == getpid())
        return -1; // a release or an abandonment in this process pokes the waiter
    // Reuses the pidfd already opened for the same owner across repeated waits.
    if (slot.watchedPid == pid && slot.watchedPidFd.Valid())
        return slot.watchedPidFd.Get();
    ProcessIdentity::Watch watch = ProcessIdentity::Open(pid, startTime);
    // The owner is already gone, so the waiter is told to check again instead of sleeping.
    if (watch.ended)
        return kCheckAgain;
    slot.watchedPid = pid;
    slot.watchedPidFd = std::move(watch.pidFd);
    return slot.watchedPidFd.Valid() ? slot.watchedPidFd.Get() : -1;
}

KernelObject::GenericMapping MutexObject::Mapping() const
{
    constexpr DWORD kQueryState = 0x0001; // MUTANT_QUERY_STATE
    // Generic read, write, execute and all map to the mutex rights. Execute includes SYNCHRONIZE,
    // so a GENERIC_EXECUTE handle can wait.
    return {STANDARD_RIGHTS_READ | kQueryState, STANDARD_RIGHTS_WRITE, STANDARD_RIGHTS_EXECUTE | SYNCHRONIZE,
            MUTEX_ALL_ACCESS};
}

} // namespace os::kernel
