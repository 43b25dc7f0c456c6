// InternetOptions: the process-wide WinINet state behind InternetSetOptionW and InternetQueryOptionW.
#pragma once

#include "os/Win32Types.h"

#include <mutex>
#include <string>

namespace os::inet {

// One per process, as WinINet's process-wide options are; any thread may use it.
class InternetOptions {
public:
    static InternetOptions& Instance();

    struct Proxy {
        DWORD accessType = 0; // INTERNET_OPEN_TYPE_PRECONFIG until set
        std::wstring proxy;
        std::wstring bypass;
    };

    void SetProxy(const Proxy& proxy);
    // The stored proxy; the texts stay valid until the next SetProxy.
    const Proxy& ProxyRef();

    void SetOffline(bool offline);
    bool Offline();

private:
    InternetOptions() = default;
    std::mutex m_lock;
    Proxy m_proxy;
    bool m_offline = false;
};

} // namespace os::inet
