// Synch: events, mutexes and the wait functions (CreateEventW, OpenEventW, SetEvent, ResetEvent,
// CreateMutexW, OpenMutexW, ReleaseMutex, WaitForSingleObject, WaitForMultipleObjects), and a wait on handles
// and file descriptors together for message loops.
//
// Named objects are shared by every process of the same host root and scope (see NamedObjectDirectory.h):
// Create on an existing name returns a handle to it and sets ERROR_ALREADY_EXISTS (ignoring the initial state
// or ownership asked for); Open on a missing name fails with ERROR_FILE_NOT_FOUND; a name used by an object of
// the other kind fails with ERROR_INVALID_HANDLE. An object disappears when the last handle to it closes in
// every process, also when the processes holding it die; a later Create makes a fresh one.
//
// A mutex is owned by a thread and recursive. ReleaseMutex from any other thread fails with ERROR_NOT_OWNER.
// When the owning thread or its process ends, the mutex is abandoned: the next thread through gets
// WAIT_ABANDONED (WAIT_ABANDONED_0 + i) and owns it.
//
// Waits block in the kernel (ppoll on an eventfd per thread, pidfds, and for named objects a futex that a
// bridge thread watches; see WaitEngine.h and ChangeBridge.h); time-outs are in milliseconds, INFINITE for
// none. Access rights are checked as on Windows: SetEvent and ResetEvent need EVENT_MODIFY_STATE, waits need
// SYNCHRONIZE (ERROR_ACCESS_DENIED otherwise).
#pragma once

#include "os/Win32Types.h"
#include "os/kernel/Handle.h"

#include <poll.h>
#include <span>

inline constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
inline constexpr DWORD WAIT_ABANDONED = 0x00000080;
inline constexpr DWORD WAIT_ABANDONED_0 = 0x00000080;
inline constexpr DWORD WAIT_TIMEOUT = 0x00000102;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

inline constexpr DWORD EVENT_QUERY_STATE = 0x0001;
inline constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
inline constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003;
inline constexpr DWORD MUTEX_MODIFY_STATE = 0x0001;
inline constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;

inline constexpr DWORD CREATE_EVENT_MANUAL_RESET = 0x00000001;
inline constexpr DWORD CREATE_EVENT_INITIAL_SET = 0x00000002;
inline constexpr DWORD CREATE_MUTEX_INITIAL_OWNER = 0x00000001;

// A null or empty name makes an unnamed object.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
HANDLE CreateEventExW(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags, DWORD desiredAccess);
HANDLE OpenEventW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
HANDLE CreateMutexExW(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags, DWORD desiredAccess);
HANDLE OpenMutexW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
BOOL ReleaseMutex(HANDLE mutex);

// Waits on an event, a mutex, a thread or a process.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// count from 1 to MAXIMUM_WAIT_OBJECTS (else ERROR_INVALID_PARAMETER). Wait-any returns the lowest index that
// is signalled. Wait-all returns when every object is signalled at the same moment and acquires them all at
// once; the same object twice in a wait-all is ERROR_INVALID_PARAMETER.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

namespace os::kernel {

// Not a Windows call: how many times an event has been set since it was created (across every process that
// shares a named one), wrapping at 2^32. SetEvent calls that come before a waiter wakes coalesce in the
// event's state; this count lets a party that waits for acknowledgements (the session agent stand-in, tests)
// count every one of them. Needs EVENT_QUERY_STATE or EVENT_MODIFY_STATE access.
BOOL GetEventSetCount(HANDLE event, DWORD* count);

// The primitive of MsgWaitForMultipleObjects-like loops: waits until one of `handles` is signalled (as a
// wait-any, acquiring it) or one of `descriptors` reports one of its requested events (poll semantics: the
// caller's queue eventfd, sockets, timers ...). Returns WAIT_OBJECT_0 + i or WAIT_ABANDONED_0 + i for handle
// i; WAIT_OBJECT_0 + handles.size() when a descriptor is ready, with every descriptor's revents filled in and
// no handle acquired; WAIT_TIMEOUT; or WAIT_FAILED with the last error set. Handles are checked before
// descriptors. `handles` may be empty (at most MAXIMUM_WAIT_OBJECTS); descriptors are not limited.
DWORD WaitForHandlesAndDescriptors(std::span<const HANDLE> handles, std::span<pollfd> descriptors,
                                   DWORD milliseconds);

} // namespace os::kernel
