// CurlExchange: one HTTP exchange made with libcurl on behalf of a WinHTTP request, and how its outcome reads
// in WinHTTP's terms (which call fails and with which error).
#pragma once

#include "os/Win32Types.h"

#include <string>
#include <utility>
#include <vector>

namespace os::inet {

struct ExchangeSettings {
    std::string url;
    std::string agent;
    bool head = true;
    std::string proxy;           // host:port, empty for a direct connection
    long connectTimeoutMs = 0;   // 0: no limit of ours
    long answerTimeoutMs = 0;    // from connecting to the end of the answer's headers; 0: no limit
    bool verifyChain = true;     // the certificate's authority and dates
    bool verifyName = true;      // the certificate's name against the host
    bool followRedirects = true;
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
