/*
 * Works out which proxy the current user's settings choose for a URL and writes it into a caller
 * buffer. It also supplies helpers for WinHTTP time-outs and error names. GetProxyString drives
 * the rest. It reads the settings through GetIEProxyConfig and uses a fixed proxy as it stands. A
 * local PAC file goes to GetProxyServerByFilePacW. A PAC URL or automatic detection goes to
 * GetProxySettingByPAC, on a WinHTTP session that GetProxyString opens and closes itself. Strings
 * that WinHTTP hands back are freed with GlobalFree, either inline or through ProxyInfoStrings,
 * before the methods return.
 */
#include "net/IECfgHlp.h"

#include "diag/FunctionTracer.h"
#include "diag/LogRecord.h"
#include "net/FilePAC.h"
#include "os/kernel/GlobalMemory.h"
#include "os/kernel/LastError.h"

#include <cwchar>
#include <cwctype>

using diag::module::PaneHost;

namespace {

// Frees the strings WinHTTP handed out, whatever path the caller leaves by.
struct ProxyInfoStrings {
    WINHTTP_PROXY_INFO& info;
    ~ProxyInfoStrings()
    {
        GlobalFree(info.lpszProxy);
        GlobalFree(info.lpszProxyBypass);
        info.lpszProxy = nullptr;
        info.lpszProxyBypass = nullptr;
    }
};

// Copies at most nChars - 1 characters and always writes a terminator, so nChars must be at least
// 1; the callers check that first. Example: "abcdef" with nChars 4 gives "abc".
void CopyTruncated(const std::wstring& text, wchar_t* out, DWORD nChars)
{
    std::size_t length = std::min<std::size_t>(text.size(), nChars - 1);
    std::wmemcpy(out, text.c_str(), length);
    out[length] = L'\0';
}

// Compares each character after towupper, so the prefix test ignores case. Text shorter than the
// prefix never matches.
bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix)
{
    std::size_t length = std::wcslen(prefix);
    if (text.size() < length)
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (std::towupper(text[i]) != std::towupper(prefix[i]))
            return false;
    }
    return true;
}

} // namespace

std::wstring CIECfgHlp::WinHttpErrorName(DWORD dwError)
{
    switch (dwError) {
    case ERROR_WINHTTP_TIMEOUT: return L"ERROR_WINHTTP_TIMEOUT";
    case ERROR_WINHTTP_INTERNAL_ERROR: return L"ERROR_WINHTTP_INTERNAL_ERROR";
    case ERROR_WINHTTP_INVALID_URL: return L"ERROR_WINHTTP_INVALID_URL";
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: return L"ERROR_WINHTTP_UNRECOGNIZED_SCHEME";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return L"ERROR_WINHTTP_NAME_NOT_RESOLVED";
    case ERROR_WINHTTP_SHUTDOWN: return L"ERROR_WINHTTP_SHUTDOWN";
    case ERROR_WINHTTP_LOGIN_FAILURE: return L"ERROR_WINHTTP_LOGIN_FAILURE";
    case ERROR_WINHTTP_INCORRECT_HANDLE_TYPE: return L"ERROR_WINHTTP_INCORRECT_HANDLE_TYPE";
    case ERROR_WINHTTP_INCORRECT_HANDLE_STATE: return L"ERROR_WINHTTP_INCORRECT_HANDLE_STATE";
    case ERROR_WINHTTP_CANNOT_CONNECT: return L"ERROR_WINHTTP_CANNOT_CONNECT";
    case ERROR_WINHTTP_CONNECTION_ERROR: return L"ERROR_WINHTTP_CONNECTION_ERROR";
    case ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT: return L"ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT";
    case ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT: return L"ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT";
    case ERROR_WINHTTP_AUTODETECTION_FAILED: return L"ERROR_WINHTTP_AUTODETECTION_FAILED";
    // Other codes come back as a leading blank, "GetLastError=" and the hex value. Example: 5
    // gives " GetLastError=0x5", and 0 gives " GetLastError=0". The longest such text is 24
    // characters, which fits the 32-character buffer.
    default: {
        wchar_t text[32];
        std::swprintf(text, 32, dwError ? L" GetLastError=0x%x" : L" GetLastError=0", dwError);
        return text;
    }
    }
}

