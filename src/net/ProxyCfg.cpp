/*
 * Checks whether a URL answers a HEAD request through the proxy that the user's settings choose.
 * CheckConnection asks CIECfgHlp for a proxy string and opens a session with it, or with default
 * access when there is none. It then applies the time-outs, cracks the URL, connects and sends the
 * request, and maps the status code to reachable or not. CheckHandles closes the three WinHTTP
 * handles on every return. ReadLocation reads a 302's target for callers that follow redirects by
 * hand.
 */
#include "net/ProxyCfg.h"

#include "diag/FunctionTracer.h"
#include "diag/LogRecord.h"
#include "net/IECfgHlp.h"
#include "os/kernel/LastError.h"

#include <new>
#include <vector>

using diag::module::PaneHost;

namespace {

// The handles of one check, closed request first, then connection, then session.
struct CheckHandles {
    HINTERNET hSession = nullptr;
    HINTERNET hConnect = nullptr;
    HINTERNET hRequest = nullptr;
    // Closed in the reverse order of opening. Handles that were never opened stay null and are
    // skipped.
    ~CheckHandles()
    {
        if (hRequest)
            WinHttpCloseHandle(hRequest);
        if (hConnect)
            WinHttpCloseHandle(hConnect);
        if (hSession)
            WinHttpCloseHandle(hSession);
    }
};

// Reads the Location header: its size first, then the value into a zeroed buffer one character longer.
bool ReadLocation(HINTERNET hRequest, std::wstring& wstrLocation)
{
    DWORD dwSize = 0;
    // The first query, with no buffer, is expected to fail with ERROR_INSUFFICIENT_BUFFER and set
    // dwSize in bytes. Any other error ends the read.
    if (!WinHttpQueryHeaders(hRequest, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &dwSize,
                             WINHTTP_NO_HEADER_INDEX)) {
        DWORD dwError = GetLastError();
        if (dwError != ERROR_INSUFFICIENT_BUFFER) {
            PH_LOG(PaneHost, diag::kError) << L"WinHttpQueryHeaders GetLastError=" << dwError;
            return false;
        }
    }
    std::vector<wchar_t> buffer;
    try {
        // dwSize is in bytes, and one extra zeroed character keeps the text terminated. Example:
        // 40 bytes give 21 characters.
        buffer.assign(dwSize / sizeof(wchar_t) + 1, L'\0');
    } catch (const std::bad_alloc&) {
        PH_LOG(PaneHost, diag::kError) << L"Allocate memory failed.";
        return false;
    }
    if (!WinHttpQueryHeaders(hRequest, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, buffer.data(), &dwSize,
                             WINHTTP_NO_HEADER_INDEX)) {
        PH_LOG(PaneHost, diag::kError) << L"WinHttpQueryHeaders GetLastError=" << GetLastError();
        return false;
    }
    wstrLocation = buffer.data();
    return true;
}

} // namespace

namespace CorvaneUtility::ProxyCfg {

bool CheckConnection(const wchar_t* szUrl, bool bAutoRedir, int nTimeoutSeconds, std::wstring& wstrRedirectUrl)
{
    PH_TRACE(PaneHost, L"CorvaneUtility::ProxyCfg::CheckConnection");
    // Cleared first, so a false or non-302 result never carries a stale target.
    wstrRedirectUrl.clear();
    if (!szUrl) {
        PH_LOG(PaneHost, diag::kError) << L"szUrl is NULL.";
        return false;
    }
    if (!*szUrl) {
        PH_LOG(PaneHost, diag::kError) << L"szUrl is empty string.";
        return false;
    }
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"szUrl", szUrl) << diag::Pair(L"bAutoRedir", bAutoRedir);

    wchar_t szProxy[kProxyStringChars] = {};
    // A failed proxy lookup is not fatal: the check goes on with WinHTTP's default access.
    if (!CIECfgHlp::GetProxyString(szUrl, szProxy, kProxyStringChars, 3)) {
        PH_LOG(PaneHost, diag::kError) << L"GetProxyString error.";
        szProxy[0] = L'\0';
    }

