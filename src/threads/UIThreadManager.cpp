/*
 * Keeps a queue of window commands for each thread name, and a manager thread that turns those
 * queues into running UI threads. PushCommand, from any thread and under m_lock, creates an entry
 * with its first command, appends a callback command, re-navigates an open window, or drops the
 * command. MaintenancePass runs on the manager thread about once a millisecond: it reaps ended
 * threads, discards droppable commands, erases empty entries and starts a thread for any entry
 * that still has commands. UI threads take their commands back through PopCommand. Initialize must
 * come first; Uninitialize stops the loop and joins the manager thread.
 */
#include "threads/UIThreadManager.h"

#include "channel/WindowCommand.h"
#include "diag/FunctionTracer.h"
#include "diag/LogRecord.h"
#include "fastcall/CFastCallMgr.h"
#include "os/kernel/Clock.h"
#include "os/kernel/Handle.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Synch.h"
#include "threads/NvInternetExplorerUIThread.h"

#include <chrono>
#include <mutex>
#include <new>

using diag::module::PaneHost;

// Atomic because Uninitialize reads it on its own thread while the manager thread clears it as its
// last step.
std::atomic<HANDLE> CUIThreadManager::m_hStopEvent{nullptr};
HANDLE CUIThreadManager::m_hNoThreadEvent = nullptr;
std::unique_ptr<boost::thread> CUIThreadManager::m_pManagerThread;
std::map<std::wstring, CUIThreadManager::ThreadEntry> CUIThreadManager::m_mapThreads;
std::uint32_t CUIThreadManager::m_uiMaxThreadNum = 0;
std::wstring CUIThreadManager::m_wstrMaxThreadException;
// Stays false until the first PushCommand, or until an Uninitialize forces it, so an empty map at
// start-up is not read as "every window has gone".
bool CUIThreadManager::m_bCommandReceived = false;
// Set by the pass that finds the map empty after a command; only Initialize clears it again.
bool CUIThreadManager::m_bRefuseCommands = false;
RecursiveLock CUIThreadManager::m_lock;

namespace {

// Timeout of each stop-event wait in the manager loop, and so the spacing of normal passes.
constexpr DWORD kPassIntervalMs = 1;
// The sleep between stopping passes gives each running window time to act on the WM_CLOSE posted
// to it.
constexpr DWORD kStoppingPassIntervalMs = 50;

using Guard = std::lock_guard<RecursiveLock>;

std::int64_t SecondsSince1970()
{
    // Whole seconds of the system clock, so two pushes within the same second get the same suffix.
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The manager loop's reading of a wait result: true when the wait says to stop (signalled, abandoned, failed).
bool StopsTheWait(DWORD dwWait)
{
    switch (dwWait) {
    case WAIT_OBJECT_0:
        PH_LOG(PaneHost, diag::kTrace) << L"Event object is signaled.";
        return true;
    case WAIT_ABANDONED:
        PH_LOG(PaneHost, diag::kError) << L"Event object should not enter WAIT_ABANDONED";
        return true;
    case WAIT_TIMEOUT:
        return false;
    default:
        PH_LOG(PaneHost, diag::kError) << L"WaitForSingleObject GetLastError=" << GetLastError();
        return true;
    }
}

void SetNoThreadEvent(HANDLE hNoThreadEvent)
{
    if (!SetEvent(hNoThreadEvent))
        PH_LOG(PaneHost, diag::kError) << L"SetEvent(m_hNoThreadEvent) GetLastError=" << GetLastError();
}

} // namespace

CUIThreadManager::ThreadEntry::ThreadEntry() = default;
CUIThreadManager::ThreadEntry::~ThreadEntry() = default;

ORSA_STATUS CUIThreadManager::Initialize(HANDLE* phNoThreadEvent)
{
    PH_TRACE(PaneHost, L"CUIThreadManager::Initialize");
    // Auto-reset and initially unsignalled: each SetEvent releases one waiter, and then the event
    // resets itself.
    HANDLE hNoThreadEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!hNoThreadEvent) {
        PH_LOG(PaneHost, diag::kError) << L"CreateEventW(m_hNoThreadEvent) GetLastError=" << GetLastError();
        return ORSA_E_FAIL;
    }
    HANDLE hStopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!hStopEvent) {
        PH_LOG(PaneHost, diag::kError) << L"CreateEventW(m_hStopEvent) GetLastError=" << GetLastError();
        // The first event is closed, so a failed start leaves no handle behind and the statics
        // untouched.
        CloseHandle(hNoThreadEvent);
        return ORSA_E_FAIL;
    }
    {
        Guard guard(m_lock);
        // A fresh start: nothing received and nothing refused yet (the settings stay as they were set).
        m_bCommandReceived = false;
        m_bRefuseCommands = false;
    }
    m_hNoThreadEvent = hNoThreadEvent;
    m_hStopEvent = hStopEvent;
    if (phNoThreadEvent)
        *phNoThreadEvent = hNoThreadEvent;

    try {
        m_pManagerThread = std::make_unique<boost::thread>(&CUIThreadManager::ManagerThreadMain);
    } catch (const std::bad_alloc&) {
        m_pManagerThread.reset();
    } catch (const boost::thread_resource_error&) {
        m_pManagerThread.reset();
    }
    if (!m_pManagerThread) {
        PH_LOG(PaneHost, diag::kError) << L"m_pManagerThread is NULL.";
        return ORSA_E_OUT_OF_MEMORY;
    }
    return ORSA_SUCCESS;
}

