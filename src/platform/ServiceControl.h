// ServiceControl: CorvaneUtility::Service::Control, the state of one named service and the wait for it to run.
#pragma once

#include "platform/ServiceBase.h"

#include <string>

namespace CorvaneUtility::Service {

// Keeps the raw Windows error of its last step (0 after success) instead of a status. The service handle is
// opened for each query and closed again, so the object holds only the manager between calls.
class Control : public Base {
public:
    explicit Control(std::wstring serviceName) : m_wstrServiceName(std::move(serviceName)) {}
    ~Control() override = default;

    // Opens the manager for generic read unless open; false (keeping the error) when it cannot be opened.
    bool Initialize();
    // The service's current state (SERVICE_RUNNING ...).
    bool QueryMyService(DWORD& dwState);
    // Queries once, then once a second, until the service reaches `dwState` (true) or `dwTimeoutMs` has
    // passed since the call (false); a failed query also gives false. A time-out of 0 still queries once and
    // sleeps once.
    bool WaitForServiceToReachState(DWORD dwState, DWORD dwTimeoutMs, DWORD& dwCurrentState);

    DWORD GetLastError() const { return m_dwLastError; }
    const std::wstring& GetServiceName() const { return m_wstrServiceName; }

private:
    // The query of QueryMyService, leaving the service handle open for the caller to close.
    bool OpenAndQuery(DWORD& dwState);

    std::wstring m_wstrServiceName;
    DWORD m_dwLastError = 0;
};

} // namespace CorvaneUtility::Service
