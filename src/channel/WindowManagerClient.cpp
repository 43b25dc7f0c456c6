#include "channel/WindowManagerClient.h"

#include "channel/WindowCommand.h"
#include "diag/FunctionTracer.h"
#include "diag/LogRecord.h"
#include "os/kernel/File.h"
#include "os/kernel/Handle.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Synch.h"
#include "os/kernel/Text.h"
#include "server/NvHttpServer.h"
#include "threads/UIThreadManager.h"

#include <mutex>
#include <poll.h>
#include <span>
#include <vector>

using diag::module::PaneHost;

HANDLE CWindowManagerClient::m_hWindowManagerHost = nullptr;
HANDLE CWindowManagerClient::m_hStopEvent = nullptr;
HANDLE CWindowManagerClient::m_hPipeSyncEvent = nullptr;
std::atomic<bool> CWindowManagerClient::m_bStopRequested{false};
bool CWindowManagerClient::m_bInitialized = false;
std::atomic<DWORD> CWindowManagerClient::m_dwLocaleId{0};

namespace {

constexpr DWORD kPollMs = 1;

// The wait's verdict: true when the loop is to end after this pass.
bool WaitEndsTheLoop(DWORD dwWait)
{
    switch (dwWait) {
    case WAIT_OBJECT_0:
        PH_LOG(PaneHost, diag::kTrace) << L"m_hStopEvent is signaled.";
        return true;
    case WAIT_OBJECT_0 + 1:
        PH_LOG(PaneHost, diag::kTrace) << L"m_hWindowManagerHost is signaled.";
        return true;
    case WAIT_ABANDONED_0:
    case WAIT_ABANDONED_0 + 1:
        PH_LOG(PaneHost, diag::kError) << L"Process and Event objects should not enter WAIT_ABANDONED.";
        return true;
    case WAIT_TIMEOUT:
        return false;
    default:
        PH_LOG(PaneHost, diag::kError) << L"WaitForMultipleObjects GetLastError=" << GetLastError();
        return true;
    }
}

} // namespace

ORSA_STATUS CWindowManagerClient::Initialize(HANDLE hWindowManagerHost)
{
    PH_TRACE(PaneHost, L"CWindowManagerClient::Initialize");
    if (m_bInitialized)
        return ORSA_SUCCESS;

    m_hPipeSyncEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, PIPE_SYNC_EVENT_NAME);
    if (!m_hPipeSyncEvent) {
        PH_LOG(PaneHost, diag::kError) << L"OpenEvent() failed. nRet=" << GetLastError();
        return ORSA_E_PIPE_SYNC_EVENT;
    }
    ORSA_STATUS status = CUIThreadManager::Initialize(&m_hStopEvent);
    if (ORSA_FAILED(status)) {
        PH_LOG(PaneHost, diag::kError) << L"CUIThreadManager::Initialize ORSA_STATUS=" << status;
        // Nothing will uninitialise a client that never became initialised, so the event is closed here.
        CloseHandle(m_hPipeSyncEvent);
        m_hPipeSyncEvent = nullptr;
        return status;
    }
    m_hWindowManagerHost = hWindowManagerHost;
    m_bInitialized = true;
    return ORSA_SUCCESS;
}

