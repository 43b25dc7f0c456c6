// PaneHostSession: one paneHost started by the session agent stand-in: its host pipe, its acknowledgement
// event and its process.
#pragma once

#include "os/Win32Types.h"
#include "os/kernel/UniqueHandle.h"

#include <cstdint>
#include <string>
#include <vector>

// The session agent's side of the protocol: it creates the acknowledgement event before starting paneHost,
// gives paneHost the pipe's read end as standard input and keeps the write end. Acknowledgements are counted
// with the event's set count, so two commands acknowledged before the agent wakes still count as two.
class PaneHostSession {
public:
    static constexpr const wchar_t* kPipeSyncEventName = L"Local\\Norvale.Corvane.DockKeeper.PipeSyncEvent";

    // Creates the event and the pipe and starts `program` with "-pid <this process's id>". False with `error`
    // (a Win32 code) and `what` naming the failed step.
    bool Start(const std::wstring& program, DWORD& error, const char*& what);
    DWORD Pid() const { return m_pid; }
    // True when the event already existed at Start: another agent of the session owns it, and its
    // acknowledgements count here too.
    bool EventShared() const { return m_eventShared; }

    // Writes `bytes` in one write, or in pieces of `pieceBytes` with `pauseMs` between them. False with the
    // Win32 error when paneHost no longer reads.
    bool Write(const std::vector<std::uint8_t>& bytes, std::uint32_t pieceBytes, std::uint32_t pauseMs, DWORD& error);
    void CloseInput() { m_pipeWrite.Reset(); }

    // Acknowledgements since Start.
    DWORD Acks() const;
    enum class AckWait { Acknowledged, TimedOut, PaneHostExited };
    // Waits until at least `target` acknowledgements have come; stops at the time-out, or as soon as paneHost
    // has ended without them (no acknowledgement can come any more).
    AckWait WaitForAcks(DWORD target, DWORD timeoutMs) const;

    // Asks paneHost to close its windows (SIGTERM), as a person closing them would.
    void RequestClose() const;
    // True with the exit code once paneHost has ended within `timeoutMs` (INFINITE: no limit).
    bool WaitForExit(DWORD timeoutMs, DWORD& exitCode) const;

    // The UTF-16LE bytes of a command and its NUL (without the NUL when `terminate` is false).
    static std::vector<std::uint8_t> Encode(const std::string& utf8Command, bool terminate = true);

private:
    os::kernel::UniqueHandle m_event;
    os::kernel::UniqueHandle m_pipeWrite;
    os::kernel::UniqueHandle m_process;
    DWORD m_pid = 0;
    DWORD m_baseCount = 0;
    bool m_eventShared = false;
};
