#include "os/inet/UrlMon.h"

#include "os/inet/UrlFetch.h"
#include "os/inet/WinHttp.h"
#include "os/kernel/LastError.h"

#include <cstdio>
#include <fstream>
#include <string>

HRESULT URLDownloadToFileA(LPVOID caller, LPCSTR url, LPCSTR fileName, DWORD reserved, LPVOID callback)
{
    if (!url || !fileName || !*url || !*fileName)
        return E_INVALIDARG;
    os::inet::FetchResult fetched = os::inet::FetchUrl(url);
    if (!fetched.ok) {
        switch (fetched.error) {
        case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
            return INET_E_UNKNOWN_PROTOCOL;
        case ERROR_WINHTTP_CANNOT_CONNECT:
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            return INET_E_CANNOT_CONNECT;
        case ERROR_WINHTTP_TIMEOUT:
            return INET_E_CONNECTION_TIMEOUT;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_ACCESS_DENIED:
            return INET_E_RESOURCE_NOT_FOUND;
        default:
            return INET_E_DOWNLOAD_FAILURE;
        }
    }
    // Written beside the target and renamed over it, so a failed write never leaves half a file.
    std::string partial = std::string(fileName) + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(fetched.content.data(), static_cast<std::streamsize>(fetched.content.size()));
        if (!out) {
            std::remove(partial.c_str());
            return INET_E_DOWNLOAD_FAILURE;
        }
    }
    if (std::rename(partial.c_str(), fileName) != 0) {
        std::remove(partial.c_str());
        return INET_E_DOWNLOAD_FAILURE;
    }
    return S_OK;
}
