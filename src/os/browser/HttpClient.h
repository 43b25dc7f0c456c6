// HttpClient: one blocking http(s) request through libcurl, for the page host's loads and XMLHttpRequest.
#pragma once

#include <atomic>
#include <cstdint>

#include "os/browser/ScriptHost.h"

namespace os::browser {

// Thread-safe: each call makes its own curl handle, so workers run requests in parallel.
class HttpClient {
public:
    // Transport failures (the reply's status is 0), with the browser's navigation-error codes.
    static constexpr int kCannotConnect = static_cast<int>(0x800C0004u);
    static constexpr int kResourceNotFound = static_cast<int>(0x800C0005u);
    static constexpr int kDownloadFailure = static_cast<int>(0x800C0008u);
    static constexpr int kTimeout = static_cast<int>(0x800C000Bu);
    static constexpr int kCancelled = static_cast<int>(0x80004004u);
    static constexpr std::uint32_t kDefaultTimeoutMs = 30000;
    // Bodies above this size end the transfer with kDownloadFailure.
    static constexpr std::size_t kMaximumBody = 64u << 20;

    // Runs the request to its end, its time-out (request.timeoutMs, or the default) or until `cancel`
    // becomes true. Redirects are followed for GET only.
    static ScriptHost::HttpReply Perform(const ScriptHost::HttpRequest& request, const std::atomic<bool>* cancel);
};

} // namespace os::browser
