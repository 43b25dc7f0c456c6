#include "os/inet/CurlExchange.h"

#include "os/inet/WinHttp.h"
#include "os/kernel/LastError.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace os::inet {
namespace {

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Collector {
    ExchangeOutcome* outcome;
    std::size_t bodyLimit;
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
        // A new answer (a redirect's, a proxy's tunnel answer): only the last one's headers are kept.
        collector->outcome->headers.clear();
        std::size_t space = line.find(' ');
        std::size_t second = space == std::string::npos ? std::string::npos : line.find(' ', space + 1);
        collector->outcome->statusText = second == std::string::npos ? std::string() : Trim(line.substr(second + 1));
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
    if (collector->outcome->body.size() + bytes > collector->bodyLimit)
        return 0; // stops the transfer
    collector->outcome->body.append(data, bytes);
    return bytes;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

void Fail(ExchangeOutcome& outcome, ExchangeOutcome::Stage stage, DWORD error)
{
    outcome.failedAt = stage;
    outcome.error = error;
}

} // namespace

ExchangeOutcome CurlExchange::Run(const ExchangeSettings& settings)
{
    GlobalInit();
    ExchangeOutcome outcome;
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        Fail(outcome, ExchangeOutcome::Stage::Send, ERROR_NOT_ENOUGH_MEMORY);
        return outcome;
    }
    CURL* e = easy.get();
    Collector collector{&outcome, settings.bodyLimit};
    curl_easy_setopt(e, CURLOPT_URL, settings.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, settings.agent.c_str());
    // The proxy is only ever the one chosen here; the environment's proxy variables do not apply.
    curl_easy_setopt(e, CURLOPT_PROXY, settings.proxy.c_str());
    curl_easy_setopt(e, CURLOPT_NOPROXY, "");
    if (!settings.proxy.empty())
        curl_easy_setopt(e, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    if (settings.head)
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    else
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &collector);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &collector);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, settings.verifyChain ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, settings.verifyName ? 2L : 0L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, settings.followRedirects ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    bool secure = settings.url.rfind("https:", 0) == 0;
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR,
                     secure && !settings.allowHttpsToHttp ? "https" : "http,https");
    if (settings.connectTimeoutMs > 0)
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs);
    if (settings.answerTimeoutMs > 0) {
        long connect = settings.connectTimeoutMs > 0 ? settings.connectTimeoutMs : 300000L;
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, connect + settings.answerTimeoutMs);
    }

    CURLcode code = curl_easy_perform(e);
    long status = 0;
    long connectCode = 0;
    curl_off_t connectedAt = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(e, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    curl_easy_getinfo(e, CURLINFO_CONNECT_TIME_T, &connectedAt);
    outcome.status = status;
    bool connected = connectedAt > 0;

    using Stage = ExchangeOutcome::Stage;
    switch (code) {
    case CURLE_OK:
        break;
    case CURLE_UNSUPPORTED_PROTOCOL:
        // A redirect that may not be followed (https to http): the redirect answer itself is the result.
        if (status >= 300 && status < 400)
            break;
        Fail(outcome, Stage::Send, ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
        break;
    case CURLE_COULDNT_RESOLVE_PROXY:
        outcome.proxyUnreachable = true;
        Fail(outcome, Stage::Send, ERROR_WINHTTP_NAME_NOT_RESOLVED);
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
        Fail(outcome, Stage::Send, ERROR_WINHTTP_NAME_NOT_RESOLVED);
        break;
    case CURLE_COULDNT_CONNECT:
        outcome.proxyUnreachable = !settings.proxy.empty();
        Fail(outcome, Stage::Send, ERROR_WINHTTP_CANNOT_CONNECT);
        break;
    case CURLE_OPERATION_TIMEDOUT:
        if (connected) {
            Fail(outcome, Stage::Receive, ERROR_WINHTTP_TIMEOUT);
        } else {
            outcome.proxyUnreachable = !settings.proxy.empty();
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
    case CURLE_TOO_MANY_REDIRECTS:
        Fail(outcome, Stage::Receive, ERROR_WINHTTP_REDIRECT_FAILED);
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
    return outcome;
}

} // namespace os::inet
