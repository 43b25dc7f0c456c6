#include "os/inet/UrlMon.h"

#include "os/inet/UrlFetch.h"
#include "os/inet/WinHttp.h"
#include "os/kernel/LastError.h"
#include "os/kernel/RegularFile.h"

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
    // Written into a fresh file of the target's folder, created exclusively and readable by its owner only,
    // then renamed over the target: a failed write never leaves half a file, and nothing planted beside the
    // target (a symbolic link) is followed.
    if (os::kernel::ReplaceFileContent(fileName, fetched.content) != ERROR_SUCCESS)
        return INET_E_DOWNLOAD_FAILURE;
    return S_OK;
}
