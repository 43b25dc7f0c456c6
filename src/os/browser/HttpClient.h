// HttpClient: one blocking http(s) request through libcurl, for the page host's loads and XMLHttpRequest.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "os/browser/ScriptHost.h"

namespace os::browser {

// Thread-safe: each call makes its own curl handle, so workers run requests in parallel.
//
// Redirects are followed here, one hop at a time, never by libcurl: each hop is offered to the caller's
// check before it is requested, so a hop the caller would refuse as a request of its own never leaves the
// machine. Credentials ("Authorization" and "Cookie" headers) go only to the origin they were given for.
class HttpClient {
public:
    // Transport failures (the reply's status is 0), with the browser's navigation-error codes.
    static constexpr int kCannotConnect = static_cast<int>(0x800C0004u);
    static constexpr int kResourceNotFound = static_cast<int>(0x800C0005u);
    static constexpr int kDownloadFailure = static_cast<int>(0x800C0008u);
    static constexpr int kTimeout = static_cast<int>(0x800C000Bu);
    static constexpr int kCancelled = static_cast<int>(0x80004004u);
    // A redirect refused by the check, to a URL that is not http(s), or one too many.
    static constexpr int kRedirectRefused = static_cast<int>(0x800C0014u);
    static constexpr std::uint32_t kDefaultTimeoutMs = 30000;
    // Bodies above this size end the transfer with kDownloadFailure.
    static constexpr std::size_t kMaximumBody = 64u << 20;
    static constexpr int kMaximumRedirects = 10;

    // Asked before a redirect is followed, with the absolute URL it leads to; false ends the request as a
    // network error. Called on the thread that runs Perform.
    using RedirectCheck = std::function<bool(const std::string& url)>;

    // Sets up the transfer library for the whole process, once: called on the thread that starts a request's
    // worker, before the worker starts, so that what the library and its TLS layer set up is made on a thread
    // that ends in order before the process does, never on a worker that may still be winding down then.
    static void Prepare();

    // Runs the request to its end, its time-out (request.timeoutMs, or the default, for the whole chain of
    // redirects) or until `cancel` becomes true. Redirects are followed for GET only; the reply's url is the
    // URL that gave the answer.
    static ScriptHost::HttpReply Perform(const ScriptHost::HttpRequest& request, const std::atomic<bool>* cancel,
                                         const RedirectCheck& check = {});
};

} // namespace os::browser
