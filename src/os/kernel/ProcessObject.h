// ProcessObject: a process as a kernel object, watched through its pidfd: signalled when the process ends,
// with its exit code when this process started it.
#pragma once

#include "os/kernel/KernelObject.h"
#include "os/kernel/Spawn.h"
#include "os/kernel/UniqueFd.h"
#include "os/kernel/Waiter.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace os::kernel {

// Exit codes: a child that exits reports its exit status; one ended by TerminateProcess reports the code
// given there; one killed by another signal reports 128 plus the signal number. The exit code of a process
// that is not a child of this one cannot be learnt on Linux once it has ended.
class ProcessObject : public KernelObject {
public:
    static constexpr DWORD kAllAccess = 0x001FFFFF; // PROCESS_ALL_ACCESS
    static constexpr DWORD kStillActive = 259;

    // This process (what GetCurrentProcess() refers to).
    static std::shared_ptr<ProcessObject> Self();
    // A child just started; the object reaps it.
    static std::shared_ptr<ProcessObject> ForChild(ChildProcess child);
    // An existing process by id; null with `error` set (ERROR_INVALID_PARAMETER when there is no such
    // process). A child started here is found again as the same object.
    static std::shared_ptr<ProcessObject> Open(DWORD pid, DWORD& error);
    // Reaps children whose handles were closed while they still ran.
    static void ReapStrays();

    ~ProcessObject() override;

    ObjectType Type() const override { return ObjectType::Process; }
    DWORD Id() const { return static_cast<DWORD>(m_pid); }
    bool Ended();
    // False when the process has ended and its exit code is not knowable.
    bool ExitCode(DWORD& code);
    // 0 or the Win32 error of the failure.
    DWORD Terminate(DWORD exitCode);

    // A timed wait registers on the object, which from then on has the process watch tell it of the end; the
    // wait then sleeps on its waiter's port alone and learns of the end from the mark the watch sets. A wait
    // without a time-out, or one made while the watch could not be set up, asks the pidfd.
    bool Waitable() const override { return true; }
    void BeginWait(WaitSlot& slot) override;
    void EndWait(WaitSlot& slot) override;
    bool ReadyLocked(const WaitSlot& slot, WaitMode) override;
    int WakeDescriptor(WaitSlot&) override;
    // The process watch calls this once the process has ended.
    void MarkEnded();

protected:
    GenericMapping Mapping() const override;

private:
    ProcessObject() = default;
    int PidFd() const;

    enum class Watch { NotAsked, Starting, Watched, Unavailable };

    int m_pid = 0;
    WaiterList m_waiters;
    std::atomic<bool> m_endSeen{false}; // set by the process watch
    std::atomic<Watch> m_watch{Watch::NotAsked};
    UniqueFd m_pidFd;                  // processes that are not children
    std::mutex m_lock;
    std::optional<ChildProcess> m_child; // children started here
    bool m_terminated = false;
    DWORD m_terminateCode = 0;
};

} // namespace os::kernel
