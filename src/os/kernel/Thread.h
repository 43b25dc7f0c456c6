// Thread: threads of this process (CreateThread, ResumeThread, GetExitCodeThread, thread ids, the current
// thread's pseudo handle).
//
// A thread handle is signalled when the thread has ended: after its routine returned and every thread-local
// object of the thread was destroyed, and after the mutexes it still owned were abandoned. Thread ids are the
// kernel's (gettid), so they match what /proc and debuggers show; the main thread's id equals the process id.
#pragma once

#include "os/Win32Types.h"
#include "os/kernel/Handle.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);

inline constexpr DWORD CREATE_SUSPENDED = 0x00000004;
inline constexpr DWORD STACK_SIZE_PARAM_IS_A_RESERVATION = 0x00010000;
inline constexpr DWORD STILL_ACTIVE = 259;

inline constexpr DWORD THREAD_TERMINATE = 0x0001;
inline constexpr DWORD THREAD_SUSPEND_RESUME = 0x0002;
inline constexpr DWORD THREAD_GET_CONTEXT = 0x0008;
inline constexpr DWORD THREAD_SET_CONTEXT = 0x0010;
inline constexpr DWORD THREAD_SET_INFORMATION = 0x0020;
inline constexpr DWORD THREAD_QUERY_INFORMATION = 0x0040;
inline constexpr DWORD THREAD_QUERY_LIMITED_INFORMATION = 0x0800;
inline constexpr DWORD THREAD_ALL_ACCESS = 0x001FFFFF;

// flags: 0 or CREATE_SUSPENDED (the thread runs only after ResumeThread); STACK_SIZE_PARAM_IS_A_RESERVATION
// is accepted. `threadId` may be null.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE startAddress,
                    LPVOID parameter, DWORD flags, DWORD* threadId);
// Returns the suspend count before the call (1 for a thread created suspended, which then starts), 0 for a
// running thread, (DWORD)-1 on failure.
DWORD ResumeThread(HANDLE thread);
// STILL_ACTIVE while the thread runs, then the value its routine returned.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
DWORD GetThreadId(HANDLE thread);

DWORD GetCurrentThreadId();
// The pseudo handle (-2) of the calling thread; DuplicateHandle turns it into a real, waitable handle.
HANDLE GetCurrentThread();
