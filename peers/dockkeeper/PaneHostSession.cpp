/*
 * Drives one paneHost child. Start must come first: it creates the acknowledgement event, records
 * its set count, creates the pipe and starts paneHost with the pipe's read end as standard input.
 * After that, Write feeds the write end, Acks and WaitForAcks measure how far the event's set
 * count has moved past the recorded base, and WaitForExit waits on the kept process handle. The
 * event is created before the child, so every acknowledgement paneHost makes is counted.
 */
#include "PaneHostSession.h"

#include "os/kernel/Clock.h"
#include "os/kernel/CommandLine.h"
#include "os/kernel/File.h"
#include "os/kernel/Handle.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Process.h"
#include "os/kernel/Synch.h"
#include "os/kernel/Text.h"

#include <algorithm>
#include <csignal>

bool PaneHostSession::Start(const std::wstring& program, DWORD& error, const char*& what)
{
    // Auto-reset: each wait takes the signal, and the set count tells how many acknowledgements it stood for.
    m_event.Reset(CreateEventW(nullptr, FALSE, FALSE, kPipeSyncEventName));
    if (!m_event) {
        error = GetLastError();
        what = "CreateEventW";
        return false;
    }
    // Only meaningful right after a successful CreateEventW: it tells whether an existing event
    // was opened.
    m_eventShared = GetLastError() == ERROR_ALREADY_EXISTS;
    // Sets made before this point, for example by another agent sharing the event, are left out of
    // Acks by this base.
    if (!os::kernel::GetEventSetCount(m_event.Get(), &m_baseCount)) {
        error = GetLastError();
        what = "GetEventSetCount";
        return false;
    }

    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, nullptr, 0)) {
        error = GetLastError();
        what = "CreatePipe";
        return false;
    }
    os::kernel::UniqueHandle pipeRead(readEnd);
    // The session keeps the write end; CloseInput resets it, which ends paneHost's input.
    m_pipeWrite.Reset(writeEnd);

    std::wstring commandLine =
        os::kernel::JoinCommandLine({program, L"-pid", std::to_wstring(GetCurrentProcessId())});
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = pipeRead.Get();
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &info)) {
        error = GetLastError();
        what = "CreateProcessW";
        return false;
    }
    // Only the process handle is kept, for waits and the exit code.
    m_process.Reset(info.hProcess);
    CloseHandle(info.hThread);
    m_pid = info.dwProcessId;
    // The read end now belongs to paneHost alone, so that its exit ends our writes.
    return true;
}

bool PaneHostSession::Write(const std::vector<std::uint8_t>& bytes, std::uint32_t pieceBytes, std::uint32_t pauseMs,
                            DWORD& error)
{
    // pieceBytes 0 means a single write. For example, 10 bytes in pieces of 4 are written as 4, 4
    // and 2 bytes, with a pause before the second and the third. An empty vector writes nothing
    // and returns true.
    std::size_t piece = pieceBytes == 0 ? bytes.size() : pieceBytes;
    for (std::size_t offset = 0; offset < bytes.size(); offset += piece) {
        if (offset > 0 && pauseMs > 0)
            Sleep(pauseMs);
        DWORD size = static_cast<DWORD>(std::min(piece, bytes.size() - offset));
        DWORD written = 0;
        if (!WriteFile(m_pipeWrite.Get(), bytes.data() + offset, size, &written, nullptr)) {
            error = GetLastError();
            return false;
        }
    }
    return true;
}

DWORD PaneHostSession::Acks() const
{
    // If the count cannot be read, `count` stays at the base and the result is 0.
    DWORD count = m_baseCount;
    os::kernel::GetEventSetCount(m_event.Get(), &count);
    // Unsigned subtraction still gives the right difference if the set count wrapped past its
    // maximum.
    return count - m_baseCount;
}

PaneHostSession::AckWait PaneHostSession::WaitForAcks(DWORD target, DWORD timeoutMs) const
{
    // The deadline is fixed once, so repeated wakes do not extend the total wait.
    ULONGLONG deadline = GetTickCount64() + timeoutMs;
    const HANDLE waitList[2] = {m_event.Get(), m_process.Get()};
    // Each wake re-reads the count. The auto-reset wait consumes the signal but not the count, so
    // several sets are still all seen.
    while (Acks() < target) {
        ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            return Acks() >= target ? AckWait::Acknowledged : AckWait::TimedOut;
        // When both objects are signalled, the lower index, the event, is reported first.
        DWORD result = WaitForMultipleObjects(2, waitList, FALSE, static_cast<DWORD>(deadline - now));
        if (result == WAIT_OBJECT_0 + 1) {
            // paneHost sets the event before it can end, so what it acknowledged has been counted by now.
            return Acks() >= target ? AckWait::Acknowledged : AckWait::PaneHostExited;
        }
        if (result == WAIT_FAILED)
            return AckWait::TimedOut;
    }
    return AckWait::Acknowledged;
}

void PaneHostSession::RequestClose() const
{
    if (m_pid != 0)
        kill(static_cast<pid_t>(m_pid), SIGTERM);
}

bool PaneHostSession::WaitForExit(DWORD timeoutMs, DWORD& exitCode) const
{
    // A time-out and a failed wait both return false.
    if (WaitForSingleObject(m_process.Get(), timeoutMs) != WAIT_OBJECT_0)
        return false;
    exitCode = 0;
    // If the code cannot be read, `exitCode` stays 0.
    GetExitCodeProcess(m_process.Get(), &exitCode);
    return true;
}

std::vector<std::uint8_t> PaneHostSession::Encode(const std::string& utf8Command, bool terminate)
{
    // UTF-8 is converted to wide text and then to UTF-16 code units.
    std::u16string units = os::kernel::WideToUtf16(os::kernel::Utf8ToWide(utf8Command));
    if (terminate)
        units.push_back(u'\0');
    std::vector<std::uint8_t> bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t unit : units) {
        // Low byte first (little-endian): for example, 'A' (0x0041) becomes 41 00.
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}
