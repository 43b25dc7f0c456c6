/*
 * Initialize must come first and opens the manager once. Both query paths then open the service,
 * query it and close it again through Base::CloseService. A failure shows as false, with the
 * Windows error kept in m_dwLastError.
 */
#include "platform/ServiceControl.h"

#include "os/kernel/Clock.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Thread.h"

namespace CorvaneUtility::Service {

bool Control::Initialize()
{
    if (m_hSCManager)
        return true;
    m_hSCManager = OpenSCManagerW(nullptr, nullptr, GENERIC_READ);
    if (!m_hSCManager) {
        m_dwLastError = ::GetLastError();
        return false;
    }
    m_dwLastError = 0;
    return true;
}

bool Control::OpenAndQuery(DWORD& dwState)
{
    // Initialize has not succeeded, so there is no manager to open the service from.
    if (!m_hSCManager) {
        m_dwLastError = ERROR_INVALID_HANDLE;
        return false;
    }
    if (m_hService) {
        // A handle left open is used as it is.
        m_dwLastError = ERROR_OBJECT_ALREADY_EXISTS;
    } else {
        if (m_wstrServiceName.empty()) {
            m_dwLastError = ERROR_BAD_ARGUMENTS;
            return false;
        }
        m_hService = OpenServiceW(m_hSCManager, m_wstrServiceName.c_str(), GENERIC_READ);
        if (!m_hService) {
            m_dwLastError = ::GetLastError();
            return false;
        }
    }
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(m_hService, &status)) {
        m_dwLastError = ::GetLastError();
        return false;
    }
    m_dwLastError = 0;
    dwState = status.dwCurrentState;
    return true;
}

bool Control::QueryMyService(DWORD& dwState)
{
    bool queried = OpenAndQuery(dwState);
    CloseService();
    return queried;
}

bool Control::WaitForServiceToReachState(DWORD dwState, DWORD dwTimeoutMs, DWORD& dwCurrentState)
{
    ULONGLONG start = GetTickCount64();
    bool reached = false;
    for (;;) {
        if (!OpenAndQuery(dwCurrentState))
            break;
        if (dwCurrentState == dwState) {
            reached = true;
            break;
        }
        // With a 3000 ms time-out the service is queried at about 0, 1 and 2 s. The check after
        // the third sleep sees 3000 ms elapsed and stops, so dwCurrentState holds the state read
        // at 2 s.
        Sleep(1000);
        if (GetTickCount64() - start >= dwTimeoutMs)
            break;
    }
    CloseService();
    return reached;
}

} // namespace CorvaneUtility::Service
