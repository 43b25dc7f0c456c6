#include "os/kernel/EventObject.h"

#include "os/kernel/Synch.h"

namespace os::kernel {

EventObject::EventObject(bool manualReset, bool initialState)
    : SyncObject(manualReset ? SyncKind::ManualResetEvent : SyncKind::AutoResetEvent, nullptr)
{
    State().signalled = initialState ? 1 : 0;
}

EventObject::EventObject(SyncKind kind, std::unique_ptr<NamedObjectFile> file) : SyncObject(kind, std::move(file))
{
}

void EventObject::Set()
{
    LockState();
    State().signalled = 1;
    ++State().sets;
    MarkChanged();
    UnlockState();
    WakeWaiters();
}

std::uint32_t EventObject::SetCount()
{
    LockState();
    std::uint32_t sets = State().sets;
    UnlockState();
    return sets;
}

void EventObject::Reset()
{
    // Nobody can be released by a reset, so nobody is woken.
    LockState();
    State().signalled = 0;
    UnlockState();
}

bool EventObject::ReadyLocked(const WaitSlot& slot, WaitMode mode)
{
    if (State().signalled)
        return true;
    // A set that came and went while this waiter was registered releases it all the same.
    return Kind() == SyncKind::ManualResetEvent && mode == WaitMode::Any && slot.registered &&
           State().sets != slot.setsAtStart;
}

bool EventObject::AcquireLocked(WaitSlot&)
{
    if (Kind() == SyncKind::AutoResetEvent)
        State().signalled = 0;
    return false;
}

KernelObject::GenericMapping EventObject::Mapping() const
{
    return {STANDARD_RIGHTS_READ | EVENT_QUERY_STATE | SYNCHRONIZE, STANDARD_RIGHTS_WRITE | EVENT_MODIFY_STATE,
            STANDARD_RIGHTS_EXECUTE | SYNCHRONIZE, EVENT_ALL_ACCESS};
}

} // namespace os::kernel
