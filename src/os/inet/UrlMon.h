// UrlMon: URLDownloadToFileA, which copies what a file, http or https URL names into a local file.
#pragma once

#include "os/HResult.h"
#include "os/Win32Types.h"

inline constexpr HRESULT INET_E_CANNOT_CONNECT = static_cast<HRESULT>(0x800C0004u);
inline constexpr HRESULT INET_E_RESOURCE_NOT_FOUND = static_cast<HRESULT>(0x800C0005u);
inline constexpr HRESULT INET_E_DOWNLOAD_FAILURE = static_cast<HRESULT>(0x800C0008u);
inline constexpr HRESULT INET_E_CONNECTION_TIMEOUT = static_cast<HRESULT>(0x800C000Bu);
inline constexpr HRESULT INET_E_UNKNOWN_PROTOCOL = static_cast<HRESULT>(0x800C000Du);

// The caller object and the progress callback are not used (must be null). URLs as os::inet::FetchUrl reads
// them. The file is replaced only when the whole download succeeded; the new file is readable by its owner only.
HRESULT URLDownloadToFileA(LPVOID caller, LPCSTR url, LPCSTR fileName, DWORD reserved, LPVOID callback);
