// CJSProxyHelper: the script-based proxy engine (jsproxy.dll) loaded over one PAC file, asked for the proxy of a
// URL, with the resolver callbacks it calls back into during an evaluation.
#pragma once

#include "os/jsproxy/AutoProxy.h"
#include "os/kernel/Module.h"

#include <string>

// Used on one thread: the engine calls the resolver callbacks on the thread of GetProxyInfo.
class CJSProxyHelper {
public:
    // Loads the engine and initialises it with the script file; any failure marks the helper not usable.
    explicit CJSProxyHelper(const char* pszPacFile);
    ~CJSProxyHelper();
    CJSProxyHelper(const CJSProxyHelper&) = delete;
    CJSProxyHelper& operator=(const CJSProxyHelper&) = delete;

    bool GetProxyInfo(const char* pszUrl, std::string& strResult);
    // Ends the engine's use of the script; done once, again by the destructor when it was not done.
    void DeInitialize();

    // The host name handed to the script for a URL: the URL's host without scheme, user or port.
    static std::string UrlHostName(const char* pszUrl);

    // The resolver callbacks (narrow strings, Windows error codes).
    static DWORD ResolveHostName(LPSTR lpszHostName, LPSTR lpszIPAddress, LPDWORD lpdwIPAddressSize);
    static BOOL IsResolvable(LPSTR lpszHost);
    static DWORD GetIPAddress(LPSTR lpszIPAddress, LPDWORD lpdwIPAddressSize);
    static BOOL IsInNet(LPSTR lpszIPAddress, LPSTR lpszDest, LPSTR lpszMask);

    DWORD m_dwInitializeErrCode = 0;
    DWORD m_dwDeInitializeErrCode = 0;

private:
    HMODULE m_hModule = nullptr;
    pfnInternetInitializeAutoProxyDll m_pfnInitialize = nullptr;
    pfnInternetDeInitializeAutoProxyDll m_pfnDeInitialize = nullptr;
    pfnInternetGetProxyInfo m_pfnGetProxyInfo = nullptr;
    bool m_bNotUsable = false;
    bool m_bInitialized = false;
    AutoProxyHelperFunctions m_callbacks;
};
