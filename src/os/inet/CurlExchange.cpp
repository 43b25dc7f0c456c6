#include "os/inet/CurlExchange.h"

#include "os/inet/WinHttp.h"
#include "os/kernel/LastError.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <strings.h>

namespace os::inet {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxRedirects = 10;
// How long one wait of the transfer loop lasts at most, so a phase's time-out is seen this close to its end.
constexpr long kPollMs = 50;

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the callbacks gather of one request.
struct Collector {
    ExchangeOutcome* outcome;
    std::size_t bodyLimit;
    bool informational = false; // the answer being read is a 1xx one, which another answer follows
    bool headersDone = false;   // the final answer's headers are all in
    Clock::time_point lastData; // the last time a piece of the body came
};

std::string Trim(std::string text)
{
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    std::size_t start = text.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : text.substr(start);
}

size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* collector = static_cast<Collector*>(user);
    std::string line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new answer: only the last one's headers are kept.
        collector->outcome->headers.clear();
        std::size_t space = line.find(' ');
        std::size_t second = space == std::string::npos ? std::string::npos : line.find(' ', space + 1);
        collector->outcome->statusText = second == std::string::npos ? std::string() : Trim(line.substr(second + 1));
        collector->informational = space != std::string::npos && line.compare(space + 1, 1, "1") == 0;
        collector->headersDone = false;
        return size * count;
    }
    if (Trim(line).empty()) {
        if (!collector->informational) {
            collector->headersDone = true;
            collector->lastData = Clock::now();
        }
        return size * count;
    }
    std::size_t colon = line.find(':');
    if (colon != std::string::npos)
        collector->outcome->headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* collector = static_cast<Collector*>(user);
    std::size_t bytes = size * count;
    collector->lastData = Clock::now();
    if (collector->outcome->body.size() + bytes > collector->bodyLimit)
        return 0; // stops the transfer
    collector->outcome->body.append(data, bytes);
    return bytes;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

void Fail(ExchangeOutcome& outcome, ExchangeOutcome::Stage stage, DWORD error)
{
    outcome.failedAt = stage;
    outcome.error = error;
}

// The phases of one request, in order, with the time-out of each.
enum class Phase { Resolve, Connect, Send, Response, Body };

struct PhaseNow {
    Phase phase;
    Clock::time_point began;
    long limitMs;
};

// Where the request stands, from the moments libcurl noted (microseconds from the request's start).
PhaseNow CurrentPhase(CURL* easy, const Collector& collector, const ExchangeSettings& s, Clock::time_point start)
{
    curl_off_t resolved = 0;
    curl_off_t connected = 0;
    curl_off_t sent = 0;
    curl_easy_getinfo(easy, CURLINFO_NAMELOOKUP_TIME_T, &resolved);
    curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected);
    curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &sent);
    auto at = [&](curl_off_t us) { return start + std::chrono::microseconds(us); };
    if (connected == 0 && resolved == 0)
        return {Phase::Resolve, start, s.resolveTimeoutMs};
    if (connected == 0)
        return {Phase::Connect, at(resolved), s.connectTimeoutMs};
    if (sent == 0)
        return {Phase::Send, at(connected), s.sendTimeoutMs};
    if (!collector.headersDone)
        return {Phase::Response, at(sent), s.responseTimeoutMs};
    return {Phase::Body, collector.lastData, s.receiveTimeoutMs};
}

