// CurrentThread: what the kernel layer keeps per thread: its id, the mutexes it owns, and the thread object
// that its handles refer to, which is signalled when the thread ends.
#pragma once

#include "os/Win32Types.h"

#include <memory>

namespace os::kernel {

class MutexObject;
class ThreadObject;

// The record of a thread is made on first use and destroyed with the thread's other thread-local data. On its
// way out it abandons the mutexes the thread still owns and then signals the thread object, in this order, so
// that whoever wakes on the thread's handle finds its mutexes abandoned already.
class CurrentThread {
public:
    static DWORD Id();

    static void AddOwnedMutex(std::shared_ptr<MutexObject> mutex);
    static void RemoveOwnedMutex(const MutexObject* mutex);

    // The thread object of the calling thread, made on first use for threads not started by CreateThread.
    static std::shared_ptr<ThreadObject> Object();
    // Called first thing on a thread started by CreateThread, so that its record is destroyed after every
    // other thread-local object of the thread (thread-local objects are destroyed in reverse order of
    // construction) and its handle is signalled only when the thread is really done.
    static void Adopt(std::shared_ptr<ThreadObject> object);
    // The exit code reported once the thread has ended.
    static void SetExitCode(DWORD code);
};

} // namespace os::kernel