std::wstring CIECfgHlp::LocalPacPath(const std::wstring& wstrAutoConfigUrl)
{
    std::wstring path = wstrAutoConfigUrl.substr(0, wstrAutoConfigUrl.find(L'?'));
    for (std::size_t at = path.find(L"%20"); at != std::wstring::npos; at = path.find(L"%20", at + 1))
        path.replace(at, 3, L" ");
    return path;
}

void CIECfgHlp::SetHttpTimeouts(HINTERNET hSession, int nSeconds)
{
    PH_TRACE(PaneHost, L"CIECfgHlp::SetHttpTimeouts");
    // With no session, or a value outside 2..90 seconds, the function returns without touching the
    // session, so WinHTTP's own time-outs stay in force.
    if (!hSession || nSeconds < 2 || nSeconds > 90)
        return;
    // One value covers all four phases (resolve, connect, send, receive), so 30 seconds gives
    // 30000 ms each. The receive-response time-out then gets the same value. A failure of either
    // call is only logged.
    int ms = nSeconds * 1000;
    if (!WinHttpSetTimeouts(hSession, ms, ms, ms, ms))
        PH_LOG(PaneHost, diag::kError) << L"WinHttpSetTimeouts GetLastError=" << GetLastError();
    DWORD dwMs = static_cast<DWORD>(ms);
    if (!WinHttpSetOption(hSession, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &dwMs, sizeof dwMs))
        PH_LOG(PaneHost, diag::kError) << L"WinHttpSetOption WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT GetLastError="
                                       << GetLastError();
}

bool CIECfgHlp::GetIEProxyConfig(bool& bAutoDetect, std::wstring& wstrAutoConfigUrl, std::wstring& wstrProxy,
                                 std::wstring& wstrProxyBypass, DWORD& dwErrCode)
{
    PH_TRACE(PaneHost, L"CIECfgHlp::GetIEProxyConfig");
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    // On failure the output strings and flag are left as they were. Only dwErrCode is set, and it
    // also picks the log text.
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) {
        dwErrCode = GetLastError();
        switch (dwErrCode) {
        case ERROR_FILE_NOT_FOUND:
            PH_LOG(PaneHost, diag::kError) << L"WinHttpGetIEProxyConfigForCurrentUser() failed. ERROR_FILE_NOT_FOUND";
            break;
        case ERROR_NOT_ENOUGH_MEMORY:
            PH_LOG(PaneHost, diag::kError)
                << L"WinHttpGetIEProxyConfigForCurrentUser() failed. ERROR_NOT_ENOUGH_MEMORY";
            break;
        case ERROR_WINHTTP_INTERNAL_ERROR:
            PH_LOG(PaneHost, diag::kError)
                << L"WinHttpGetIEProxyConfigForCurrentUser() failed. ERROR_WINHTTP_INTERNAL_ERROR";
            break;
        default:
            PH_LOG(PaneHost, diag::kError) << L"WinHttpGetIEProxyConfigForCurrentUser() failed. GetLastError="
                                           << dwErrCode;
            break;
        }
        return false;
    }
    bAutoDetect = config.fAutoDetect != FALSE;
    // A null member means the setting is absent and becomes an empty string, which GetProxyString
    // reads as not configured.
    wstrAutoConfigUrl = config.lpszAutoConfigUrl ? config.lpszAutoConfigUrl : L"";
    wstrProxy = config.lpszProxy ? config.lpszProxy : L"";
    wstrProxyBypass = config.lpszProxyBypass ? config.lpszProxyBypass : L"";
    PH_LOG(PaneHost, diag::kTrace) << L"IE Proxy Auto Detect:" << bAutoDetect;
    PH_LOG(PaneHost, diag::kTrace) << L"IE Proxy Auto Config:" << wstrAutoConfigUrl;
    PH_LOG(PaneHost, diag::kTrace) << L"IE Proxy Server:" << wstrProxy;
    PH_LOG(PaneHost, diag::kTrace) << L"IE Proxy By Pass:" << wstrProxyBypass;
    // The strings were copied above before being freed here, so the outputs hold nothing that
    // WinHTTP owns.
    GlobalFree(config.lpszAutoConfigUrl);
    GlobalFree(config.lpszProxy);
    GlobalFree(config.lpszProxyBypass);
    return true;
}

