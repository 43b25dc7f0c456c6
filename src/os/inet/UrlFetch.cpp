/*
 * Turns a URL into bytes. File URLs and plain absolute paths are read from disk through
 * ReadRegularFile, and http and https URLs go through a single CurlExchange run. Each branch ends
 * in a FetchResult whose error holds the Win32 or WinHTTP code of the failure. FetchUrl treats an
 * empty FileUrlPath result as "not a file URL".
 */
#include "os/inet/UrlFetch.h"

#include "os/inet/CurlExchange.h"
#include "os/inet/WinHttp.h"
#include "os/kernel/LastError.h"
#include "os/kernel/RegularFile.h"

#include <cctype>
#include <strings.h>

namespace os::inet {
namespace {

std::string PercentDecode(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' is decoded only when two hex digits follow it, so "a%4" at the end or "%zz" stays
        // as written.
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            // "%20" becomes a blank; with the loop's own increment, i then moves past both digits.
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

std::string FileUrlPath(const std::string& url)
{
    if (url.size() < 7 || strncasecmp(url.c_str(), "file://", 7) != 0)
        return {};
    std::string rest = url.substr(7);
    std::size_t cut = rest.find_first_of("?#");
    if (cut != std::string::npos)
        rest.resize(cut);
    if (rest.rfind("localhost/", 0) == 0)
        rest = rest.substr(9);
    if (rest.empty() || rest.front() != '/')
        return {};
    // "file:////a/b": the fourth slash begins the absolute path, which keeps only one.
    while (rest.size() > 1 && rest[0] == '/' && rest[1] == '/')
        rest.erase(0, 1);
    // Decoding runs after the slashes are collapsed, so an escaped "%2F" becomes a slash that is
    // not collapsed.
    return PercentDecode(rest);
}

FetchResult FetchUrl(const std::string& url, std::size_t limit, long timeoutMs)
{
    FetchResult result;
    // A leading '/' marks a plain path; otherwise an empty FileUrlPath result falls through to the
    // scheme check.
    std::string path = !url.empty() && url.front() == '/' ? url : FileUrlPath(url);
    if (!path.empty()) {
        DWORD error = os::kernel::ReadRegularFile(path, limit, result.content);
        // Both missing-file codes come out as ERROR_FILE_NOT_FOUND, so callers have only one code
        // to test.
        if (error == ERROR_PATH_NOT_FOUND)
            error = ERROR_FILE_NOT_FOUND;
        result.ok = error == ERROR_SUCCESS;
        result.error = error;
        return result;
    }
    if (strncasecmp(url.c_str(), "http://", 7) != 0 && strncasecmp(url.c_str(), "https://", 8) != 0) {
        result.error = ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
        return result;
    }
    ExchangeSettings settings;
    settings.url = url;
    settings.agent = "paneHost";
    settings.head = false;
    settings.resolveTimeoutMs = timeoutMs;
    settings.connectTimeoutMs = timeoutMs;
    settings.sendTimeoutMs = timeoutMs;
    settings.responseTimeoutMs = timeoutMs;
    settings.receiveTimeoutMs = timeoutMs;
    // A server that sends a little now and then cannot hold a download for longer than two time-outs.
    settings.totalTimeoutMs = 2 * timeoutMs;
    settings.bodyLimit = limit;
    ExchangeOutcome outcome = CurlExchange::Run(settings);
    if (outcome.failedAt != ExchangeOutcome::Stage::Done) {
        result.error = outcome.error;
        return result;
    }
    // Any status outside 200..299, such as a 404 or a 500, is reported as ERROR_FILE_NOT_FOUND.
    if (outcome.status < 200 || outcome.status > 299) {
        result.error = ERROR_FILE_NOT_FOUND;
        return result;
    }
    result.ok = true;
    result.content = std::move(outcome.body);
    return result;
}

} // namespace os::inet
