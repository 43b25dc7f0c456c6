// UIThreadManager: CUIThreadManager, the process-wide keeper of one UI thread per named window, with a queue of
// window commands for each, the thread limit, and the manager thread that starts, feeds and reaps UI threads.
#pragma once

#include "channel/JsonWrapper.h"
#include "os/Win32Types.h"
#include "platform/OrsaStatus.h"
#include "platform/RecursiveLock.h"
#include "threads/NvWindowContext.h"

#include <boost/thread/thread.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

class CNvUIThread;

// Only static members. Threads that come here: the main thread (the window manager client's read passes,
// Initialize, Uninitialize), the manager thread (a maintenance pass every millisecond, every 50 ms while
// stopping), and UI threads (PopCommand when they start and when their window takes a callback command;
// PushCommand through page script). m_lock guards the thread map, the limit, the exception and both flags;
// the manager thread holds it for a whole pass and the client for a whole read pass. Nothing waits for a UI
// thread while holding it, apart from the start-up handshake of a newly created thread.
class CUIThreadManager {
public:
    // A window command waiting in a thread entry's queue.
    struct QueuedCommand {
        std::wstring wstrUserData; // compact JSON text of "ID_DATA_UIFRMWRK_USERDATA", or empty
        bool bDroppable = false;   // the command carried "ID_VALUE_UIFRMWRK_DISCARD_ON_NOT_EXIST"
        bool bCallback = false;    // to be delivered to an open window as a page event
    };

    // One named window: its thread (null until the manager thread starts it, and again after it has ended),
    // what the window is opened with, and the commands waiting for it, oldest first.
    struct ThreadEntry {
        std::unique_ptr<CNvUIThread> pThread;
        NvWindowContext context;
        std::deque<QueuedCommand> queue;

        ThreadEntry();
        ~ThreadEntry();
    };

    // Creates both events and starts the manager thread; hands out the no-thread event. 0xE0FF0001 when an
    // event cannot be created, 0xE0190016 when the manager thread cannot be started.
    static ORSA_STATUS Initialize(HANDLE* phNoThreadEvent);
    // Asks the manager thread to close every window and returns once it has ended.
    static void Uninitialize();

    // 0xE0FF0007 for a template without URI, else 0x20FF0000 (also when the command was dropped or refused).
    // The command's URI is rewritten in place (the cache suffix is appended).
    static ORSA_STATUS PushCommand(const std::wstring& wstrThreadName, JsonWrapper& jsonCommand);
    // Takes the oldest queued command of the thread; false when there is none.
    static bool PopCommand(const std::wstring& wstrThreadName, std::wstring& wstrUserData);

    static void SetMaxThreadNum(std::uint32_t uiMaxThreadNum);
    static void SetMaxThreadException(const std::wstring& wstrThreadName);

    // Read by the window manager client under the lock: set once the last window has gone.
    static bool IsRefusingCommands();
    static RecursiveLock& Lock() { return m_lock; }

    // The URI as queued: `uri` followed by "?_=" and `secondsSince1970` in decimal digits, always, even when
    // the URI already holds a query.
    static std::wstring AppendTimeSuffix(const std::wstring& uri, std::int64_t secondsSince1970);
    // Whether the template's "ID_DATA_UIFRMWRK_MODE" is an array holding exactly `mode`.
    static bool IsModeSet(JsonWrapper& jsonTemplate, const wchar_t* mode);

private:
    static void ManagerThreadMain();
    // One maintenance pass under the lock; true when no UI thread is left after at least one command.
    static bool MaintenancePass(bool bStopping);
    // Called with the lock held.
    static bool IsThreadAllowed(const std::wstring& wstrThreadName);

    static std::atomic<HANDLE> m_hStopEvent;
    static HANDLE m_hNoThreadEvent;
    static std::unique_ptr<boost::thread> m_pManagerThread;
    static std::map<std::wstring, ThreadEntry> m_mapThreads;
    static std::uint32_t m_uiMaxThreadNum;
    static std::wstring m_wstrMaxThreadException;
    static bool m_bCommandReceived;
    static bool m_bRefuseCommands;
    static RecursiveLock m_lock;
};
