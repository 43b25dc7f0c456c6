/*
 * Implements the Win32 event, mutex and wait calls by resolving handles through the handle table
 * and handing the work to the object classes, the named-object directory or the wait engine.
 * Unnamed objects are built here and inserted with the access the object maps from the request. A
 * non-empty name sends the request to NamedObjectDirectory::Acquire, with CreateOrOpen for the
 * Create calls and OpenOnly for the Open calls. Each wait first resolves every handle for
 * SYNCHRONIZE and checks that its object is waitable. It then passes the object list, in handle
 * order, to WaitEngine::Wait, which WaitForHandlesAndDescriptors shares.
 */
#include "os/kernel/Synch.h"

#include "os/kernel/EventObject.h"
#include "os/kernel/HandleTable.h"
#include "os/kernel/LastError.h"
#include "os/kernel/MutexObject.h"
#include "os/kernel/NamedObjectDirectory.h"
#include "os/kernel/WaitEngine.h"

#include <algorithm>
#include <vector>

using os::kernel::EventObject;
using os::kernel::HandleTable;
using os::kernel::KernelObject;
using os::kernel::MutexObject;
using os::kernel::NamedObjectDirectory;
using os::kernel::SyncKind;

namespace {

bool Inheritable(LPSECURITY_ATTRIBUTES attributes)
{
    // Null attributes give a handle that child processes do not inherit.
    return attributes && attributes->bInheritHandle;
}

bool HasName(LPCWSTR name)
{
    // A null pointer and an empty string both count as no name, so CreateEventW with L"" makes an
    // unnamed event that nothing can open by name.
    return name && *name;
}

HANDLE InsertNew(std::shared_ptr<KernelObject> object, DWORD access, bool inherit)
{
    // The object turns the requested access into the rights the handle records, so the check made
    // on later calls uses the mapped value.
    DWORD granted = object->MapAccess(access);
    HANDLE handle = HandleTable::Instance().Insert(std::move(object), granted, inherit);
    // Clears the last error, so a caller that checks for ERROR_ALREADY_EXISTS after an unnamed
    // create does not see a value left by an earlier call.
    SetLastError(ERROR_SUCCESS);
    return handle;
}

HANDLE CreateEventObject(LPSECURITY_ATTRIBUTES attributes, bool manualReset, bool initialState, LPCWSTR name,
                         DWORD access)
{
    // The kind is used only on the named path; the unnamed path gives manualReset to the
    // EventObject constructor directly.
    SyncKind kind = manualReset ? SyncKind::ManualResetEvent : SyncKind::AutoResetEvent;
    if (!HasName(name))
        return InsertNew(std::make_shared<EventObject>(manualReset, initialState), access, Inheritable(attributes));
    // The fields are the kind, the initial state, the initial owner (always false for an event),
    // the access and the inherit flag.
    NamedObjectDirectory::Request request{kind, initialState, false, access, Inheritable(attributes)};
    return NamedObjectDirectory::Acquire(name, NamedObjectDirectory::Disposition::CreateOrOpen, request);
}

HANDLE CreateMutexObject(LPSECURITY_ATTRIBUTES attributes, bool initialOwner, LPCWSTR name, DWORD access)
{
    if (!HasName(name)) {
        auto mutex = std::make_shared<MutexObject>();
        // The calling thread owns the mutex before any handle to it exists.
        if (initialOwner)
            mutex->TakeInitialOwnership();
        return InsertNew(std::move(mutex), access, Inheritable(attributes));
    }
    NamedObjectDirectory::Request request{SyncKind::Mutex, false, initialOwner, access, Inheritable(attributes)};
    return NamedObjectDirectory::Acquire(name, NamedObjectDirectory::Disposition::CreateOrOpen, request);
}

HANDLE OpenNamed(SyncKind kind, DWORD access, BOOL inheritHandle, LPCWSTR name)
{
    // Only a null name is rejected here; an empty name goes on to the directory.
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    NamedObjectDirectory::Request request{kind, false, false, access, inheritHandle != FALSE};
    return NamedObjectDirectory::Acquire(name, NamedObjectDirectory::Disposition::OpenOnly, request);
}

// Resolves handles for a wait: every one valid, waitable and open for SYNCHRONIZE.
bool ResolveForWait(std::span<const HANDLE> handles, std::vector<std::shared_ptr<KernelObject>>& objects)
{
    // Cleared so that index i of objects matches handle i, which the wait result WAIT_OBJECT_0 + i
    // relies on.
    objects.clear();
    for (HANDLE handle : handles) {
        std::shared_ptr<KernelObject> object = os::kernel::ResolveHandle<KernelObject>(handle, SYNCHRONIZE);
        // No error is set here; the failure is reported as ResolveHandle left it.
        if (!object)
            return false;
        if (!object->Waitable()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        objects.push_back(std::move(object));
    }
    return true;
}

} // namespace

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name)
{
    return CreateEventObject(attributes, manualReset != FALSE, initialState != FALSE, name, EVENT_ALL_ACCESS);
}