void CUIThreadManager::Uninitialize()
{
    PH_TRACE(PaneHost, L"CUIThreadManager::Uninitialize");
    // Set when the manager thread cannot be told to stop; joining it would then wait forever.
    bool bCancelJoin = false;
    HANDLE hStopEvent = m_hStopEvent.load();
    if (!hStopEvent) {
        PH_LOG(PaneHost, diag::kError) << L"m_hStopEvent is NULL.";
        bCancelJoin = true;
    } else if (!SetEvent(hStopEvent)) {
        PH_LOG(PaneHost, diag::kError) << L"SetEvent(m_hStopEvent) GetLastError=" << GetLastError();
        bCancelJoin = true;
    }

    if (!m_pManagerThread) {
        PH_LOG(PaneHost, diag::kError) << L"m_pManagerThread is NULL.";
        return;
    }
    {
        Guard guard(m_lock);
        if (!m_bCommandReceived) {
            // Lets the stopping passes finish: they wait for "no thread left after a command".
            PH_LOG(PaneHost, diag::kWarning) << L"window manager shutdown without processing any commands";
            m_bCommandReceived = true;
        }
    }
    // The lock is released before the join: the manager thread needs it for its passes.
    if (bCancelJoin)
        m_pManagerThread->detach();
    else
        m_pManagerThread->join();
    m_pManagerThread.reset();
    if (!bCancelJoin && m_hNoThreadEvent) {
        // The client has left its loop, which was the event's only other user.
        CloseHandle(m_hNoThreadEvent);
        m_hNoThreadEvent = nullptr;
    }
}

std::wstring CUIThreadManager::AppendTimeSuffix(const std::wstring& uri, std::int64_t secondsSince1970)
{
    // Example: "page.html" with 42 gives "page.html?_=42", and "page.html?a=1" with 42 gives
    // "page.html?a=1?_=42".
    return uri + L"?_=" + std::to_wstring(secondsSince1970);
}

bool CUIThreadManager::IsModeSet(JsonWrapper& jsonTemplate, const wchar_t* mode)
{
    if (!jsonTemplate.HasMember(ID_DATA_UIFRMWRK_MODE))
        return false;
    JsonWrapper& modes = jsonTemplate[ID_DATA_UIFRMWRK_MODE];
    // A single string (or any other non-array value) has no elements, so it sets no mode.
    std::uint32_t count = modes.Size();
    // Each element's string is compared exactly. Example: for ["A","B"] and mode "B", the match
    // comes on the second element; "b" would not match.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (modes[i].GetString() == mode) {
            PH_LOG(PaneHost, diag::kTrace) << mode << L" is set.";
            return true;
        }
    }
    return false;
}

bool CUIThreadManager::IsThreadAllowed(const std::wstring& wstrThreadName)
{
    // The exception name passes whatever the limit is and however many entries exist.
    if (wstrThreadName == m_wstrMaxThreadException) {
        PH_LOG(PaneHost, diag::kTrace) << L"Filter out the UI thread is exactly matached to exception."
                                       << diag::Pair(L"wstrThreadName", wstrThreadName);
        return true;
    }
    // Counts map entries, not running threads: an entry still waiting for its thread takes a
    // place, and so does one whose thread ended with commands left. The exception's own entry does
    // not count. Example: with a limit of 2 and entries "A" and the exception, count is 1, so a
    // new name is allowed. With entries "A" and "B" it is not. A limit of 0 means no limit.
    std::size_t count = m_mapThreads.size();
    if (m_mapThreads.count(m_wstrMaxThreadException) != 0)
        --count;
    return m_uiMaxThreadNum == 0 || count < m_uiMaxThreadNum;
}

