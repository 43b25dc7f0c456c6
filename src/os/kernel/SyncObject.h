// SyncObject: what events and mutexes share: their state (in this process, or in a shared file when the
// object is named), the state lock, the waiters registered on the object and how they are woken.
#pragma once

#include "os/kernel/KernelObject.h"
#include "os/kernel/NamedObjectFile.h"
#include "os/kernel/SyncState.h"
#include "os/kernel/Waiter.h"

#include <memory>
#include <mutex>

namespace os::kernel {

// Waking: a change that may release a waiter bumps the state's generation under the lock (MarkChanged) and,
// after the lock is released, WakeWaiters pokes the waiters of this process and wakes the generation futex,
// on which the change bridge of every other process that waits on the object sleeps (see ChangeBridge).
class SyncObject : public KernelObject {
public:
    ~SyncObject() override;

    SyncKind Kind() const { return m_kind; }
    bool Named() const { return m_file != nullptr; }
    // Null for an unnamed object.
    const NamedObjectFile* File() const { return m_file.get(); }

    bool Waitable() const override { return true; }
    void LockState() override;
    void UnlockState() override;
    void BeginWait(WaitSlot& slot) override;
    void EndWait(WaitSlot& slot) override;
    std::string LockOrderKey() const override;

    // Valid only while the state lock is held.
    SyncState& State() { return *m_state; }
    void MarkChanged() { m_state->generation.fetch_add(1, std::memory_order_release); }
    void WakeWaiters();
    // The bridge calls this when another process changed the object.
    void PokeLocalWaiters() { m_waiters.PokeAll(); }
    std::atomic<std::uint32_t>& Generation() { return m_state->generation; }

protected:
    // `file` null makes an unnamed object whose state starts as `kind` with everything else clear; a named
    // object's state is whatever its file holds.
    SyncObject(SyncKind kind, std::unique_ptr<NamedObjectFile> file);
    void OnLastHandleClosed() override;

private:
    const SyncKind m_kind;
    std::mutex m_lock; // serialises the threads of this process; the file's range lock serialises processes
    SyncState m_localState;
    std::unique_ptr<NamedObjectFile> m_file;
    SyncState* m_state;
    WaiterList m_waiters;
    std::atomic<bool> m_bridged{false};
};

} // namespace os::kernel
