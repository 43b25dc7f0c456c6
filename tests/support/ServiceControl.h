// ServiceControl: what a test does to a service of the host root's service manager from outside, the way an
// administrator at the console would: start it, stop it, ask its state and the process that runs it.
#pragma once

// Header only: a test program that uses it links os_services itself, the others need not.
#include "os/services/ServiceStateFile.h"
#include "os/services/WinSvc.h"

#include <cstdlib>
#include <string>

namespace testsupport {

// The process is an administrator (PANEHOST_ELEVATED=1) while this lives; what was there before comes back.
class AsAdministrator {
public:
    AsAdministrator() : m_was(std::getenv("PANEHOST_ELEVATED") != nullptr) { setenv("PANEHOST_ELEVATED", "1", 1); }
    ~AsAdministrator()
    {
        if (!m_was)
            unsetenv("PANEHOST_ELEVATED");
    }
    AsAdministrator(const AsAdministrator&) = delete;
    AsAdministrator& operator=(const AsAdministrator&) = delete;

private:
    bool m_was;
};

// The state of the service as a reader sees it (SERVICE_STOPPED, SERVICE_RUNNING ...), 0 when it cannot be
// queried (for example while it is not defined).
inline DWORD ServiceState(const wchar_t* name)
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, GENERIC_READ);
    SC_HANDLE service = OpenServiceW(manager, name, GENERIC_READ);
    SERVICE_STATUS status{};
    bool queried = service && QueryServiceStatus(service, &status);
    if (service)
        CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return queried ? status.dwCurrentState : 0;
}

// Runs `call` on the service opened with every right by an administrator: ERROR_SUCCESS when it succeeded,
// else the Windows error of what failed.
template <typename Call>
DWORD WithServiceAsAdministrator(const wchar_t* name, Call call)
{
    AsAdministrator administrator;
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceW(manager, name, SERVICE_ALL_ACCESS);
    DWORD error = ERROR_SUCCESS;
    if (!service || !call(service)) {
        error = GetLastError();
        if (error == ERROR_SUCCESS) // a failure is never reported as success
            error = ERROR_INVALID_FUNCTION;
    }
    if (service)
        CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return error;
}

inline DWORD StartServiceAsAdministrator(const wchar_t* name)
{
    return WithServiceAsAdministrator(name, [](SC_HANDLE service) { return StartServiceW(service, 0, nullptr) != FALSE; });
}

// Asks the service to stop (it gets SIGTERM); does not wait for it to end.
inline DWORD StopServiceAsAdministrator(const wchar_t* name)
{
    return WithServiceAsAdministrator(name, [](SC_HANDLE service) {
        SERVICE_STATUS status{};
        return ControlService(service, SERVICE_CONTROL_STOP, &status) != FALSE;
    });
}

// The process the manager last started (or that reported) for the service; 0 when there was none.
inline int ServiceProcessId(const wchar_t* name)
{
    return os::services::ServiceStateFile(name).Read().pid;
}

} // namespace testsupport