void CWindowManagerClient::Run()
{
    PH_TRACE(PaneHost, L"CWindowManagerClient::Run");
    // UTF-16 code units of the command being collected; turned into wide text when its NUL arrives, so that a
    // surrogate pair split across reads stays whole.
    std::u16string u16Buffer;
    const HANDLE waitList[2] = {m_hStopEvent, m_hWindowManagerHost};
    HANDLE hPipe = GetStdHandle(STD_INPUT_HANDLE);
    // The pipe is watched in the same wait as the two objects, so that an idle pass learns from the wait alone
    // that nothing has come and does not ask the pipe again; input also wakes the loop at once. While an odd
    // byte waits for its partner the pipe stays readable, so it is left out of the wait then (the wait would
    // not sleep at all) and asked on every pass instead.
    const int pipeDescriptor = os::kernel::DescriptorOfHandle(hPipe);
    bool bOddByteWaiting = false;

    for (;;) {
        bool bPipeQuiet = false;
        DWORD dwWait;
        if (pipeDescriptor >= 0 && !bOddByteWaiting) {
            pollfd pipeWatch{pipeDescriptor, POLLIN | POLLRDHUP, 0};
            dwWait = os::kernel::WaitForHandlesAndDescriptors(waitList, std::span<pollfd>(&pipeWatch, 1), kPollMs);
            bPipeQuiet = dwWait == WAIT_TIMEOUT;
            if (dwWait == WAIT_OBJECT_0 + 2)
                dwWait = WAIT_TIMEOUT; // input or the writer's end: the pass below reads it
        } else {
            dwWait = WaitForMultipleObjects(2, waitList, FALSE, kPollMs);
        }
        // Commands that are already in the pipe when the wait ends the loop are still executed in this pass.
        bool bExit = WaitEndsTheLoop(dwWait);
        if (m_bStopRequested.load(std::memory_order_acquire)) {
            PH_LOG(PaneHost, diag::kTrace) << L"stop requested with no window to close.";
            bExit = true;
        }

        std::unique_lock<RecursiveLock> lock(CUIThreadManager::Lock());
        if (CUIThreadManager::IsRefusingCommands()) {
            PH_LOG(PaneHost, diag::kTrace)
                << L"thread manager refuses to process any command, so gives up reading from pipe.";
            break;
        }
        DWORD dwAvailable = 0;
        if (!bPipeQuiet && !PeekNamedPipe(hPipe, nullptr, 0, nullptr, &dwAvailable, nullptr)) {
            PH_LOG(PaneHost, diag::kError) << L"PeekNamedPipe GetLastError=" << GetLastError();
            break;
        }
        bOddByteWaiting = dwAvailable % 2 == 1;
        // An odd byte waits in the pipe for its partner, unless the writer has gone: then no partner can come,
        // and the pipe would never report its end while that byte is left. The count is taken again once the
        // writer is known to have gone, so it holds everything that will ever come.
        bool bOddByteEndsInput = false;
        if (dwAvailable % 2 == 1 && os::kernel::PipeWritersGone(hPipe)) {
            bOddByteEndsInput = PeekNamedPipe(hPipe, nullptr, 0, nullptr, &dwAvailable, nullptr) && dwAvailable % 2 == 1;
        }
        if (dwAvailable >= 2 && !ReadPass(hPipe, dwAvailable / 2, u16Buffer))
            bExit = true;
        if (bOddByteEndsInput) {
            PH_LOG(PaneHost, diag::kTrace) << L"the pipe's writer has gone, leaving an odd byte: end of input.";
            bExit = true;
        }
        lock.unlock();
        if (bExit)
            break;
    }

    if (!u16Buffer.empty()) {
        PH_LOG(PaneHost, diag::kTrace) << L"Pending Request."
                                       << diag::Pair(L"wstrBuffer.c_str()", os::kernel::Utf16ToWide(u16Buffer));
    }
}

bool CWindowManagerClient::ReadPass(HANDLE hPipe, DWORD dwUnits, std::u16string& u16Buffer)
{
    // Every whole code unit the pipe reported, in as few reads as the pipe gives them; an odd last byte
    // stays in the pipe for its partner.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(dwUnits) * 2);
    DWORD dwDone = 0;
    bool bGoOn = true;
    while (dwDone < bytes.size()) {
        DWORD dwRead = 0;
        if (!ReadFile(hPipe, bytes.data() + dwDone, static_cast<DWORD>(bytes.size()) - dwDone, &dwRead, nullptr)) {
            PH_LOG(PaneHost, diag::kError) << L"ReadFile GetLastError=" << GetLastError();
            bGoOn = false;
            break;
        }
        if (dwRead == 0) {
            PH_LOG(PaneHost, diag::kTrace) << L"ReadFile returns EOF.";
            bGoOn = false;
            break;
        }
        dwDone += dwRead;
    }

    // Units read before a failure are still handled: they were whole when the pipe reported them.
    for (DWORD i = 0; i + 1 < dwDone; i += 2) {
        char16_t unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (unit == u'\0')
            ExecuteBuffered(u16Buffer);
        else
            u16Buffer.push_back(unit);
    }
    return bGoOn;
}

