// WinInet: the process-wide WinINet options (the proxy, the connected state) and InternetGetConnectedState.
#pragma once

#include "os/Win32Types.h"

using HINTERNET = void*;
using LPDWORD = DWORD*;

inline constexpr DWORD INTERNET_OPTION_REFRESH = 37;
inline constexpr DWORD INTERNET_OPTION_PROXY = 38;
inline constexpr DWORD INTERNET_OPTION_SETTINGS_CHANGED = 39;
inline constexpr DWORD INTERNET_OPTION_CONNECTED_STATE = 50;

inline constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
inline constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
inline constexpr DWORD INTERNET_OPEN_TYPE_PROXY = 3;

inline constexpr DWORD INTERNET_STATE_CONNECTED = 0x00000001;
inline constexpr DWORD INTERNET_STATE_DISCONNECTED = 0x00000002;
inline constexpr DWORD INTERNET_STATE_DISCONNECTED_BY_USER = 0x00000010;
inline constexpr DWORD INTERNET_STATE_IDLE = 0x00000100;
inline constexpr DWORD INTERNET_STATE_BUSY = 0x00000200;

inline constexpr DWORD INTERNET_CONNECTION_MODEM = 0x01;
inline constexpr DWORD INTERNET_CONNECTION_LAN = 0x02;
inline constexpr DWORD INTERNET_CONNECTION_PROXY = 0x04;
inline constexpr DWORD INTERNET_CONNECTION_OFFLINE = 0x20;
inline constexpr DWORD INTERNET_CONNECTION_CONFIGURED = 0x40;

// The proxy option's structure, with narrow text as the "A" form and wide text as the "W" form.
struct INTERNET_PROXY_INFOW {
    DWORD dwAccessType;
    LPCWSTR lpszProxy;
    LPCWSTR lpszProxyBypass;
};

struct INTERNET_CONNECTED_INFO {
    DWORD dwConnectedState;
    DWORD dwFlags;
};

// Only the process-wide options exist here: `internet` must be null (ERROR_INVALID_HANDLE otherwise).
// INTERNET_OPTION_PROXY takes an INTERNET_PROXY_INFOW (access type 1 direct or 3 named proxy; the texts are
// copied); INTERNET_OPTION_CONNECTED_STATE an INTERNET_CONNECTED_INFO, whose INTERNET_STATE_DISCONNECTED_BY_USER
// puts the process offline and INTERNET_STATE_CONNECTED back online. INTERNET_OPTION_SETTINGS_CHANGED and
// INTERNET_OPTION_REFRESH are accepted and change nothing. Other options: ERROR_INVALID_PARAMETER.
BOOL InternetSetOptionW(HINTERNET internet, DWORD option, LPVOID buffer, DWORD bufferLength);
// INTERNET_OPTION_CONNECTED_STATE gives an INTERNET_CONNECTED_INFO (INTERNET_STATE_CONNECTED, or
// INTERNET_STATE_DISCONNECTED_BY_USER while offline). INTERNET_OPTION_PROXY gives an INTERNET_PROXY_INFOW whose
// texts stay valid until the proxy option is set again.
BOOL InternetQueryOptionW(HINTERNET internet, DWORD option, LPVOID buffer, LPDWORD bufferLength);

// FALSE with INTERNET_CONNECTION_OFFLINE while the process is offline; otherwise TRUE with
// INTERNET_CONNECTION_LAN (and INTERNET_CONNECTION_CONFIGURED) when an interface other than loopback is up and
// has an address, and FALSE when none is.
BOOL InternetGetConnectedState(LPDWORD flags, DWORD reserved);
