/*
 * Starts detached pthreads for CreateThread and keeps each thread's id, suspend count and exit
 * code under m_lock, with m_changed as the condition both sides wait on. Start hands Run a
 * StartBlock holding a shared_ptr to the new object. Run adopts the object as the current thread,
 * publishes the kernel id (which releases Start), then waits until the suspend count is zero
 * before calling the routine. MarkEnded records the exit code and wakes waiters on the handle.
 */
#include "os/kernel/ThreadObject.h"

#include "os/kernel/CurrentThread.h"
#include "os/kernel/Handle.h"
#include "os/kernel/LastError.h"

#include <pthread.h>
#include <unistd.h>

namespace os::kernel {

struct ThreadObject::StartBlock {
    // Keeps the object alive until Run has adopted it, even if the creator drops its reference
    // first.
    std::shared_ptr<ThreadObject> object;
    ThreadRoutine routine;
    void* parameter;
};

std::shared_ptr<ThreadObject> ThreadObject::ForRunningThread(DWORD id)
{
    std::shared_ptr<ThreadObject> object(new ThreadObject);
    // Only records the id; no thread is started.
    object->m_id = id;
    return object;
}

std::shared_ptr<ThreadObject> ThreadObject::Start(ThreadRoutine routine, void* parameter, std::size_t stackSize,
                                                  bool suspended)
{
    std::shared_ptr<ThreadObject> object(new ThreadObject);
    object->m_suspendCount = suspended ? 1 : 0;
    auto* block = new StartBlock{object, routine, parameter};

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Detached, so nothing joins the thread.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    size_t defaultSize = 0;
    pthread_attr_getstacksize(&attributes, &defaultSize);
    // Only a larger size is applied; a request below the default keeps the default.
    if (stackSize > defaultSize)
        pthread_attr_setstacksize(&attributes, stackSize);
    pthread_t thread;
    int rc = pthread_create(&thread, &attributes, &ThreadObject::Run, block);
    pthread_attr_destroy(&attributes);
    if (rc != 0) {
        // The thread never ran, so the start block is freed here instead of in Run.
        delete block;
        ::SetLastError(rc == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : Win32ErrorFromErrno(rc));
        return nullptr;
    }
    // The id is the kernel's thread id, known only once the thread runs; callers get it from CreateThread.
    std::unique_lock lock(object->m_lock);
    // Even a suspended thread publishes its id before waiting on the suspend count, so this wait
    // always ends.
    object->m_changed.wait(lock, [&] { return object->m_id != 0; });
    return object;
}

void* ThreadObject::Run(void* argument)
{
    std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(argument));
    ThreadObject& self = *block->object;
    CurrentThread::Adopt(block->object);
    {
        std::unique_lock lock(self.m_lock);
        self.m_id = CurrentThread::Id();
        self.m_changed.notify_all();
        // Waits while suspended; Resume lowers the count and notifies.
        self.m_changed.wait(lock, [&] { return self.m_suspendCount == 0; });
    }
    ThreadRoutine routine = block->routine;
    void* parameter = block->parameter;
    // The routine and parameter are copied out first, then the block and its reference are dropped
    // before the routine runs.
    block.reset();
    CurrentThread::SetExitCode(routine(parameter));
    return nullptr;
}

DWORD ThreadObject::Resume()
{
    std::lock_guard lock(m_lock);
    DWORD previous = m_suspendCount;
    // The count never goes below zero. A thread created suspended returns 1 and starts; a running
    // thread returns 0 and nothing changes.
    if (m_suspendCount > 0 && --m_suspendCount == 0)
        m_changed.notify_all();
    return previous;
}

DWORD ThreadObject::ExitCode()
{
    std::lock_guard lock(m_lock);
    return m_exitCode;
}

void ThreadObject::MarkEnded(DWORD exitCode)
{
    {
        std::lock_guard lock(m_lock);
        m_ended = true;
        m_exitCode = exitCode;
    }
    // Waiters are woken after the lock is released.
    m_waiters.PokeAll();
}

KernelObject::GenericMapping ThreadObject::Mapping() const
{
    constexpr DWORD kQueryInformation = 0x0040;
    constexpr DWORD kQueryLimited = 0x0800;
    constexpr DWORD kSuspendResume = 0x0002;
    constexpr DWORD kTerminate = 0x0001;
    // The four values are the generic read, write, execute and all mappings, in that order.
    return {STANDARD_RIGHTS_READ | kQueryInformation | kQueryLimited,
            STANDARD_RIGHTS_WRITE | kSuspendResume | kTerminate, STANDARD_RIGHTS_EXECUTE | SYNCHRONIZE,
            kAllAccess};
}

} // namespace os::kernel