ORSA_STATUS CUIThreadManager::PushCommand(const std::wstring& wstrThreadName, JsonWrapper& jsonCommand)
{
    PH_TRACE(PaneHost, L"CUIThreadManager::PushCommand");
    Guard guard(m_lock);
    JsonWrapper& jsonTemplate = jsonCommand[ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE];
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"wstrThreadName.c_str()", wstrThreadName);

    if (!jsonTemplate.HasMember(ID_DATA_UIFRMWRK_URI)) {
        PH_LOG(PaneHost, diag::kError) << L"Missing Argument: ID_DATA_UIFRMWRK_URI";
        // Even a rejected command counts as received, so the stopping passes can finish.
        m_bCommandReceived = true;
        return ORSA_E_INVALID_ARG;
    }
    // The suffix keeps the page host from answering from its cache; it is appended even to a URI that
    // already has a query.
    std::wstring wstrURI = AppendTimeSuffix(jsonTemplate[ID_DATA_UIFRMWRK_URI].GetString(), SecondsSince1970());
    // Written back into the caller's template, so the command and any context copied from it carry
    // the suffixed URI.
    jsonTemplate[ID_DATA_UIFRMWRK_URI] = wstrURI;

    std::wstring wstrUserData;
    // Without the member, the queued user data is an empty string, and the window receives it as
    // it is.
    if (jsonTemplate.HasMember(ID_DATA_UIFRMWRK_USERDATA))
        wstrUserData = jsonTemplate[ID_DATA_UIFRMWRK_USERDATA].ToJsonString();

    auto found = m_mapThreads.find(wstrThreadName);
    // For an existing window only a callback is queued and only a re-navigation acts at once. A
    // template with neither mode is ignored, though it still counts as received. The callback mode
    // wins when both are set.
    if (found != m_mapThreads.end()) {
        ThreadEntry& entry = found->second;
        if (IsModeSet(jsonTemplate, ID_VALUE_UIFRMWRK_JAVASCRIPT_CALLBACK)) {
            PH_LOG(PaneHost, diag::kTrace) << L"enque a command into thread=" << wstrThreadName;
            QueuedCommand command;
            command.wstrUserData = wstrUserData;
            // Decides what happens to this command if the window ends before taking it.
            command.bDroppable = IsModeSet(jsonTemplate, ID_VALUE_UIFRMWRK_DISCARD_ON_NOT_EXIST);
            command.bCallback = true;
            entry.queue.push_back(std::move(command));
        } else if (IsModeSet(jsonTemplate, ID_VALUE_UIFRMWRK_RENAVIGATE)) {
            PH_LOG(PaneHost, diag::kTrace) << L"re-navigate uri=" << wstrURI << L", thread=" << wstrThreadName;
            // Only a started thread is told; the entry's stored context keeps the URI it was
            // created with.
            if (entry.pThread)
                entry.pThread->ReNavigateURL(wstrURI);
        }
    } else if (IsModeSet(jsonTemplate, ID_VALUE_UIFRMWRK_DISCARD_ON_NOT_EXIST)) {
        PH_LOG(PaneHost, diag::kWarning) << L"cannot find associated thread and this command is drop-able"
                                         << L", thread=" << wstrThreadName;
    } else if (!IsThreadAllowed(wstrThreadName)) {
        PH_LOG(PaneHost, diag::kWarning) << L"reach maximum thread count=" << m_uiMaxThreadNum
                                         << L", thread=" << wstrThreadName;
    } else {
        // The new entry's context is what its thread will be opened with. Its first command is
        // neither droppable nor a callback, and it becomes the page data when the window starts.
        ThreadEntry& entry = m_mapThreads[wstrThreadName];
        entry.context.wstrURI = wstrURI;
        entry.context.jsonTemplate = jsonTemplate;
        entry.context.wstrThreadName = wstrThreadName;
        QueuedCommand command;
        command.wstrUserData = wstrUserData;
        entry.queue.push_back(std::move(command));
        PH_LOG(PaneHost, diag::kTrace) << L"enque a command into thread=" << wstrThreadName;
    }
    m_bCommandReceived = true;
    return ORSA_SUCCESS;
}

bool CUIThreadManager::PopCommand(const std::wstring& wstrThreadName, std::wstring& wstrUserData)
{
    PH_TRACE(PaneHost, L"CUIThreadManager::PopCommand");
    Guard guard(m_lock);
    auto found = m_mapThreads.find(wstrThreadName);
    if (found == m_mapThreads.end() || found->second.queue.empty()) {
        PH_LOG(PaneHost, diag::kTrace) << L"no command to deque/peek for thread=" << wstrThreadName;
        return false;
    }
    wstrUserData = std::move(found->second.queue.front().wstrUserData);
    found->second.queue.pop_front();
    PH_LOG(PaneHost, diag::kTrace) << L"deque a command";
    PH_LOG(PaneHost, diag::kTrace) << L"deque/peek a command from thread=" << wstrThreadName;
    return true;
}

void CUIThreadManager::SetMaxThreadNum(std::uint32_t uiMaxThreadNum)
{
    PH_TRACE(PaneHost, L"CUIThreadManager::SetMaxThreadNum");
    Guard guard(m_lock);
    m_uiMaxThreadNum = uiMaxThreadNum;
}

