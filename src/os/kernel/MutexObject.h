// MutexObject: a mutex, unnamed or named, owned by one thread at a time, recursive, and abandoned when its
// owning thread or process ends.
#pragma once

#include "os/kernel/SyncObject.h"

namespace os::kernel {

// Ownership is recorded as (pid, tid, start time of the owner's process). A thread of this process that ends
// owning the mutex abandons it on its way out (CurrentThread keeps the list). An owner in another process
// that dies cannot do that; a waiter finds out by checking the owner's identity when it wakes and, while it
// sleeps, by polling the owner's pidfd. The next thread through then owns the mutex and learns that it was
// abandoned (WAIT_ABANDONED).
class MutexObject : public SyncObject {
public:
    MutexObject();
    explicit MutexObject(std::unique_ptr<NamedObjectFile> file);

    ObjectType Type() const override { return ObjectType::Mutex; }

    // Makes the calling thread the owner of a mutex that nobody can see yet (creation with ownership).
    void TakeInitialOwnership();
    // False when the calling thread does not own the mutex.
    bool Release();
    // Called for each mutex a thread still owns when it ends.
    void Abandon(int pid, int tid);

    bool ReadyLocked(const WaitSlot& slot, WaitMode mode) override;
    bool AcquireLocked(WaitSlot& slot) override;
    int WakeDescriptor(WaitSlot& slot) override;

protected:
    GenericMapping Mapping() const override;

private:
    bool OwnedByCallerLocked();
    bool OwnerEndedLocked();
};

} // namespace os::kernel
