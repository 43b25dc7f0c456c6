/*
 * Implements the WinINet option calls over the process-wide InternetOptions instance, which holds
 * the proxy setting and the offline flag. InternetSetOptionW validates the buffer and its contents
 * before storing anything, so a refused call leaves the previous values in place.
 * InternetQueryOptionW writes back the size needed when the buffer is absent or too short.
 * InternetGetConnectedState looks at the offline flag first and asks NetworkInterfaces only when
 * the process is online.
 */
#include "os/inet/WinInet.h"

#include "os/inet/InternetOptions.h"
#include "os/inet/NetworkInterfaces.h"
#include "os/kernel/LastError.h"

#include <cstring>

using os::inet::InternetOptions;

BOOL InternetSetOptionW(HINTERNET internet, DWORD option, LPVOID buffer, DWORD bufferLength)
{
    // Any non-null handle is refused, because only process-wide options exist here.
    if (internet) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    switch (option) {
    case INTERNET_OPTION_SETTINGS_CHANGED:
    case INTERNET_OPTION_REFRESH:
        return TRUE;
    case INTERNET_OPTION_PROXY: {
        // The size is checked before the structure is read, so a short buffer gives
        // ERROR_INSUFFICIENT_BUFFER instead of a read past its end.
        if (!buffer || bufferLength < sizeof(INTERNET_PROXY_INFOW)) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        const auto* info = static_cast<const INTERNET_PROXY_INFOW*>(buffer);
        // Only direct (1) and named proxy (3) are stored; preconfig (0) and any other value are
        // refused.
        if (info->dwAccessType != INTERNET_OPEN_TYPE_DIRECT && info->dwAccessType != INTERNET_OPEN_TYPE_PROXY) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        InternetOptions::Proxy proxy;
        proxy.accessType = info->dwAccessType;
        // Null texts become empty strings, so the stored value always has strings whose c_str the
        // query can hand back.
        proxy.proxy = info->lpszProxy ? info->lpszProxy : L"";
        proxy.bypass = info->lpszProxyBypass ? info->lpszProxyBypass : L"";
        // A named proxy with no name (access type 3 with lpszProxy null or "") is refused before
        // SetProxy, so the old setting stays.
        if (proxy.accessType == INTERNET_OPEN_TYPE_PROXY && proxy.proxy.empty()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        InternetOptions::Instance().SetProxy(proxy);
        return TRUE;
    }
    case INTERNET_OPTION_CONNECTED_STATE: {
        if (!buffer || bufferLength < sizeof(INTERNET_CONNECTED_INFO)) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        INTERNET_CONNECTED_INFO info;
        // The structure is copied out with memcpy, so a caller's buffer of any alignment can be
        // read.
        std::memcpy(&info, buffer, sizeof info);
        // The by-user bit is tested first, so 0x11 (both bits) puts the process offline. A value
        // with neither bit, such as INTERNET_STATE_IDLE alone, is refused.
        if (info.dwConnectedState & INTERNET_STATE_DISCONNECTED_BY_USER)
            InternetOptions::Instance().SetOffline(true);
        else if (info.dwConnectedState & INTERNET_STATE_CONNECTED)
            InternetOptions::Instance().SetOffline(false);
        else {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        return TRUE;
    }
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
}

BOOL InternetQueryOptionW(HINTERNET internet, DWORD option, LPVOID buffer, LPDWORD bufferLength)
{
    if (internet) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The length pointer is required because both success and the short-buffer path write a size
    // through it.
    if (!bufferLength) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    switch (option) {
    case INTERNET_OPTION_CONNECTED_STATE: {
        // A null or short buffer gets the needed size written back, so the caller can allocate
        // that much and call again.
        if (!buffer || *bufferLength < sizeof(INTERNET_CONNECTED_INFO)) {
            *bufferLength = sizeof(INTERNET_CONNECTED_INFO);
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        INTERNET_CONNECTED_INFO info{InternetOptions::Instance().Offline() ? INTERNET_STATE_DISCONNECTED_BY_USER
                                                                           : INTERNET_STATE_CONNECTED,
                                     0};
        std::memcpy(buffer, &info, sizeof info);
        *bufferLength = sizeof info;
        return TRUE;
    }
    case INTERNET_OPTION_PROXY: {
        if (!buffer || *bufferLength < sizeof(INTERNET_PROXY_INFOW)) {
            *bufferLength = sizeof(INTERNET_PROXY_INFOW);
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        const InternetOptions::Proxy& proxy = InternetOptions::Instance().ProxyRef();
        // The texts point into the stored strings and are not copies, so they last only until the
        // proxy is set again.
        INTERNET_PROXY_INFOW info{proxy.accessType, proxy.proxy.c_str(), proxy.bypass.c_str()};
        std::memcpy(buffer, &info, sizeof info);
        *bufferLength = sizeof info;
        return TRUE;
    }
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
}

BOOL InternetGetConnectedState(LPDWORD flags, DWORD reserved)
{
    // The offline flag wins: the call answers FALSE without looking at the interfaces.
    if (InternetOptions::Instance().Offline()) {
        if (flags)
            *flags = INTERNET_CONNECTION_OFFLINE;
        return FALSE;
    }
    // The interface list is fetched on each call, so the answer follows the current network state.
    bool connected = os::inet::NetworkInterfaces::AnyConnected(os::inet::NetworkInterfaces::List());
    if (flags)
        *flags = connected ? (INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_CONFIGURED) : 0;
    return connected ? TRUE : FALSE;
}
