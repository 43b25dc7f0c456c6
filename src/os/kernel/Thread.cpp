/*
 * Provides the Win32 thread calls on top of ThreadObject and the handle table. A thread handle may
 * refer to a ThreadObject started in this process or to a ProcessMainThread; each call tells them
 * apart with dynamic_pointer_cast. Any other object type fails with ERROR_INVALID_HANDLE.
 */
#include "os/kernel/Thread.h"

#include "os/kernel/CurrentThread.h"
#include "os/kernel/HandleTable.h"
#include "os/kernel/LastError.h"
#include "os/kernel/ProcessMainThread.h"
#include "os/kernel/ThreadObject.h"

using os::kernel::HandleTable;
using os::kernel::KernelObject;
using os::kernel::ProcessMainThread;
using os::kernel::ThreadObject;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE startAddress,
                    LPVOID parameter, DWORD flags, DWORD* threadId)
{
    if (!startAddress) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Start returns only after the new thread has recorded its kernel id, so Id() is valid here.
    std::shared_ptr<ThreadObject> thread =
        ThreadObject::Start(startAddress, parameter, stackSize, (flags & CREATE_SUSPENDED) != 0);
    if (!thread)
        return nullptr;
    if (threadId)
        *threadId = thread->Id();
    // The handle always gets THREAD_ALL_ACCESS; only bInheritHandle is read from the attributes.
    return HandleTable::Instance().Insert(thread, THREAD_ALL_ACCESS, attributes && attributes->bInheritHandle);
}

DWORD ResumeThread(HANDLE thread)
{
    auto object = os::kernel::ResolveHandle<KernelObject>(thread, THREAD_SUSPEND_RESUME);
    // A failed resolution gives null, which fails both casts and ends at (DWORD)-1 without an
    // error being set here.
    if (auto own = std::dynamic_pointer_cast<ThreadObject>(object))
        return own->Resume();
    if (std::dynamic_pointer_cast<ProcessMainThread>(object))
        return 0; // children are never started suspended
    if (object)
        SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode)
{
    // No particular right is required for the exit code.
    auto object = os::kernel::ResolveHandle<KernelObject>(thread, 0);
    if (!object)
        return FALSE;
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (auto own = std::dynamic_pointer_cast<ThreadObject>(object)) {
        *exitCode = own->ExitCode();
        return TRUE;
    }
    if (auto child = std::dynamic_pointer_cast<ProcessMainThread>(object)) {
        // A child's exit code may be unavailable, which is reported as ERROR_NOT_SUPPORTED.
        if (child->ExitCode(*exitCode))
            return TRUE;
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

DWORD GetThreadId(HANDLE thread)
{
    auto object = os::kernel::ResolveHandle<KernelObject>(thread, 0);
    if (auto own = std::dynamic_pointer_cast<ThreadObject>(object))
        return own->Id();
    if (auto child = std::dynamic_pointer_cast<ProcessMainThread>(object))
        return child->Id();
    if (object)
        SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

DWORD GetCurrentThreadId()
{
    return os::kernel::CurrentThread::Id();
}

HANDLE GetCurrentThread()
{
    // A constant value; it is not entered in the handle table.
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-2));
}
