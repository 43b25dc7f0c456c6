/*
 * LaunchService takes four steps in order: it sets the launcher key's Enable value, reloads the
 * session agent's watchdog, posts a registered message to the session agent's window, and then
 * gets the service started. Only failing to create the key stops the sequence; later failures are
 * logged. When the service is not running and the named start event already exists, the event is
 * signalled and the function returns; otherwise StartThroughServiceManager is used, whose false
 * becomes ORSA_E_CLIENT_NOT_INITIALIZED.
 */
#include "platform/GenericLauncher.h"

#include "diag/FunctionTracer.h"
#include "diag/LogRecord.h"
#include "os/kernel/Handle.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Synch.h"
#include "os/registry/Registry.h"
#include "os/services/WinSvc.h"
#include "os/user/SessionWindows.h"
#include "platform/Service.h"

using diag::module::CoreProductAdaptor;

ORSA_STATUS CGenericLauncher::LaunchService()
{
    PH_TRACE(CoreProductAdaptor, L"CGenericLauncher::LaunchService");
    // 1. The launcher key.
    HKEY hKey = nullptr;
    LSTATUS result = RegCreateKeyExW(HKEY_CURRENT_USER, kLauncherKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_READ | KEY_WRITE, nullptr, &hKey, nullptr);
    if (result != ERROR_SUCCESS) {
        PH_LOG(CoreProductAdaptor, diag::kError)
            << L"CRegKey::Create(REGKEY_HKCR_SOFTWARE_NORVALE_CORVANE_LAUNCHER), HRESULT=" << result;
        return ORSA_E_LAUNCHER_KEY;
    }
    DWORD dwEnable = 1;
    // A failed write of Enable is logged and the launch goes on.
    result = RegSetValueExW(hKey, L"Enable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwEnable), sizeof dwEnable);
    RegCloseKey(hKey);
    if (result != ERROR_SUCCESS)
        PH_LOG(CoreProductAdaptor, diag::kError) << L"CRegKey::SetDWORDValue(Enable), HRESULT=" << result;

    // 2. The session agent's watchdog.
    if (ORSA_FAILED(CorvaneUtility::Service::ReloadWatchDog()))
        PH_LOG(CoreProductAdaptor, diag::kTrace) << L"Cannot set reload session agent event.";

    // 3. The session agent's message window.
    if (!NotifySessionAgent())
        PH_LOG(CoreProductAdaptor, diag::kTrace) << L"Cannot notify launcher event to session agent.";

    // 4. The service, through a privileged component when one offers itself.
    if (!CorvaneUtility::Service::IsServiceStarted(kServiceName)) {
        // Opening the event is only an existence test. The handle is closed, and CreateEventW,
        // given an existing name, opens that same event to signal it.
        if (HANDLE hExisting = OpenEventW(EVENT_ALL_ACCESS, FALSE, kStartWithoutUacEvent)) {
            CloseHandle(hExisting);
            HANDLE hEvent = CreateEventW(nullptr, FALSE, FALSE, kStartWithoutUacEvent);
            if (!hEvent || !SetEvent(hEvent))
                PH_LOG(CoreProductAdaptor, diag::kError)
                    << L"LaunchService: oEventStartOrsaWithoutUac.Set() Err=" << GetLastError();
            if (hEvent)
                CloseHandle(hEvent);
            // Success is returned even when signalling failed; the service manager is not tried on
            // this path.
            return ORSA_SUCCESS;
        }
    }
    // Reached when the service is already started or no start event exists.
    return StartThroughServiceManager() ? ORSA_SUCCESS : ORSA_E_CLIENT_NOT_INITIALIZED;
}

bool CGenericLauncher::NotifySessionAgent()
{
    // Registered once per process; the session gives every process the same value for the name.
    static const UINT uLauncherEvent = RegisterWindowMessageW(kLauncherEventMessage);
    HWND hAgent = os::user::SessionWindows::Find(kSessionAgentClass, nullptr);
    if (!hAgent) {
        PH_LOG(CoreProductAdaptor, diag::kWarning) << L"Cannot find session agent message loop. GetLastError="
                                                   << GetLastError();
        return false;
    }
    // RegisterWindowMessageW gives 0 on failure; in that case nothing is posted.
    if (uLauncherEvent == 0 || !os::user::SessionWindows::Post(hAgent, uLauncherEvent, 0, 0)) {
        PH_LOG(CoreProductAdaptor, diag::kWarning) << L"Cannot post message to session agent. GetLastError="
                                                   << GetLastError();
        return false;
    }
    return true;
}

bool CGenericLauncher::StartThroughServiceManager()
{
    if (CorvaneUtility::Service::IsServiceStarted(kServiceName)) {
        PH_LOG(CoreProductAdaptor, diag::kTrace) << L"ORSA service is running.";
        return true;
    }
    DWORD error = CorvaneUtility::Service::CheckServiceExists(kServiceName, SERVICE_ALL_ACCESS);
    // Access denied is the only failure reported; any other error, such as a service that does not
    // exist, counts as success.
    if (error == ERROR_ACCESS_DENIED)
        return false;
    if (error != ERROR_SUCCESS)
        return true; // nothing to start
    PH_LOG(CoreProductAdaptor, diag::kTrace) << L"Start ORSA service.";
    SC_HANDLE hManager = OpenSCManagerW(nullptr, nullptr, GENERIC_READ);
    SC_HANDLE hService = hManager ? OpenServiceW(hManager, kServiceName, SERVICE_ALL_ACCESS) : nullptr;
    // Saved so that the error from OpenSCManagerW or OpenServiceW outlives the handle-closing
    // calls and is restored below.
    DWORD lastError = GetLastError();
    if (hService) {
        SERVICE_STATUS status{};
        // StartServiceW is called only when the status query succeeds and the service is neither
        // running nor starting.
        if (QueryServiceStatus(hService, &status) && status.dwCurrentState != SERVICE_RUNNING &&
            status.dwCurrentState != SERVICE_START_PENDING) {
            // The outcome is not examined: a failed start shows in the thread's last error only.
            if (!StartServiceW(hService, 0, nullptr))
                lastError = GetLastError();
        }
        CloseServiceHandle(hService);
    }
    if (hManager)
        CloseServiceHandle(hManager);
    SetLastError(lastError);
    // From here the result is always true; a failure shows only in the thread's last error.
    return true;
}
