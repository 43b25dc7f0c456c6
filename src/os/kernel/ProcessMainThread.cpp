/*
 * Maps the generic read, write, execute and all rights of a child's main-thread object onto thread
 * access rights.
 */
#include "os/kernel/ProcessMainThread.h"

#include "os/kernel/Thread.h"

namespace os::kernel {

KernelObject::GenericMapping ProcessMainThread::Mapping() const
{
    return {STANDARD_RIGHTS_READ | THREAD_QUERY_INFORMATION | THREAD_QUERY_LIMITED_INFORMATION,
            STANDARD_RIGHTS_WRITE | THREAD_SUSPEND_RESUME | THREAD_TERMINATE, STANDARD_RIGHTS_EXECUTE | SYNCHRONIZE,
            THREAD_ALL_ACCESS};
}

} // namespace os::kernel