void CWindowManagerClient::ExecuteBuffered(std::u16string& u16Buffer)
{
    std::wstring wstrBuffer = os::kernel::Utf16ToWide(u16Buffer);
    u16Buffer.clear();
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"wstrBuffer.c_str()", wstrBuffer);
    ORSA_STATUS status = ExecCommand(wstrBuffer);
    if (ORSA_FAILED(status))
        PH_LOG(PaneHost, diag::kError) << L"WindowManagerClient::ExecCommand ORSA_STATUS=" << status;
    // Acknowledged whether or not the command succeeded.
    if (!SetEvent(m_hPipeSyncEvent))
        PH_LOG(PaneHost, diag::kError) << L"SetEvent() failed. nRet=" << GetLastError();
}

ORSA_STATUS CWindowManagerClient::ExecCommand(const std::wstring& wstrCommand)
{
    PH_TRACE(PaneHost, L"CWindowManagerClient::ExecCommand");
    JsonWrapper jsonWrapper;
    // A text that does not parse leaves an empty value, which has neither group: logged and ignored below.
    (void)jsonWrapper.Parse(wstrCommand);
    return ExecCommand(jsonWrapper);
}

ORSA_STATUS CWindowManagerClient::ExecCommand(JsonWrapper& jsonWrapper)
{
    PH_TRACE(PaneHost, L"CWindowManagerClient::ExecCommand");
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"jsonWrapper.ToJsonString().c_str()", jsonWrapper.ToJsonString());

    // Global settings never change the result.
    if (jsonWrapper.HasMember(ID_GROUP_UIFRMWRK_GLOBAL_SETTING)) {
        JsonWrapper& jsonSettings = jsonWrapper[ID_GROUP_UIFRMWRK_GLOBAL_SETTING];
        if (jsonSettings.HasMember(ID_DATA_UIFRMWRK_LANGUAGE)) {
            ORSA_STATUS status =
                CNvHttpServer::SetEnvironmentVariables(L"LANG=" + jsonSettings[ID_DATA_UIFRMWRK_LANGUAGE].GetString());
            if (ORSA_FAILED(status))
                PH_LOG(PaneHost, diag::kError) << L"CNvHttpServer::SetEnvironmentVariables ORSA_STATUS=" << status;
        }
        if (jsonSettings.HasMember(ID_DATA_UIFRMWRK_LANGUAGE_ID))
            m_dwLocaleId.store(jsonSettings[ID_DATA_UIFRMWRK_LANGUAGE_ID].GetUInt(), std::memory_order_relaxed);
        if (jsonSettings.HasMember(ID_DATA_UIFRMWRK_MAXIMUM_THREADS))
            CUIThreadManager::SetMaxThreadNum(jsonSettings[ID_DATA_UIFRMWRK_MAXIMUM_THREADS].GetUInt());
        if (jsonSettings.HasMember(ID_DATA_UIFRMWRK_MAXIMUM_THREADS_EXCEPTION))
            CUIThreadManager::SetMaxThreadException(
                jsonSettings[ID_DATA_UIFRMWRK_MAXIMUM_THREADS_EXCEPTION].GetString());
    }

    if (jsonWrapper.HasMember(ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE)) {
        JsonWrapper& jsonTemplate = jsonWrapper[ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE];
        std::wstring wstrThreadName;
        if (jsonTemplate.HasMember(ID_DATA_UIFRMWRK_THREAD_NAME))
            wstrThreadName = jsonTemplate[ID_DATA_UIFRMWRK_THREAD_NAME].GetString();
        return CUIThreadManager::PushCommand(wstrThreadName, jsonWrapper);
    }
    PH_LOG(PaneHost, diag::kTrace) << L"ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE is not found.";
    return ORSA_SUCCESS;
}

void CWindowManagerClient::Uninitialize()
{
    PH_TRACE(PaneHost, L"CWindowManagerClient::Uninitialize");
    if (!m_bInitialized)
        return;
    // Returns only after every UI thread and the manager's own thread have ended.
    CUIThreadManager::Uninitialize();
    CloseHandle(m_hPipeSyncEvent);
    m_hPipeSyncEvent = nullptr;
    m_hStopEvent = nullptr;
    m_bStopRequested.store(false, std::memory_order_release);
    m_bInitialized = false;
}

void CWindowManagerClient::RequestStop()
{
    m_bStopRequested.store(true, std::memory_order_release);
}
