/*
 * These free functions each open their own service-manager or event handle, use it once and close
 * it before returning, so no handle outlives a call. A failure becomes false, the raw Windows
 * error or an ORSA status wrapped with ORSA_FROM_WIN32, depending on the function.
 */
#include "platform/Service.h"

#include "diag/FunctionTracer.h"
#include "diag/LogRecord.h"
#include "os/kernel/Handle.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Synch.h"
#include "os/services/WinSvc.h"

using diag::module::CoreProductAdaptor;

namespace CorvaneUtility::Service {

bool IsServiceStarted(const std::wstring& wstrServiceName)
{
    SC_HANDLE hManager = OpenSCManagerW(nullptr, nullptr, GENERIC_READ);
    if (!hManager)
        return false;
    bool running = false;
    if (SC_HANDLE hService = OpenServiceW(hManager, wstrServiceName.c_str(), GENERIC_READ)) {
        SERVICE_STATUS status{};
        running = QueryServiceStatus(hService, &status) && status.dwCurrentState == SERVICE_RUNNING;
        CloseServiceHandle(hService);
    }
    // Closed on every path once the manager opened, whether or not the service could be opened.
    CloseServiceHandle(hManager);
    return running;
}

DWORD CheckServiceExists(const std::wstring& wstrServiceName, DWORD dwAccess)
{
    SC_HANDLE hManager = OpenSCManagerW(nullptr, nullptr, GENERIC_READ);
    if (!hManager) {
        // Captured before the log call, so the value returned is the one left by OpenSCManagerW.
        DWORD error = GetLastError();
        PH_LOG(CoreProductAdaptor, diag::kError) << L"OpenSCManager, GetLastError=" << error;
        return error;
    }
    DWORD result = ERROR_SUCCESS;
    SC_HANDLE hService = OpenServiceW(hManager, wstrServiceName.c_str(), dwAccess);
    if (!hService) {
        result = GetLastError();
        PH_LOG(CoreProductAdaptor, diag::kError) << L"OpenService, GetLastError=" << result;
    } else {
        // The handle was only needed to show that the service opens with dwAccess, so it is closed
        // at once.
        CloseServiceHandle(hService);
    }
    CloseServiceHandle(hManager);
    return result;
}

ORSA_STATUS ReloadWatchDog()
{
    PH_TRACE(CoreProductAdaptor, L"CorvaneUtility::Service::ReloadWatchDog");
    // EVENT_MODIFY_STATE is the right SetEvent needs; the event must already exist, since it is
    // only opened here, never created.
    HANDLE hEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, kWatchdogReloadEvent);
    if (!hEvent) {
        DWORD error = GetLastError();
        PH_LOG(CoreProductAdaptor, diag::kError) << L"Open Watch Dog Reload Event failed";
        return ORSA_FROM_WIN32(error);
    }
    ORSA_STATUS status = ORSA_SUCCESS;
    if (SetEvent(hEvent)) {
        PH_LOG(CoreProductAdaptor, diag::kTrace) << L"Set Watch Dog Reload successfully. ";
    } else {
        DWORD error = GetLastError();
        PH_LOG(CoreProductAdaptor, diag::kError) << L"Set Watch Dog Reload failed. Err=" << error;
        status = ORSA_FROM_WIN32(error);
    }
    CloseHandle(hEvent);
    return status;
}

} // namespace CorvaneUtility::Service
