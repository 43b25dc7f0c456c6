/*
 * Finds the proxy a PAC script gives for a URL. The narrow function downloads the script into a
 * temporary file, has CJSProxyHelper evaluate it for the URL and copies the answer, truncated,
 * into the caller's buffer. The wide function converts its arguments to UTF-8, calls the narrow
 * one with a local buffer and converts the answer back. The temporary file is deleted when the
 * narrow call returns, on every path.
 */
#include "net/FilePAC.h"

#include "diag/FunctionTracer.h"
#include "diag/LogRecord.h"
#include "net/AutoRemoveTempFile.h"
#include "net/JSProxyHelper.h"
#include "net/WSAHelper.h"
#include "os/inet/UrlMon.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Text.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>

using diag::module::PaneHost;

namespace {
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
}

int GetProxyServerByFilePacA(const char* strUrl, const char* strPacCfg, char* output)
{
    PH_TRACE(PaneHost, L"GetProxyServerByFilePacA");
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"strUrl", strUrl) << diag::Pair(L"strPacCfg", strPacCfg);

    // Both helpers are set up before the argument check; a WSAStartup failure is only logged and
    // the lookup goes on.
    CAutoRemoveTempFile autoTempFile;
    CWSAHelper wsaHelper;
    if (wsaHelper.Result() != 0)
        PH_LOG(PaneHost, diag::kError) << L"WSAStartup Error=" << wsaHelper.Result();
    if (!strUrl || !strPacCfg || !output) {
        PH_LOG(PaneHost, diag::kError) << L"Invildated input parameters.";
        return -1;
    }
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"autoTempFile.m_szTempFile",
                                                 static_cast<const char*>(autoTempFile.m_szTempFile));

    // Both recorded temp-file error codes are logged on failure, so a failure that follows from an
    // empty temporary file name can be told apart.
    HRESULT hr = URLDownloadToFileA(nullptr, strPacCfg, autoTempFile.m_szTempFile, 0, nullptr);
    if (FAILED(hr)) {
        PH_LOG(PaneHost, diag::kError) << L"URLDownloadToFileA, HRESULT=" << hr
                                       << diag::Pair(L"autoTempFile.m_dwGetTempPathErrCode",
                                                     autoTempFile.m_dwGetTempPathErrCode)
                                       << diag::Pair(L"autoTempFile.m_dwGetTempFileNameErrCode",
                                                     autoTempFile.m_dwGetTempFileNameErrCode);
        return -1;
    }

    CJSProxyHelper helperJsProxy(autoTempFile.m_szTempFile);
    std::string result;
    if (!helperJsProxy.GetProxyInfo(strUrl, result)) {
        PH_LOG(PaneHost, diag::kError) << L"CJSProxyHelper::GetProxyInfo, GetLastError=" << GetLastError()
                                       << diag::Pair(L"helperJsProxy.m_dwInitializeErrCode",
                                                     helperJsProxy.m_dwInitializeErrCode)
                                       << diag::Pair(L"helperJsProxy.m_dwDeInitializeErrCode",
                                                     helperJsProxy.m_dwDeInitializeErrCode);
        helperJsProxy.DeInitialize();
        return -1;
    }
    // Example: an answer of 3000 characters copies 2047 and puts the terminator at index 2047,
    // filling the 2048 bytes.
    std::size_t length = std::min<std::size_t>(result.size(), kFilePacResultChars - 1);
    std::memcpy(output, result.data(), length);
    output[length] = '\0';
    helperJsProxy.DeInitialize();
    return 0;
}

int GetProxyServerByFilePacW(const wchar_t* szUrl, const wchar_t* szPacCfg, wchar_t* output)
{
    if (!szUrl || !szPacCfg || !output) {
        PH_LOG(PaneHost, diag::kError) << L"Invildated input parameters.";
        return -1;
    }
    std::string url = os::kernel::WideToUtf8(szUrl);
    std::string pac = os::kernel::WideToUtf8(szPacCfg);
    // Zeroed and sized like the caller's buffer, so the narrow answer always fits.
    char narrow[kFilePacResultChars] = {};
    if (GetProxyServerByFilePacA(url.c_str(), pac.c_str(), narrow) != 0)
        return -1;
    bool valid = false;
    // Utf8ToWide reports only validity, so a fixed error number is logged instead of GetLastError.
    std::wstring wide = os::kernel::Utf8ToWide(narrow, &valid);
    if (!valid) {
        PH_LOG(PaneHost, diag::kError) << L"MultiByteToWideChar, GetLastError=" << ERROR_NO_UNICODE_TRANSLATION;
        return -1;
    }
    // Truncating again keeps the terminator within kFilePacResultChars wide characters.
    std::size_t length = std::min<std::size_t>(wide.size(), kFilePacResultChars - 1);
    std::wmemcpy(output, wide.c_str(), length);
    output[length] = L'\0';
    return 0;
}
