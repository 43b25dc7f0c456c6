// WindowManagerClient: CWindowManagerClient, the system's main input: it reads window commands from the host
// pipe (standard input), executes each one and acknowledges it through the session agent's event.
#pragma once

#include "channel/JsonWrapper.h"
#include "os/Win32Types.h"
#include "platform/OrsaStatus.h"

#include <atomic>
#include <string>

// The session agent's acknowledgement event, which it creates before starting this process.
inline constexpr const wchar_t* PIPE_SYNC_EVENT_NAME = L"Local\\Norvale.Corvane.DockKeeper.PipeSyncEvent";
// The status of Initialize when that event does not exist.
inline constexpr ORSA_STATUS ORSA_E_PIPE_SYNC_EVENT = 0xE0FF0005u;

// Only static members. Initialize, Run and Uninitialize run on the main thread; ExecCommand (JsonWrapper) also
// runs on UI threads (page script) and takes no lock of its own: the thread manager's calls take its lock,
// the locale identifier is an atomic store and the content server serialises its own engine calls.
//
// The host pipe carries UTF-16LE code units; a command is everything up to one NUL unit (the NUL is not part
// of it; two NULs in a row make an empty command). Every read pass holds the thread manager's lock from the
// refusal check through the execution of every whole command it read, so commands are pushed in pipe order.
// The loop ends when the session agent's process ends, when the thread manager's no-thread event arrives,
// at end of file or a pipe error, when the thread manager refuses further commands, or when the process is
// asked to stop while it has no window to close (RequestStop).
class CWindowManagerClient {
public:
    static ORSA_STATUS Initialize(HANDLE hWindowManagerHost);
    // Returns when the read loop ends.
    static void Run();
    static ORSA_STATUS ExecCommand(const std::wstring& wstrCommand);
    static ORSA_STATUS ExecCommand(JsonWrapper& jsonWrapper);
    static void Uninitialize();
    // Ends the read loop as the session agent's exit would, so that the ordered exit runs: for a stop request
    // that finds no window to close. Safe from any thread, also before Initialize (the loop then ends on its
    // first pass).
    static void RequestStop();

    // The locale identifier of date and time formatting that page script asks for (0: the user's default).
    static DWORD GetLocaleId() { return m_dwLocaleId.load(std::memory_order_relaxed); }

private:
    // Reads every whole code unit the pipe holds and executes the commands they end; false when reading
    // must stop (logged).
    static bool ReadPass(HANDLE hPipe, DWORD dwUnits, std::u16string& u16Buffer);
    static void ExecuteBuffered(std::u16string& u16Buffer);

    static HANDLE m_hWindowManagerHost;
    static HANDLE m_hStopEvent;
    static HANDLE m_hPipeSyncEvent;
    // Set by RequestStop and looked at on every pass of the loop, which wakes every millisecond anyway (an
    // event in the wait would cost each pass more than the flag).
    static std::atomic<bool> m_bStopRequested;
    static bool m_bInitialized;
    static std::atomic<DWORD> m_dwLocaleId;
};
