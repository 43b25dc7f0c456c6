/*
 * The destructor releases the service handle before the manager it was opened from, and nulls each
 * so that a repeated close does nothing.
 */
#include "platform/ServiceBase.h"

namespace CorvaneUtility::Service {

Base::~Base()
{
    CloseService();
    if (m_hSCManager) {
        CloseServiceHandle(m_hSCManager);
        m_hSCManager = nullptr;
    }
}

void Base::CloseService()
{
    if (m_hService) {
        CloseServiceHandle(m_hService);
        m_hService = nullptr;
    }
}

} // namespace CorvaneUtility::Service
