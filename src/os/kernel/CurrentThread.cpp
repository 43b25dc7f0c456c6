/*
 * Holds per-thread state in a thread_local record: the mutexes the thread owns, its thread object
 * and its exit code. When the thread ends, the destructor abandons each owned mutex with this
 * process and thread id, then marks the thread object ended with the stored code.
 */
#include "os/kernel/CurrentThread.h"

#include "os/kernel/MutexObject.h"
#include "os/kernel/ThreadObject.h"

#include <algorithm>
#include <unistd.h>
#include <vector>

namespace os::kernel {

namespace {

class ThreadRecord {
public:
    ~ThreadRecord()
    {
        int pid = getpid();
        int tid = static_cast<int>(gettid());
        // Abandon may not touch this list: the owner is ending, so nothing removes entries meanwhile.
        std::vector<std::shared_ptr<MutexObject>> owned = std::move(m_owned);
        for (const auto& mutex : owned)
            mutex->Abandon(pid, tid);
        // A thread that never requested or adopted an object has none to mark.
        if (m_object)
            m_object->MarkEnded(m_exitCode);
    }

    std::vector<std::shared_ptr<MutexObject>> m_owned;
    std::shared_ptr<ThreadObject> m_object;
    DWORD m_exitCode = 0;
};

ThreadRecord& Record()
{
    thread_local ThreadRecord record;
    return record;
}

} // namespace

DWORD CurrentThread::Id()
{
    return static_cast<DWORD>(gettid());
}

void CurrentThread::AddOwnedMutex(std::shared_ptr<MutexObject> mutex)
{
    Record().m_owned.push_back(std::move(mutex));
}

void CurrentThread::RemoveOwnedMutex(const MutexObject* mutex)
{
    auto& owned = Record().m_owned;
    auto it = std::find_if(owned.begin(), owned.end(), [&](const auto& m) { return m.get() == mutex; });
    // Only the first entry with that pointer goes; an unlisted mutex is ignored.
    if (it != owned.end())
        owned.erase(it);
}

std::shared_ptr<ThreadObject> CurrentThread::Object()
{
    ThreadRecord& record = Record();
    // Made on first call from this thread's id; later calls return the same object unless Adopt
    // replaced it.
    if (!record.m_object)
        record.m_object = ThreadObject::ForRunningThread(Id());
    return record.m_object;
}

void CurrentThread::Adopt(std::shared_ptr<ThreadObject> object)
{
    Record().m_object = std::move(object);
}

void CurrentThread::SetExitCode(DWORD code)
{
    Record().m_exitCode = code;
}

} // namespace os::kernel