void CUIThreadManager::SetMaxThreadException(const std::wstring& wstrThreadName)
{
    PH_TRACE(PaneHost, L"CUIThreadManager::SetMaxThreadException");
    Guard guard(m_lock);
    m_wstrMaxThreadException = wstrThreadName;
}

bool CUIThreadManager::IsRefusingCommands()
{
    Guard guard(m_lock);
    return m_bRefuseCommands;
}

void CUIThreadManager::ManagerThreadMain()
{
    PH_TRACE(PaneHost, L"CUIThreadManager::ManagerThreadMain");
    HANDLE hStopEvent = m_hStopEvent.load();
    for (;;) {
        // The wait result is read before the pass, so one more normal pass runs after the stop
        // request before the loop leaves.
        bool bLeave = StopsTheWait(WaitForSingleObject(hStopEvent, kPassIntervalMs));
        if (MaintenancePass(false)) {
            // Repeated on every pass until the stop request arrives.
            PH_LOG(PaneHost, diag::kTrace) << L"UI threads counts down to zero. Set hNoThreadEvent.";
            SetNoThreadEvent(m_hNoThreadEvent);
        }
        if (bLeave)
            break;
    }

    PH_LOG(PaneHost, diag::kTrace) << L"start to join thread & notify stop";
    // Needs m_bCommandReceived, which Uninitialize sets before joining. Each stopping pass posts
    // WM_CLOSE to every running window until none is left.
    while (!MaintenancePass(true))
        Sleep(kStoppingPassIntervalMs);

    // Every UI thread, and so every caller of a plug-in library, has ended.
    CFastCallMgr::UnloadAndFlushCache();

    SetNoThreadEvent(m_hNoThreadEvent);
    m_hStopEvent = nullptr;
    CloseHandle(hStopEvent);
}

bool CUIThreadManager::MaintenancePass(bool bStopping)
{
    Guard guard(m_lock);
    for (auto it = m_mapThreads.begin(); it != m_mapThreads.end();) {
        const std::wstring& wstrThreadName = it->first;
        ThreadEntry& entry = it->second;
        if (entry.pThread) {
            // Signalled, abandoned and failed all count as ended (and are logged as the manager loop logs them).
            DWORD dwWait = WaitForSingleObject(entry.pThread->Handle(), 0);
            if (dwWait == WAIT_TIMEOUT) {
                if (bStopping)
                    entry.pThread->RequestClose();
                // The window is rung on each pass while a callback command is at the front. The
                // window's posted flag keeps this to one message on the way.
                if (!entry.queue.empty() && entry.queue.front().bCallback)
                    entry.pThread->NotifyQueueChanged();
                ++it;
                continue;
            }
            (void)StopsTheWait(dwWait);
            // Deletes the thread object: SetAutoDelete(false) below leaves its ownership with the
            // entry.
            entry.pThread.reset();
        }

        // Only the droppable commands at the front go; a droppable command behind a non-droppable
        // one stays.
        while (!entry.queue.empty() && entry.queue.front().bDroppable) {
            PH_LOG(PaneHost, diag::kTrace) << L"discard a command from queue. thread=" << wstrThreadName;
            entry.queue.pop_front();
        }
        if (entry.queue.empty()) {
            PH_LOG(PaneHost, diag::kTrace) << L"remove from thread map. thread=" << wstrThreadName;
            it = m_mapThreads.erase(it);
            continue;
        }

        PH_LOG(PaneHost, diag::kTrace) << L"create thread. thread=" << wstrThreadName
                                       << L", queued=" << entry.queue.size();
        CNvInternetExplorerUIThread* pThread = nullptr;
        try {
            pThread = os::ui::GuiThread::Begin<CNvInternetExplorerUIThread>(os::ui::GuiThread::Start::Suspended);
        } catch (const std::bad_alloc&) {
            pThread = nullptr;
        }
        if (!pThread) {
            PH_LOG(PaneHost, diag::kError) << L"create UI thread object failed. out of memory.";
            ++it; // tried again on the next pass
            continue;
        }
        // The thread starts suspended, so its name and context are set before it runs, and it is
        // resumed only once the entry owns it. Its InitInstance then pops the first command
        // through PopCommand, which waits for m_lock until this pass ends.
        pThread->SetAutoDelete(false);
        pThread->SetThreadName(wstrThreadName);
        pThread->SetWindowContext(entry.context);
        entry.pThread.reset(pThread);
        pThread->ResumeThread();
        ++it;
    }

    // Example: before any PushCommand the map is empty but the flag is false, so the pass returns
    // false and the no-thread event stays unsignalled.
    if (m_mapThreads.empty() && m_bCommandReceived) {
        m_bRefuseCommands = true;
        return true;
    }
    return false;
}
