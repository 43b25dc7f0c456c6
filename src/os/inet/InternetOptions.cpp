/*
 * Holds the process-wide proxy and offline options in one function-local static, with a single
 * mutex serializing each read and write of both.
 */
#include "os/inet/InternetOptions.h"

namespace os::inet {

InternetOptions& InternetOptions::Instance()
{
    // C++ initializes this static once, on first use.
    static InternetOptions options;
    return options;
}

void InternetOptions::SetProxy(const Proxy& proxy)
{
    std::lock_guard guard(m_lock);
    m_proxy = proxy;
}

const InternetOptions::Proxy& InternetOptions::ProxyRef()
{
    std::lock_guard guard(m_lock);
    return m_proxy;
}

void InternetOptions::SetOffline(bool offline)
{
    std::lock_guard guard(m_lock);
    m_offline = offline;
}

bool InternetOptions::Offline()
{
    std::lock_guard guard(m_lock);
    return m_offline;
}

} // namespace os::inet
