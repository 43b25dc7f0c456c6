/*
 * Answers WinHTTP's proxy-for-URL query by fetching a PAC script from the configured URL, or else
 * from the detected one. The script runs through the script engine, which is loaded on first use,
 * and the text it returns becomes an access type and a proxy list. InterpretPacAnswer and
 * DetectedScriptUrl do the parsing and the discovery, apart from the fetch and the evaluation.
 */
#include "os/inet/PacProxyLookup.h"

#include "os/inet/SystemResolver.h"
#include "os/inet/UrlFetch.h"
#include "os/inet/WinHttp.h"
#include "os/inet/WinHttpHandles.h"
#include "os/jsproxy/AutoProxy.h"
#include "os/kernel/Module.h"
#include "os/kernel/GlobalMemory.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Text.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <sstream>
#include <strings.h>

namespace os::inet {

PacAnswer InterpretPacAnswer(const std::string& answer)
{
    PacAnswer result;
    result.accessType = WINHTTP_ACCESS_TYPE_NO_PROXY;
    std::stringstream entries(answer);
    std::string entry;
    // Each ';'-separated entry is read as a kind and a location. "PROXY a:1; SOCKS s:9; PROXY b:2;
    // DIRECT" gives "a:1;b:2;DIRECT", and anything after DIRECT is ignored.
    while (std::getline(entries, entry, ';')) {
        std::stringstream words(entry);
        std::string kind;
        std::string where;
        words >> kind >> where;
        if (strcasecmp(kind.c_str(), "DIRECT") == 0) {
            // A leading DIRECT leaves the list empty, so the answer means no proxy.
            if (!result.proxies.empty())
                result.proxies += ";DIRECT";
            break;
        }
        if ((strcasecmp(kind.c_str(), "PROXY") == 0 || strcasecmp(kind.c_str(), "HTTP") == 0 ||
             strcasecmp(kind.c_str(), "HTTPS") == 0) &&
            !where.empty()) {
            result.proxies += (result.proxies.empty() ? "" : ";") + where;
        }
    }
    if (!result.proxies.empty())
        result.accessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    return result;
}

std::string DetectedScriptUrl()
{
    if (const char* url = std::getenv("PANEHOST_WPAD_URL"); url && *url)
        return url;
    std::ifstream conf("/etc/resolv.conf");
    std::string line;
    while (std::getline(conf, line)) {
        std::stringstream words(line);
        std::string key, domain;
        words >> key >> domain;
        if ((key == "domain" || key == "search") && !domain.empty())
            return "http://wpad." + domain + "/wpad.dat";
    }
    return {};
}

} // namespace os::inet

using namespace os::inet;

namespace {

LPWSTR GlobalWide(const std::string& text)
{
    std::wstring wide = os::kernel::Utf8ToWide(text);
    auto* copy = static_cast<LPWSTR>(GlobalAlloc(GPTR, (wide.size() + 1) * sizeof(wchar_t)));
    if (copy)
        std::wmemcpy(copy, wide.c_str(), wide.size() + 1);
    return copy;
}

std::string HostOf(const std::string& url)
{
    // Without a scheme, the authority runs from the start up to the first /, ? or #.
    std::size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    std::size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // rfind on '@' drops any user information before the host.
    std::size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority = authority.substr(at + 1);
    // For a bracketed IPv6 literal the brackets and the port are removed, so "[::1]:8080" gives
    // "::1".
    if (!authority.empty() && authority.front() == '[') {
        std::size_t close = authority.find(']');
        return authority.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    std::size_t colon = authority.rfind(':');
    return colon == std::string::npos ? authority : authority.substr(0, colon);
}

// The script engine lives in jsproxy.so alone, as on Windows, where WinHTTP runs scripts through it too; the
// module stays loaded for the life of the process once a script has been evaluated.
pfnJsProxyEvaluate Evaluator()
{
    // The lambda runs once; a failed load or lookup is kept as null and is not tried again.
    static const pfnJsProxyEvaluate evaluate = [] {
        HMODULE module = LoadLibraryExW(L"jsproxy.dll", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        return module ? reinterpret_cast<pfnJsProxyEvaluate>(GetProcAddress(module, "JsProxyEvaluate")) : nullptr;
    }();
    return evaluate;
}

} // namespace

BOOL WinHttpGetProxyForUrl(HINTERNET session, LPCWSTR url, WINHTTP_AUTOPROXY_OPTIONS* options,
                           WINHTTP_PROXY_INFO* proxyInfo)
{
    if (!WinHttpHandles::FindAs<SessionObject>(session, InternetObject::Kind::Session))
        return FALSE;
    if (!url || !options || !proxyInfo ||
        !(options->dwFlags & (WINHTTP_AUTOPROXY_AUTO_DETECT | WINHTTP_AUTOPROXY_CONFIG_URL))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string target = os::kernel::WideToUtf8(url);
    FetchResult script;
    // The error follows the last method tried. A failed config URL alone reports a download
    // failure, and once detection has also been tried the report is an autodetection failure, even
    // when no detected URL exists.
    DWORD failure = ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT;
    if ((options->dwFlags & WINHTTP_AUTOPROXY_CONFIG_URL) && options->lpszAutoConfigUrl)
        script = FetchUrl(os::kernel::WideToUtf8(options->lpszAutoConfigUrl), kMaxPacScriptSize);
    // Detection runs only when no config script was obtained, and its fetch is limited to 5000 ms.
    if (!script.ok && (options->dwFlags & WINHTTP_AUTOPROXY_AUTO_DETECT)) {
        failure = ERROR_WINHTTP_AUTODETECTION_FAILED;
        std::string detected = DetectedScriptUrl();
        if (!detected.empty())
            script = FetchUrl(detected, kMaxPacScriptSize, 5000);
    }
    if (!script.ok) {
        SetLastError(failure);
        return FALSE;
    }
    pfnJsProxyEvaluate evaluate = Evaluator();
    if (!evaluate) {
        SetLastError(ERROR_WINHTTP_INTERNAL_ERROR);
        return FALSE;
    }
    LPSTR text = nullptr;
    // The resolver callbacks are copied, so the engine gets its own writable struct.
    AutoProxyHelperFunctions callbacks = *SystemResolver();
    // The length passed to the engine counts the terminating null.
    DWORD error = evaluate(script.content.c_str(), static_cast<DWORD>(script.content.size() + 1), target.c_str(),
                           HostOf(target).c_str(), &callbacks, &text);
    if (error != ERROR_SUCCESS) {
        // Any engine error other than running out of memory is reported as a bad script.
        SetLastError(error == ERROR_NOT_ENOUGH_MEMORY ? error : ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT);
        return FALSE;
    }
    std::string answer = text;
    // The engine's answer is in global memory and is released right after it is copied.
    GlobalFree(text);
    PacAnswer interpreted = InterpretPacAnswer(answer);
    proxyInfo->dwAccessType = interpreted.accessType;
    proxyInfo->lpszProxy = interpreted.proxies.empty() ? nullptr : GlobalWide(interpreted.proxies);
    // PAC answers carry no bypass list.
    proxyInfo->lpszProxyBypass = nullptr;
    return TRUE;
}
