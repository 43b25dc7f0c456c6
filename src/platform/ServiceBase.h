// ServiceBase: CorvaneUtility::Service::Base, the owner of a service control manager handle and a service handle.
#pragma once

#include "os/services/WinSvc.h"

namespace CorvaneUtility::Service {

// Closes the service handle, then the manager handle, each only when set. Used by one thread at a time.
class Base {
public:
    Base() = default;
    virtual ~Base();
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;

protected:
    void CloseService();

    SC_HANDLE m_hSCManager = nullptr;
    SC_HANDLE m_hService = nullptr;
};

} // namespace CorvaneUtility::Service