    CheckHandles handles;
    // A proxy string opens a named-proxy session with no bypass list; an empty string uses the
    // default access type.
    if (szProxy[0] != L'\0') {
        PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"szProxy", static_cast<const wchar_t*>(szProxy));
        handles.hSession = WinHttpOpen(L"IECfgHlp/", WINHTTP_ACCESS_TYPE_NAMED_PROXY, szProxy,
                                       WINHTTP_NO_PROXY_BYPASS, 0);
    } else {
        handles.hSession = WinHttpOpen(L"IECfgHlp/", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                       WINHTTP_NO_PROXY_BYPASS, 0);
    }
    if (!handles.hSession) {
        PH_LOG(PaneHost, diag::kError) << L"WinHttpOpen GetLastError=" << GetLastError();
        return false;
    }
    CIECfgHlp::SetHttpTimeouts(handles.hSession, nTimeoutSeconds);

    // WinHttpCrackUrl copies the host and path into these buffers, and the lengths set below are
    // their sizes in characters.
    wchar_t szHost[2048] = {};
    wchar_t szPath[2048] = {};
    URL_COMPONENTS urlComp{};
    urlComp.dwStructSize = sizeof urlComp;
    urlComp.lpszHostName = szHost;
    urlComp.dwHostNameLength = 2048;
    urlComp.lpszUrlPath = szPath;
    urlComp.dwUrlPathLength = 2048;
    if (!WinHttpCrackUrl(szUrl, 0, 0, &urlComp)) {
        PH_LOG(PaneHost, diag::kError) << L"WinHttpCrackUrl GetLastError=" << GetLastError();
        return false;
    }
    handles.hConnect = WinHttpConnect(handles.hSession, szHost, urlComp.nPort, 0);
    if (!handles.hConnect) {
        PH_LOG(PaneHost, diag::kError) << L"WinHttpConnect GetLastError=" << GetLastError();
        return false;
    }
    bool bHttps = urlComp.nScheme == INTERNET_SCHEME_HTTPS;
    // HEAD asks only for the status and headers. The port and scheme from the cracked URL choose
    // the connection and the secure flag.
    handles.hRequest = WinHttpOpenRequest(handles.hConnect, L"HEAD", szPath, nullptr, WINHTTP_NO_REFERER,
                                          WINHTTP_DEFAULT_ACCEPT_TYPES, bHttps ? WINHTTP_FLAG_SECURE : 0);
    if (!handles.hRequest) {
        PH_LOG(PaneHost, diag::kError) << L"WinHttpOpenRequest GetLastError=" << GetLastError();
        return false;
    }
    if (bHttps) {
        // For HTTPS the request accepts three certificate problems: an unknown issuing authority,
        // an expired or not-yet-valid date, and a name mismatch. Such a server still counts as
        // reached.
        DWORD dwFlags = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                        SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
        if (!WinHttpSetOption(handles.hRequest, WINHTTP_OPTION_SECURITY_FLAGS, &dwFlags, sizeof dwFlags))
            PH_LOG(PaneHost, diag::kError) << L" WinHttpSetOption  GetLastError=" << GetLastError();
    }
    if (!bAutoRedir) {
        // Without automatic redirects, a 302 reaches the switch below and its Location is handed
        // back.
        DWORD dwPolicy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
        if (!WinHttpSetOption(handles.hRequest, WINHTTP_OPTION_REDIRECT_POLICY, &dwPolicy, sizeof dwPolicy))
            PH_LOG(PaneHost, diag::kError)
                << L" WinHttpSetOption() lpBuffer=WINHTTP_OPTION_REDIRECT_POLICY_NEVER. GetLastError=" << GetLastError();
    }
    if (!WinHttpSendRequest(handles.hRequest, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
        PH_LOG(PaneHost, diag::kError) << L"WinHttpSendRequest " << CIECfgHlp::WinHttpErrorName(GetLastError());
        return false;
    }
    if (!WinHttpReceiveResponse(handles.hRequest, nullptr)) {
        PH_LOG(PaneHost, diag::kError) << L"WinHttpReceiveResponse GetLastError=" << GetLastError();
        return false;
    }
    DWORD dwStatusCode = 0;
    DWORD dwSize = sizeof dwStatusCode;
    if (!WinHttpQueryHeaders(handles.hRequest, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &dwStatusCode, &dwSize, WINHTTP_NO_HEADER_INDEX)) {
        PH_LOG(PaneHost, diag::kError) << L"WinHttpQueryHeaders GetLastError=" << GetLastError();
        return false;
    }
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"dwStatusCode", dwStatusCode);

    // A 200 or an authentication answer counts as reached, and a 302 counts only when its Location
    // can be read. Any other code counts when below 500: 404 gives true and 503 gives false. Other
    // redirect codes fall to the default and return true with no target.
    switch (dwStatusCode) {
    case 200:
        PH_LOG(PaneHost, diag::kTrace) << L"The resource was successfully retrieved.";
        return true;
    case 302: {
        std::wstring wstrLocation;
        if (!ReadLocation(handles.hRequest, wstrLocation))
            return false;
        PH_LOG(PaneHost, diag::kTrace) << L"WinHttpQueryHeaders(). get redirect URI=" << wstrLocation;
        wstrRedirectUrl = wstrLocation;
        return true;
    }
    case 401:
        PH_LOG(PaneHost, diag::kTrace) << L"The server requires authentication.";
        return true;
    case 407:
        PH_LOG(PaneHost, diag::kTrace) << L"The proxy requires authentication.";
        return true;
    default:
        PH_LOG(PaneHost, diag::kTrace) << L"Status code:" << dwStatusCode;
        return dwStatusCode < 500;
    }
}

} // namespace CorvaneUtility::ProxyCfg