HANDLE CreateEventExW(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags, DWORD desiredAccess)
{
    return CreateEventObject(attributes, (flags & CREATE_EVENT_MANUAL_RESET) != 0,
                             (flags & CREATE_EVENT_INITIAL_SET) != 0, name, desiredAccess);
}

HANDLE OpenEventW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name)
{
    return OpenNamed(SyncKind::ManualResetEvent, desiredAccess, inheritHandle, name);
}

BOOL SetEvent(HANDLE event)
{
    // Resolution fails unless the handle refers to an EventObject and grants EVENT_MODIFY_STATE.
    auto object = os::kernel::ResolveHandle<EventObject>(event, EVENT_MODIFY_STATE);
    if (!object)
        return FALSE;
    object->Set();
    return TRUE;
}

BOOL os::kernel::GetEventSetCount(HANDLE event, DWORD* count)
{
    if (!count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Either right lets the caller see the count: whoever may set the event may know how often it was set.
    auto object = os::kernel::ResolveHandle<EventObject>(event, 0);
    if (!object)
        return FALSE;
    auto entry = HandleTable::Instance().Lookup(event);
    // Either bit is enough. For example, a handle opened with only SYNCHRONIZE fails here with
    // ERROR_ACCESS_DENIED.
    if (!entry || (entry->access & (EVENT_QUERY_STATE | EVENT_MODIFY_STATE)) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    *count = object->SetCount();
    return TRUE;
}

BOOL ResetEvent(HANDLE event)
{
    auto object = os::kernel::ResolveHandle<EventObject>(event, EVENT_MODIFY_STATE);
    if (!object)
        return FALSE;
    object->Reset();
    return TRUE;
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name)
{
    return CreateMutexObject(attributes, initialOwner != FALSE, name, MUTEX_ALL_ACCESS);
}

HANDLE CreateMutexExW(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags, DWORD desiredAccess)
{
    return CreateMutexObject(attributes, (flags & CREATE_MUTEX_INITIAL_OWNER) != 0, name, desiredAccess);
}

HANDLE OpenMutexW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name)
{
    return OpenNamed(SyncKind::Mutex, desiredAccess, inheritHandle, name);
}

BOOL ReleaseMutex(HANDLE mutex)
{
    // No access right is required; Release decides by whether the calling thread owns the mutex.
    auto object = os::kernel::ResolveHandle<MutexObject>(mutex, 0);
    if (!object)
        return FALSE;
    if (!object->Release()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    // A wait-any over one handle, so the result is WAIT_OBJECT_0, WAIT_ABANDONED_0, WAIT_TIMEOUT
    // or WAIT_FAILED.
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    // For example, a count of 65 or a null array fails before any handle is resolved.
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<KernelObject>> objects;
    if (!ResolveForWait(std::span(handles, count), objects))
        return WAIT_FAILED;
    // Duplicates are found by object pointer, not by handle value, so two different handles to one
    // object are caught. Sorting puts equal pointers next to each other: {A, B, A} becomes {A, A,
    // B}, and adjacent_find reports the pair. A wait-any accepts duplicates.
    if (waitAll) {
        std::vector<KernelObject*> distinct;
        for (const auto& object : objects)
            distinct.push_back(object.get());
        std::sort(distinct.begin(), distinct.end());
        if (std::adjacent_find(distinct.begin(), distinct.end()) != distinct.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
    }
    // An empty descriptor span, so only the handles can end the wait.
    return os::kernel::WaitEngine::Wait(objects, waitAll ? os::kernel::WaitMode::All : os::kernel::WaitMode::Any,
                                        milliseconds, {});
}

namespace os::kernel {

DWORD WaitForHandlesAndDescriptors(std::span<const HANDLE> handles, std::span<pollfd> descriptors,
                                   DWORD milliseconds)
{
    // Zero handles are allowed here, unlike in WaitForMultipleObjects, because the descriptors
    // alone can end the wait.
    if (handles.size() > MAXIMUM_WAIT_OBJECTS) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<KernelObject>> objects;
    if (!ResolveForWait(handles, objects))
        return WAIT_FAILED;
    return WaitEngine::Wait(objects, WaitMode::Any, milliseconds, descriptors);
}

} // namespace os::kernel
