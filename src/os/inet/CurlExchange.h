// CurlExchange: one HTTP exchange made with libcurl on behalf of a WinHTTP request, and how its outcome reads
// in WinHTTP's terms (which call fails and with which error).
#pragma once

#include "os/Win32Types.h"

#include <string>
#include <utility>
#include <vector>

namespace os::inet {

// Each time-out bounds its own phase of every request of the exchange (a redirect starts the phases again), as
// WinHTTP's do; 0 means no limit. Resolving the name (of the proxy when there is one); connecting; sending the
// request, which includes a proxy tunnel and the TLS handshake; waiting for the answer's headers once the
// request is sent; and, for a GET, the longest wait for more of the body.
struct ExchangeSettings {
    std::string url;
    std::string agent;
    bool head = true;
    std::string proxy;           // host:port, empty for a direct connection
    long resolveTimeoutMs = 0;
    long connectTimeoutMs = 0;
    long sendTimeoutMs = 0;
    long responseTimeoutMs = 0;
    long receiveTimeoutMs = 0;
    long totalTimeoutMs = 0;     // the whole exchange, redirects included; 0: no limit of its own
    bool verifyChain = true;     // the certificate's authority and dates
    bool verifyName = true;      // the certificate's name against the host
    bool followRedirects = true; // at most 10, only to http and https, never from https to http unless allowed
    bool allowHttpsToHttp = false;
    std::size_t bodyLimit = 16u << 20;
};

struct ExchangeOutcome {
    enum class Stage { Done, Send, Receive };
    Stage failedAt = Stage::Done; // which WinHTTP call reports the failure
    DWORD error = 0;              // the WinHTTP error when failedAt is not Done
    bool proxyUnreachable = false; // the proxy itself could not be reached (the next one may be tried)
    long status = 0;
    std::string statusText;
    std::vector<std::pair<std::string, std::string>> headers; // of the last answer, in order
    std::string body;
};

class CurlExchange {
public:
    static ExchangeOutcome Run(const ExchangeSettings& settings);
};

} // namespace os::inet
