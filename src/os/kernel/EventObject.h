// EventObject: a manual-reset or auto-reset event, unnamed or named.
#pragma once

#include "os/kernel/SyncObject.h"

namespace os::kernel {

// A manual-reset event releases every thread that waits on it when it is set, including threads that only
// check after it has been reset again (they saw the SetEvent count move). An auto-reset event lets exactly one
// waiter through per set and is reset by that waiter; set while nobody waits it stays set for the next one.
// A ResetEvent that comes between an auto-reset SetEvent and the waiter's wake-up takes the set back.
class EventObject : public SyncObject {
public:
    // An unnamed event.
    EventObject(bool manualReset, bool initialState);
    // A named event over its file (its state is already in the file).
    EventObject(SyncKind kind, std::unique_ptr<NamedObjectFile> file);

    ObjectType Type() const override { return ObjectType::Event; }
    void Set();
    void Reset();
    // How many times the event has been set since it was created (wrapping at 2^32).
    std::uint32_t SetCount();

    bool ReadyLocked(const WaitSlot& slot, WaitMode mode) override;
    bool AcquireLocked(WaitSlot& slot) override;

protected:
    GenericMapping Mapping() const override;
};

} // namespace os::kernel
