// UrlFetch: reads what a file, http or https URL names, for the downloads of WinINet's URL moniker calls and of
// proxy scripts.
#pragma once

#include "os/Win32Types.h"

#include <string>

namespace os::inet {

struct FetchResult {
    bool ok = false;
    DWORD error = 0;       // a Win32 or WinHTTP code when not ok
    std::string content;
};

// File URLs: "file://" followed by an absolute path ("file:///a/b", also the "file:////a/b" form that joins
// "file:///" with an absolute path), or by "localhost/"; %XX escapes are decoded; a query or fragment is not
// part of the path. A plain absolute path is read as a file too; only a regular file is read (anything else
// fails with ERROR_INVALID_FUNCTION, without waiting on it) and reading stops past `limit` bytes
// (ERROR_INVALID_DATA). http and https URLs are fetched with GET, the certificate checked, redirects followed;
// an answer other than 2xx is a failure, and so is a body longer than `limit`. Each phase of a request waits at
// most `timeoutMs`, and the whole download at most twice that.
FetchResult FetchUrl(const std::string& url, std::size_t limit = 16u << 20, long timeoutMs = 30000);

// The local path a file URL names (empty when it is not a file URL).
std::string FileUrlPath(const std::string& url);

} // namespace os::inet
