// CIECfgHlp: the proxy the current user's browser settings choose for a URL (a fixed proxy, automatic
// detection, a PAC script at a URL or in a local file), and the WinHTTP time-outs of a connection check.
#pragma once

#include "os/inet/WinHttp.h"

#include <string>

inline constexpr DWORD kProxyStringChars = 2048;

// Stateless: every call reads the settings afresh.
class CIECfgHlp {
public:
    // True unless the proxy choice failed; `szProxy` (nChars characters) receives the proxy list or stays
    // empty for a direct connection.
    static bool GetProxyString(const wchar_t* szUrl, wchar_t* szProxy, DWORD nChars = kProxyStringChars,
                               int nRetry = 3);
    // True when the result names a proxy or the default; the strings in `proxyInfo` are the caller's to free.
    static bool GetProxySettingByPAC(HINTERNET hSession, const wchar_t* szUrl,
                                     WINHTTP_AUTOPROXY_OPTIONS& autoProxyOptions, WINHTTP_PROXY_INFO& proxyInfo,
                                     int nRetry);
    // The current user's settings; false with `dwErrCode` set when they cannot be read.
    static bool GetIEProxyConfig(bool& bAutoDetect, std::wstring& wstrAutoConfigUrl, std::wstring& wstrProxy,
                                 std::wstring& wstrProxyBypass, DWORD& dwErrCode);
    // Applies the time-out to every phase only when it lies between 2 and 90 seconds.
    static void SetHttpTimeouts(HINTERNET hSession, int nSeconds);

    // The name a WinHTTP error is logged under, or " GetLastError=" and the number for other codes.
    static std::wstring WinHttpErrorName(DWORD dwError);
    // The local path of a PAC file URL: cut at the first "?", every "%20" a blank, the "file://" prefix kept.
    static std::wstring LocalPacPath(const std::wstring& wstrAutoConfigUrl);
};