bool CIECfgHlp::GetProxySettingByPAC(HINTERNET hSession, const wchar_t* szUrl,
                                     WINHTTP_AUTOPROXY_OPTIONS& autoProxyOptions, WINHTTP_PROXY_INFO& proxyInfo,
                                     int nRetry)
{
    PH_TRACE(PaneHost, L"CIECfgHlp::GetProxySettingByPAC");
    // Each pass is one try. A failed call counts against nRetry, and so does a no-proxy answer
    // while a PAC URL is in use. Only another answer leaves the loop. With nRetry 3 at most three
    // calls are made; with 0 or less exactly one.
    for (;;) {
        PH_LOG(PaneHost, diag::kTrace) << L"Remain " << nRetry << L" retry chances.";
        if (!WinHttpGetProxyForUrl(hSession, szUrl, &autoProxyOptions, &proxyInfo)) {
            PH_LOG(PaneHost, diag::kError) << L"GetProxySettingByPAC"
                                           << diag::Pair(L"WinHttpGetProxyForUrl", WinHttpErrorName(GetLastError()));
        } else if (autoProxyOptions.lpszAutoConfigUrl && proxyInfo.dwAccessType == WINHTTP_ACCESS_TYPE_NO_PROXY) {
            PH_LOG(PaneHost, diag::kWarning) << diag::Pair(L"AutoProxyOptions.lpszAutoConfigUrl",
                                                           autoProxyOptions.lpszAutoConfigUrl)
                                             << diag::Pair(L"ProxyInfo.dwAccessType", proxyInfo.dwAccessType);
            // These strings are freed and cleared before the next try, so the next call's strings
            // do not overwrite unfreed ones and the caller's later free does not see them again.
            GlobalFree(proxyInfo.lpszProxy);
            GlobalFree(proxyInfo.lpszProxyBypass);
            proxyInfo.lpszProxy = nullptr;
            proxyInfo.lpszProxyBypass = nullptr;
        } else {
            break;
        }
        if (--nRetry <= 0)
            return false;
    }
    // After the loop, NO_PROXY can only come from automatic detection (no PAC URL). It is reported
    // as false, like an unknown access type.
    switch (proxyInfo.dwAccessType) {
    case WINHTTP_ACCESS_TYPE_DEFAULT_PROXY:
        PH_LOG(PaneHost, diag::kTrace) << L"WINHTTP_ACCESS_TYPE_DEFAULT_PROXY";
        return true;
    case WINHTTP_ACCESS_TYPE_NO_PROXY:
        PH_LOG(PaneHost, diag::kTrace) << L"WINHTTP_ACCESS_TYPE_NO_PROXY";
        return false;
    case WINHTTP_ACCESS_TYPE_NAMED_PROXY:
        PH_LOG(PaneHost, diag::kTrace) << L"WINHTTP_ACCESS_TYPE_NAMED_PROXY";
        return true;
    default:
        PH_LOG(PaneHost, diag::kError) << L"Unknown Argument:"
                                       << diag::Pair(L"ProxyInfo.dwAccessType", proxyInfo.dwAccessType);
        return false;
    }
}