// One request, without following redirects; `redirect` receives the target a 3xx answer names.
void Transfer(const ExchangeSettings& s, const std::string& url, Clock::time_point totalDeadline,
              ExchangeOutcome& outcome, std::string& redirect)
{
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) {
        Fail(outcome, ExchangeOutcome::Stage::Send, ERROR_NOT_ENOUGH_MEMORY);
        return;
    }
    CURL* e = easy.get();
    Collector collector{&outcome, s.bodyLimit, false, false, Clock::now()};
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, s.agent.c_str());
    // The proxy is only ever the one chosen here; the environment's proxy variables do not apply.
    curl_easy_setopt(e, CURLOPT_PROXY, s.proxy.c_str());
    curl_easy_setopt(e, CURLOPT_NOPROXY, "");
    if (!s.proxy.empty()) {
        curl_easy_setopt(e, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        // A tunnel's own answer is part of connecting, not the answer to the request.
        curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    }
    if (s.head)
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    else
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &collector);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &collector);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, s.verifyChain ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, s.verifyName ? 2L : 0L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);

    // The transfer runs in a loop of ours, so that each phase's time-out is checked against its own start.
    const Clock::time_point start = Clock::now();
    curl_multi_add_handle(multi.get(), e);
    bool timedOut = false;
    Phase stoppedIn = Phase::Resolve;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK || running == 0)
            break;
        const PhaseNow now = CurrentPhase(e, collector, s, start);
        const Clock::time_point current = Clock::now();
        if ((now.limitMs > 0 && current - now.began >= std::chrono::milliseconds(now.limitMs)) ||
            current >= totalDeadline) {
            timedOut = true;
            stoppedIn = now.phase;
            break;
        }
        long waitMs = kPollMs;
        if (now.limitMs > 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                now.began + std::chrono::milliseconds(now.limitMs) - current);
            waitMs = std::clamp<long>(static_cast<long>(left.count()) + 1, 1, kPollMs);
        }
        curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(waitMs), nullptr);
    }
    CURLcode code = CURLE_OK;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == e)
            code = message->data.result;
    }
    curl_multi_remove_handle(multi.get(), e);

    long status = 0;
    long connectCode = 0;
    curl_off_t connectedAt = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(e, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    curl_easy_getinfo(e, CURLINFO_CONNECT_TIME_T, &connectedAt);
    outcome.status = status;
    const bool connected = connectedAt > 0;
    if (status >= 300 && status < 400) {
        char* target = nullptr;
        if (curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target)
            redirect = target;
    }

    using Stage = ExchangeOutcome::Stage;
    if (timedOut) {
        if (stoppedIn == Phase::Response || stoppedIn == Phase::Body) {
            Fail(outcome, Stage::Receive, ERROR_WINHTTP_TIMEOUT);
        } else {
            outcome.proxyUnreachable = !s.proxy.empty() && stoppedIn != Phase::Send;
            Fail(outcome, Stage::Send, ERROR_WINHTTP_TIMEOUT);
        }
        return;
    }
    switch (code) {
    case CURLE_OK:
        break;
    case CURLE_UNSUPPORTED_PROTOCOL:
        // Once a server took the request, this is its answer that is not HTTP (libcurl reads it as HTTP/0.9).
        if (connected)
            Fail(outcome, Stage::Receive, ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
        else
            Fail(outcome, Stage::Send, ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
        break;
    case CURLE_URL_MALFORMAT:
        Fail(outcome, Stage::Send, ERROR_WINHTTP_INVALID_URL);
        break;
    case CURLE_COULDNT_RESOLVE_PROXY:
        outcome.proxyUnreachable = true;
        Fail(outcome, Stage::Send, ERROR_WINHTTP_NAME_NOT_RESOLVED);
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
        Fail(outcome, Stage::Send, ERROR_WINHTTP_NAME_NOT_RESOLVED);
        break;
    case CURLE_COULDNT_CONNECT:
        outcome.proxyUnreachable = !s.proxy.empty();
        Fail(outcome, Stage::Send, ERROR_WINHTTP_CANNOT_CONNECT);
        break;
    case CURLE_OPERATION_TIMEDOUT:
        if (connected) {
            Fail(outcome, Stage::Receive, ERROR_WINHTTP_TIMEOUT);
        } else {
            outcome.proxyUnreachable = !s.proxy.empty();
            Fail(outcome, Stage::Send, ERROR_WINHTTP_TIMEOUT);
        }
        break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        if (connectCode >= 300) // the proxy refused the tunnel: its answer is the result
            outcome.status = connectCode;
        else
            Fail(outcome, Stage::Send, ERROR_WINHTTP_SECURE_FAILURE);
        break;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
        Fail(outcome, Stage::Receive, ERROR_WINHTTP_INVALID_SERVER_RESPONSE);
        break;
    case CURLE_OUT_OF_MEMORY:
        Fail(outcome, Stage::Send, ERROR_NOT_ENOUGH_MEMORY);
        break;
    default:
        if (connectCode >= 300) {
            outcome.status = connectCode;
            break;
        }
        Fail(outcome, connected ? Stage::Receive : Stage::Send,
             connected ? ERROR_WINHTTP_CONNECTION_ERROR : ERROR_WINHTTP_CANNOT_CONNECT);
        break;
    }
}

bool HasScheme(const std::string& url, const char* scheme)
{
    const std::size_t length = std::char_traits<char>::length(scheme);
    return url.size() > length && strncasecmp(url.c_str(), scheme, length) == 0 && url[length] == ':';
}

} // namespace

ExchangeOutcome CurlExchange::Run(const ExchangeSettings& settings)
{
    GlobalInit();
    const Clock::time_point totalDeadline = settings.totalTimeoutMs > 0
                                                ? Clock::now() + std::chrono::milliseconds(settings.totalTimeoutMs)
                                                : Clock::time_point::max();
    std::string url = settings.url;
    for (int redirects = 0;; ++redirects) {
        ExchangeOutcome outcome;
        std::string target;
        Transfer(settings, url, totalDeadline, outcome, target);
        if (outcome.failedAt != ExchangeOutcome::Stage::Done || !settings.followRedirects || target.empty())
            return outcome;
        // A redirect that may not be followed leaves its answer as the result.
        const bool toHttps = HasScheme(target, "https");
        if (!toHttps && !HasScheme(target, "http"))
            return outcome;
        if (HasScheme(url, "https") && !toHttps && !settings.allowHttpsToHttp)
            return outcome;
        if (redirects == kMaxRedirects) {
            Fail(outcome, ExchangeOutcome::Stage::Receive, ERROR_WINHTTP_REDIRECT_FAILED);
            return outcome;
        }
        url = target;
    }
}

} // namespace os::inet
