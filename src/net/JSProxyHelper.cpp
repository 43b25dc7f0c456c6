/*
 * Runs the script-based proxy engine from jsproxy.dll over one PAC file and answers the resolver
 * calls the engine makes while a script runs. The constructor loads the DLL, looks up its three
 * entry points and initialises the engine with the file and the callback table. Any failure marks
 * the object not usable, and GetProxyInfo then refuses to run. GetProxyInfo passes the URL and its
 * host from UrlHostName to the engine and copies the proxy text it returns. The static callbacks
 * resolve names through the Winsock wrappers, return IPv4 text through CopyOut and test subnet
 * membership on dotted addresses.
 */
#include "net/JSProxyHelper.h"

#include "diag/FunctionTracer.h"
#include "diag/LogRecord.h"
#include "os/kernel/GlobalMemory.h"
#include "os/kernel/LastError.h"
#include "os/winsock/Resolver.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

using diag::module::PaneHost;

namespace {

// The callback table that InternetInitializeAutoProxyDll receives through m_callbacks.
const AutoProxyHelperVtbl kResolverTable = {
    CJSProxyHelper::IsResolvable,
    CJSProxyHelper::GetIPAddress,
    CJSProxyHelper::ResolveHostName,
    CJSProxyHelper::IsInNet,
};

DWORD CopyOut(const char* text, LPSTR out, LPDWORD size)
{
    DWORD needed = static_cast<DWORD>(std::strlen(text) + 1);
    if (!out || *size < needed) {
        *size = needed;
        return ERROR_INSUFFICIENT_BUFFER;
    }
    std::memcpy(out, text, needed);
    *size = needed;
    return ERROR_SUCCESS;
}

// inet_addr's reading: INADDR_NONE for text that is not a dotted address.
in_addr_t DottedAddress(const char* text, bool& ok)
{
    in_addr address{};
    ok = inet_pton(AF_INET, text, &address) == 1;
    return ok ? address.s_addr : INADDR_NONE;
}

} // namespace

CJSProxyHelper::CJSProxyHelper(const char* pszPacFile) : m_callbacks{&kResolverTable}
{
    m_hModule = LoadLibraryExW(L"jsproxy.dll", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!m_hModule) {
        PH_LOG(PaneHost, diag::kError) << L"LoadLibrary(jsproxy.dll), GetLastError=" << GetLastError();
        m_bNotUsable = true;
        return;
    }
    m_pfnInitialize = reinterpret_cast<pfnInternetInitializeAutoProxyDll>(
        GetProcAddress(m_hModule, "InternetInitializeAutoProxyDll"));
    if (!m_pfnInitialize) {
        PH_LOG(PaneHost, diag::kError) << L"GetProcAddress(InternetInitializeAutoProxyDll), GetLastError="
                                       << GetLastError();
        m_bNotUsable = true;
    }
    m_pfnDeInitialize = reinterpret_cast<pfnInternetDeInitializeAutoProxyDll>(
        GetProcAddress(m_hModule, "InternetDeInitializeAutoProxyDll"));
    if (!m_pfnDeInitialize) {
        PH_LOG(PaneHost, diag::kError) << L"GetProcAddress(InternetDeInitializeAutoProxyDll), GetLastError="
                                       << GetLastError();
        m_bNotUsable = true;
    }
    m_pfnGetProxyInfo = reinterpret_cast<pfnInternetGetProxyInfo>(GetProcAddress(m_hModule, "InternetGetProxyInfo"));
    if (!m_pfnGetProxyInfo) {
        PH_LOG(PaneHost, diag::kError) << L"GetProcAddress(InternetGetProxyInfo), GetLastError=" << GetLastError();
        m_bNotUsable = true;
    }
    // Every entry point is looked up even after one is missing, so each absent one gets logged.
    // Initialisation runs only when all three were found.
    if (m_bNotUsable)
        return;
    // On failure the error code is kept in m_dwInitializeErrCode, and m_bInitialized stays false,
    // so DeInitialize does nothing.
    if (!m_pfnInitialize(0, const_cast<LPSTR>(pszPacFile), nullptr, &m_callbacks, nullptr)) {
        m_dwInitializeErrCode = GetLastError();
        PH_LOG(PaneHost, diag::kError) << L"InternetInitializeAutoProxyDll, GetLastError=" << m_dwInitializeErrCode;
        m_bNotUsable = true;
        return;
    }
    m_bInitialized = true;
}

CJSProxyHelper::~CJSProxyHelper()
{
    // DeInitialize must run before FreeLibrary, because the de-initialise entry point is code
    // inside the module.
    DeInitialize();
    if (m_hModule)
        FreeLibrary(m_hModule);
}

void CJSProxyHelper::DeInitialize()
{
    if (!m_bInitialized)
        return;
    // Cleared before the call, so a second DeInitialize (or the destructor's) does nothing even
    // when this call fails.
    m_bInitialized = false;
    if (!m_pfnDeInitialize(nullptr, 0)) {
        m_dwDeInitializeErrCode = GetLastError();
        PH_LOG(PaneHost, diag::kError) << L"InternetDeInitializeAutoProxyDll GetLastError=" << m_dwDeInitializeErrCode;
    }
}

std::string CJSProxyHelper::UrlHostName(const char* pszUrl)
{
    // Every scheme's prefix is taken off, not only "http://", and the port, a user part, a query and a
    // fragment are not part of the host: scripts compare the host with domain names.
    std::string url(pszUrl, strnlen(pszUrl, MAX_PATH - 1));
    std::size_t scheme = url.find("://");
    std::string host = scheme == std::string::npos ? url : url.substr(scheme + 3);
    host = host.substr(0, host.find_first_of("/?#"));
    std::size_t at = host.rfind('@');
    if (at != std::string::npos)
        host = host.substr(at + 1);
    if (!host.empty() && host.front() == '[')
        return host.substr(1, host.find(']') == std::string::npos ? std::string::npos : host.find(']') - 1);
    std::size_t colon = host.find(':');
    return colon == std::string::npos ? host : host.substr(0, colon);
}

