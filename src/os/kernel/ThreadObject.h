// ThreadObject: a thread of this process as a kernel object: its id, its suspend count before it first runs,
// its exit code, and its signalled state once it has ended.
#pragma once

#include "os/kernel/KernelObject.h"
#include "os/kernel/Waiter.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace os::kernel {

using ThreadRoutine = DWORD (*)(void*);

class ThreadObject : public KernelObject {
public:
    static constexpr DWORD kAllAccess = 0x001FFFFF; // THREAD_ALL_ACCESS
    static constexpr DWORD kStillActive = 259;

    // The object of a thread that runs already (not started here); it is signalled by the thread's record.
    static std::shared_ptr<ThreadObject> ForRunningThread(DWORD id);
    // Starts a thread running `routine(parameter)`, held before it runs until Resume when `suspended`.
    // Returns null with the last error set when no thread can be made. `stackSize` larger than the default
    // stack asks for that much; a smaller one keeps the default, as a smaller commit size does on Windows.
    static std::shared_ptr<ThreadObject> Start(ThreadRoutine routine, void* parameter, std::size_t stackSize,
                                               bool suspended);

    ObjectType Type() const override { return ObjectType::Thread; }
    DWORD Id() const { return m_id; }
    // Returns the suspend count before the call.
    DWORD Resume();
    // kStillActive while the thread runs.
    DWORD ExitCode();
    void MarkEnded(DWORD exitCode);

    bool Waitable() const override { return true; }
    void LockState() override { m_lock.lock(); }
    void UnlockState() override { m_lock.unlock(); }
    void BeginWait(WaitSlot& slot) override { m_waiters.Add(slot.waiter); }
    void EndWait(WaitSlot& slot) override { m_waiters.Remove(slot.waiter); }
    bool ReadyLocked(const WaitSlot&, WaitMode) override { return m_ended; }

protected:
    GenericMapping Mapping() const override;

private:
    struct StartBlock;
    static void* Run(void* block);

    ThreadObject() = default;

    std::mutex m_lock;
    std::condition_variable m_changed;
    DWORD m_id = 0;
    DWORD m_suspendCount = 0;
    bool m_ended = false;
    DWORD m_exitCode = kStillActive;
    WaiterList m_waiters;
};

} // namespace os::kernel