bool CIECfgHlp::GetProxyString(const wchar_t* szUrl, wchar_t* szProxy, DWORD nChars, int nRetry)
{
    PH_TRACE(PaneHost, L"CIECfgHlp::GetProxyString");
    if (!szUrl) {
        PH_LOG(PaneHost, diag::kError) << L"szUrl is NULL.";
        return false;
    }
    if (!*szUrl) {
        PH_LOG(PaneHost, diag::kError) << L"szUrl is empty.";
        return false;
    }
    // With no output buffer, nothing is written and the call fails.
    if (!szProxy || nChars == 0)
        return false;
    // Emptied first, so every later true return without a proxy means a direct connection.
    szProxy[0] = L'\0';

    HINTERNET hSession = WinHttpOpen(L"IECfgHlp/", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, 0);
    if (!hSession) {
        PH_LOG(PaneHost, diag::kError) << L"WinHttpOpen GetLastError=" << GetLastError();
        return false;
    }
    // Closes the session on every return below, including the early ones.
    struct SessionCloser {
        HINTERNET handle;
        ~SessionCloser() { WinHttpCloseHandle(handle); }
    } closer{hSession};

    bool bAutoDetect = false;
    std::wstring wstrAutoConfigUrl, wstrProxy, wstrBypass;
    DWORD dwErrCode = 0;
    if (!GetIEProxyConfig(bAutoDetect, wstrAutoConfigUrl, wstrProxy, wstrBypass, dwErrCode))
        return true; // settings that cannot be read mean no proxy
    // A fixed proxy in the settings wins over any PAC URL or automatic detection.
    if (!wstrProxy.empty()) {
        CopyTruncated(wstrProxy, szProxy, nChars);
        return true;
    }

    WINHTTP_AUTOPROXY_OPTIONS options{};
    std::wstring wstrLocalPac;
    // A PAC URL takes precedence over automatic detection. With neither, the connection is direct
    // and the call succeeds.
    if (wstrAutoConfigUrl.empty()) {
        if (!bAutoDetect)
            return true;
        options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    } else {
        options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = wstrAutoConfigUrl.c_str();
        if (wstrAutoConfigUrl.find(L"file://") != std::wstring::npos)
            wstrLocalPac = LocalPacPath(wstrAutoConfigUrl);
    }
    options.fAutoLogonIfChallenged = TRUE;

    // The local-script path always returns true. szProxy stays empty when the evaluation fails,
    // when the answer starts with DIRECT in any case, or when it lacks an upper-case "PROXY".
    if (!wstrLocalPac.empty()) {
        wchar_t result[kFilePacResultChars] = {};
        if (GetProxyServerByFilePacW(szUrl, wstrLocalPac.c_str(), result) == 0) {
            std::wstring answer = result;
            std::size_t at = answer.find(L"PROXY");
            if (!StartsWithNoCase(answer, L"DIRECT") && at != std::wstring::npos) {
                // What follows the word and its blank; a result that ends at the word names nothing.
                std::size_t from = at + 6;
                // Example: "PROXY p:8080; DIRECT" gives from = 6 and copies "p:8080; DIRECT".
                CopyTruncated(from < answer.size() ? answer.substr(from) : std::wstring(), szProxy, nChars);
            }
        }
        return true;
    }

    WINHTTP_PROXY_INFO proxyInfo{};
    // Frees whatever strings GetProxySettingByPAC leaves in proxyInfo once this function returns.
    ProxyInfoStrings strings{proxyInfo};
    // A failed or no-proxy PAC answer makes the whole call fail, unlike an unreadable settings
    // read, which counts as success.
    if (!GetProxySettingByPAC(hSession, szUrl, options, proxyInfo, nRetry))
        return false;
    if (proxyInfo.lpszProxy)
        CopyTruncated(proxyInfo.lpszProxy, szProxy, nChars);
    return true;
}
