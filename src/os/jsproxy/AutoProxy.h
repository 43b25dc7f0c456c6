// AutoProxy: the interface of the script-based proxy engine jsproxy.so: its entry points, the resolver
// callback table its host hands it, and the error codes they report.
#pragma once

#include "os/Win32Types.h"

#include <cstddef>

using LPDWORD = DWORD*;

inline constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
inline constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr DWORD ERROR_INTERNET_BAD_AUTO_PROXY_SCRIPT = 12166;
inline constexpr DWORD ERROR_INTERNET_UNABLE_TO_DOWNLOAD_SCRIPT = 12167;

// The host's resolver, called by the engine on the thread that evaluates the script. Results are Windows
// error codes (0 on success); sizes are in bytes and include the terminating NUL.
struct AutoProxyHelperVtbl {
    BOOL (*IsResolvable)(LPSTR lpszHost);
    DWORD (*GetIPAddress)(LPSTR lpszIPAddress, LPDWORD lpdwIPAddressSize);
    DWORD (*ResolveHostName)(LPSTR lpszHostName, LPSTR lpszIPAddress, LPDWORD lpdwIPAddressSize);
    BOOL (*IsInNet)(LPSTR lpszIPAddress, LPSTR lpszDest, LPSTR lpszMask);
};

struct AutoProxyHelperFunctions {
    const AutoProxyHelperVtbl* lpVtbl;
};

struct AUTO_PROXY_SCRIPT_BUFFER {
    DWORD dwStructSize;
    LPSTR lpszScriptBuffer;
    DWORD dwScriptBufferSize;
};
using LPAUTO_PROXY_SCRIPT_BUFFER = AUTO_PROXY_SCRIPT_BUFFER*;

// How the engine behaves:
// - Initialise loads the script from the file (or from the script buffer when one is given) and runs its top
//   level once; a file that cannot be read, a script that does not compile or throws, and one that defines no
//   FindProxyForURL fail with the last error set. The file must be a regular file of at most
//   kMaxPacScriptSize bytes (anything else, and a longer script, fails with
//   ERROR_INTERNET_BAD_AUTO_PROXY_SCRIPT). One script is loaded per process at a time; initialising again
//   replaces it.
// - GetProxyInfo calls FindProxyForURL(url, host) and hands back the string it returns, allocated with
//   GlobalAlloc for the caller to free with GlobalFree. A script that throws or returns anything but a
//   string (a Symbol is not one) fails with ERROR_INTERNET_BAD_AUTO_PROXY_SCRIPT; one that runs past the time
//   limit is stopped and fails with ERROR_TIMEOUT, and so does an answer that came after it. The limit covers
//   everything script can make run: its own code, getters and toString methods it supplies, and the engine's
//   native functions it calls (see PacEngine). Globals the script keeps from one call to the next stay, as
//   PAC scripts may rely on them; after a call that was stopped the script is loaded afresh, so nothing
//   half-done remains.
// - The standard PAC functions are there (isPlainHostName, dnsDomainIs, localHostOrDomainIs, isResolvable,
//   isInNet, dnsResolve, myIpAddress, dnsDomainLevels, shExpMatch, weekdayRange, dateRange, timeRange), and
//   the "Ex" forms (isResolvableEx, dnsResolveEx, myIpAddressEx, isInNetEx, sortIpAddressList,
//   getClientVersion), whose answers come from the same IPv4 callbacks.
using pfnInternetInitializeAutoProxyDll = BOOL (*)(DWORD dwVersion, LPSTR lpszDownloadedTempFile, LPSTR lpszMime,
                                                   AutoProxyHelperFunctions* lpAutoProxyCallbacks,
                                                   LPAUTO_PROXY_SCRIPT_BUFFER lpAutoProxyScriptBuffer);
using pfnInternetDeInitializeAutoProxyDll = BOOL (*)(LPSTR lpszMime, DWORD dwReserved);
using pfnInternetGetProxyInfo = BOOL (*)(LPCSTR lpszUrl, DWORD dwUrlLength, LPSTR lpszUrlHostName,
                                         DWORD dwUrlHostNameLength, LPSTR* lplpszProxyHostName,
                                         LPDWORD lpdwProxyHostNameLength);
// Not a Windows entry point: sets the time one evaluation (or the script's top level) may run, in
// milliseconds (0 restores the default of 5000).
using pfnJsProxySetScriptTimeLimit = void (*)(DWORD milliseconds);

inline constexpr DWORD kDefaultPacTimeLimitMs = 5000;
// The largest script the engine takes, from a file or a buffer.
inline constexpr std::size_t kMaxPacScriptSize = 4u << 20;
// Not a Windows entry point: evaluates one script for one URL in a script heap of its own, sharing nothing with
// the script that InternetInitializeAutoProxyDll loaded, so the system's own proxy look-ups can run beside it.
// One time limit covers the script's top level and the call together. Answers 0 with the result in
// *lplpszResult (GlobalAlloc, freed by the caller with GlobalFree), or the error InternetGetProxyInfo would set.
using pfnJsProxyEvaluate = DWORD (*)(LPCSTR lpszScript, DWORD dwScriptLength, LPCSTR lpszUrl, LPCSTR lpszHost,
                                     AutoProxyHelperFunctions* lpAutoProxyCallbacks, LPSTR* lplpszResult);