bool CJSProxyHelper::GetProxyInfo(const char* pszUrl, std::string& strResult)
{
    PH_TRACE(PaneHost, L"CJSProxyHelper::GetProxyInfo");
    // Refused after a failed constructor and after DeInitialize.
    if (m_bNotUsable || !m_bInitialized) {
        PH_LOG(PaneHost, diag::kError)
            << L"CJSProxyHelper::CJSProxyHelper not success, running the member function is not allowed.";
        return false;
    }
    std::string hostName = UrlHostName(pszUrl);
    PH_LOG(PaneHost, diag::kTrace) << diag::Pair(L"pszUrl", pszUrl) << diag::Pair(L"pszUrlHostName", hostName);
    LPSTR proxy = nullptr;
    DWORD proxyLength = 0;
    if (!m_pfnGetProxyInfo(pszUrl, static_cast<DWORD>(std::strlen(pszUrl)), hostName.data(),
                           static_cast<DWORD>(hostName.size()), &proxy, &proxyLength)) {
        PH_LOG(PaneHost, diag::kError) << L"InternetGetProxyInfo Function GetLastError=" << GetLastError();
        return false;
    }
    // A null result becomes an empty string. The engine's buffer is freed with GlobalFree after
    // the copy.
    strResult.assign(proxy ? proxy : "");
    GlobalFree(proxy);
    return true;
}

DWORD CJSProxyHelper::ResolveHostName(LPSTR lpszHostName, LPSTR lpszIPAddress, LPDWORD lpdwIPAddressSize)
{
    if (!lpszHostName || !lpdwIPAddressSize)
        return ERROR_INVALID_PARAMETER;
    addrinfo hints{};
    // The first pass, with AI_NUMERICHOST, only tells whether the text is already a numeric IPv4
    // address. WSAHOST_NOT_FOUND means it is a name to look up; any other error ends as not
    // resolved.
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    int rc = os::winsock::GetAddrInfo(lpszHostName, nullptr, &hints, &list);
    if (rc == 0) {
        // Already a numeric address: handed back as it was written.
        freeaddrinfo(list);
        return CopyOut(lpszHostName, lpszIPAddress, lpdwIPAddressSize);
    }
    if (rc == static_cast<int>(WSA_NOT_ENOUGH_MEMORY))
        return ERROR_NOT_ENOUGH_MEMORY;
    if (rc != static_cast<int>(WSAHOST_NOT_FOUND))
        return ERROR_INTERNET_NAME_NOT_RESOLVED;

    addrinfo lookup{};
    lookup.ai_socktype = SOCK_STREAM;
    lookup.ai_protocol = IPPROTO_TCP;
    rc = os::winsock::GetAddrInfo(lpszHostName, nullptr, &lookup, &list);
    if (rc == static_cast<int>(WSA_NOT_ENOUGH_MEMORY))
        return ERROR_NOT_ENOUGH_MEMORY;
    if (rc != 0)
        return ERROR_INTERNET_NAME_NOT_RESOLVED;
    DWORD result = ERROR_INTERNET_NAME_NOT_RESOLVED;
    // The second pass is a real lookup with no family set. Only the first IPv4 entry is used,
    // turned back into text with NI_NUMERICHOST. The loop stops there even if that conversion
    // fails.
    for (addrinfo* entry = list; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET)
            continue;
        char text[NI_MAXHOST] = {};
        if (os::winsock::GetNameInfo(entry->ai_addr, entry->ai_addrlen, text, sizeof text, nullptr, 0,
                                     NI_NUMERICHOST) == 0)
            result = CopyOut(text, lpszIPAddress, lpdwIPAddressSize);
        break;
    }
    freeaddrinfo(list);
    return result;
}

BOOL CJSProxyHelper::IsResolvable(LPSTR lpszHost)
{
    // Only success matters here; the address text is thrown away.
    char address[254] = {};
    DWORD size = sizeof address;
    return ResolveHostName(lpszHost, address, &size) == ERROR_SUCCESS ? TRUE : FALSE;
}

DWORD CJSProxyHelper::GetIPAddress(LPSTR lpszIPAddress, LPDWORD lpdwIPAddressSize)
{
    char hostName[254] = {};
    // The local machine's address is found by resolving its own host name.
    if (os::winsock::GetHostName(hostName, sizeof hostName) != 0)
        return ERROR_INTERNET_INTERNAL_ERROR;
    return ResolveHostName(hostName, lpszIPAddress, lpdwIPAddressSize);
}

BOOL CJSProxyHelper::IsInNet(LPSTR lpszIPAddress, LPSTR lpszDest, LPSTR lpszMask)
{
    if (!lpszIPAddress || !lpszDest || !lpszMask)
        return FALSE;
    bool addressOk = false;
    bool patternOk = false;
    bool maskOk = false;
    in_addr_t address = DottedAddress(lpszIPAddress, addressOk);
    in_addr_t pattern = DottedAddress(lpszDest, patternOk);
    in_addr_t mask = DottedAddress(lpszMask, maskOk);
    // The address and the pattern must both be dotted IPv4 text, or the answer is FALSE.
    if (!addressOk || !patternOk)
        return FALSE;
    return (address & mask) == pattern ? TRUE : FALSE;
}
