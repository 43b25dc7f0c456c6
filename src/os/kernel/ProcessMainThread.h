// ProcessMainThread: the main thread of a child process as a kernel object (the hThread of CreateProcessW):
// signalled when the process ends, with the process's exit code.
#pragma once

#include "os/kernel/KernelObject.h"
#include "os/kernel/ProcessObject.h"

#include <memory>

namespace os::kernel {

class ProcessMainThread : public KernelObject {
public:
    explicit ProcessMainThread(std::shared_ptr<ProcessObject> process) : m_process(std::move(process)) {}

    ObjectType Type() const override { return ObjectType::Thread; }
    DWORD Id() const { return m_process->Id(); }
    bool ExitCode(DWORD& code) { return m_process->ExitCode(code); }

    bool Waitable() const override { return true; }
    void BeginWait(WaitSlot& slot) override { m_process->BeginWait(slot); }
    void EndWait(WaitSlot& slot) override { m_process->EndWait(slot); }
    bool ReadyLocked(const WaitSlot& slot, WaitMode mode) override { return m_process->ReadyLocked(slot, mode); }
    int WakeDescriptor(WaitSlot& slot) override { return m_process->WakeDescriptor(slot); }

protected:
    GenericMapping Mapping() const override;

private:
    std::shared_ptr<ProcessObject> m_process;
};

} // namespace os::kernel
