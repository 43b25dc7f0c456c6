/*
 * Runs one http(s) request on its own libcurl easy handle and follows redirects for GET itself,
 * one hop at a time. The three callbacks share a Transfer that points at the reply: OnBody appends
 * the body up to a size limit, OnHeader gathers header lines and the status text, and OnProgress
 * polls the cancel flag. On each hop Perform clears the reply and runs the transfer. It then
 * checks for a redirect, puts the target to the caller's check, shortens the time-out to what is
 * left of the deadline and drops credential headers once the origin changes. The outcome becomes
 * an HTTP status or a transport error code.
 */
#include "os/browser/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "os/browser/Url.h"

namespace os::browser {

namespace {

// Handed to libcurl as the data pointer of all three callbacks; it lives on Perform's stack for
// the whole transfer.
struct Transfer {
    ScriptHost::HttpReply* reply;
    const std::atomic<bool>* cancel;
    bool tooLarge = false;
};

// Returning fewer bytes than were given makes libcurl abort the transfer, and tooLarge lets
// Perform report that as an oversized body. Example: with 10 bytes of room left, a 16-byte chunk
// is refused whole.
size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    if (transfer->reply->body.size() + bytes > HttpClient::kMaximumBody) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->reply->body.append(data, bytes);
    return bytes;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    std::string line(data, bytes);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response (after a redirect or a 100 Continue): start its headers afresh.
        transfer->reply->headers.clear();
        // The status text is everything after the second space: "HTTP/1.1 404 Not Found\r\n" gives
        // "Not Found", and "HTTP/2 200\r\n" has no second space and gives an empty text.
        std::size_t first = line.find(' ');
        std::size_t second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
        std::string text = second == std::string::npos ? std::string() : line.substr(second + 1);
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
            text.pop_back();
        transfer->reply->statusText = text;
        return bytes;
    }
    // Each header line is kept with its line ending; the blank line that ends the block is
    // dropped.
    if (line != "\r\n" && line != "\n")
        transfer->reply->headers += line;
    return bytes;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<Transfer*>(user);
    // A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK, which TransportCode
    // maps to kCancelled. A null flag never cancels.
    return transfer->cancel && transfer->cancel->load() ? 1 : 0;
}

// Every code not listed, including the write error caused by OnBody's refusal, becomes
// kDownloadFailure.
int TransportCode(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return HttpClient::kResourceNotFound;
    case CURLE_COULDNT_CONNECT:
        return HttpClient::kCannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
        return HttpClient::kTimeout;
    case CURLE_ABORTED_BY_CALLBACK:
        return HttpClient::kCancelled;
    default:
        return HttpClient::kDownloadFailure;
    }
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "scheme://authority" in lower case; empty for a URL that is not http(s).
std::string OriginOf(const std::string& url)
{
    auto parsed = Url::Parse(url);
    if (!parsed || !parsed->IsHttp())
        return std::string();
    return parsed->Scheme() + "://" + Lower(parsed->Authority());
}

bool IsCredential(const std::string& header)
{
    // The name is the text before the first colon, lower-cased and without trailing spaces:
    // "Cookie : a=b" gives "cookie". With no colon the whole line is taken as the name.
    std::string name = Lower(header.substr(0, header.find(':')));
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name == "authorization" || name == "cookie";
}

// The request's headers as curl takes them; credentials only while the request stays at its first origin.
class HeaderList {
public:
    HeaderList(const std::vector<std::string>& headers, bool withCredentials)
    {
        for (const std::string& header : headers) {
            if (withCredentials || !IsCredential(header))
                m_list = curl_slist_append(m_list, header.c_str());
        }
    }
    ~HeaderList() { curl_slist_free_all(m_list); }
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;
    // The list must outlive every transfer that uses it, so Perform keeps the owning HeaderList
    // until it returns.
    curl_slist* Get() const { return m_list; }

private:
    curl_slist* m_list = nullptr;
};

bool IsRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

void HttpClient::Prepare()
{
    static std::once_flag once;
    // call_once makes concurrent first calls run the global set-up exactly once.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

ScriptHost::HttpReply HttpClient::Perform(const ScriptHost::HttpRequest& request, const std::atomic<bool>* cancel,
                                          const RedirectCheck& check)
{
    ScriptHost::HttpReply reply;
    CURL* curl = curl_easy_init();
    if (!curl) {
        reply.error = "the request could not be set up";
        reply.transport = kDownloadFailure;
        return reply;
    }
    Transfer transfer{&reply, cancel};
    // The first hop carries every header, credentials included.
    auto headers = std::make_unique<HeaderList>(request.headers, true);
    // A zero time-out means the default. The same value bounds connecting and, through the
    // deadline below, the whole redirect chain.
    std::uint32_t timeout = request.timeoutMs ? request.timeoutMs : kDefaultTimeoutMs;
    // The method is upper-cased so "post" compares equal to "POST".
    std::string method = request.method.empty() ? "GET" : request.method;
    for (char& c : method)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its time-outs, which matters when several threads run
    // requests.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    // An empty string makes libcurl offer the encodings it supports and decode the body, so the
    // size limit counts decoded bytes.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers->Get());
    if (method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
        // A body is sent for POST or whenever one is given. Other methods keep their own verb
        // through CUSTOMREQUEST, for example a PUT with a body.
        if (method == "POST" || !request.body.empty()) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
        }
        if (method != "POST")
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    // The deadline is fixed once so that all hops share one budget.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    const std::string firstOrigin = OriginOf(request.url);
    std::string url = request.url;
    bool withCredentials = true;
    const char* refused = nullptr;
    CURLcode code = CURLE_OK;
    // hop counts the redirects already followed; the loop ends only through a break.
    for (int hop = 0;; ++hop) {
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        // Each hop starts from an empty reply, so only the last response's body and headers
        // remain.
        reply.body.clear();
        reply.headers.clear();
        code = curl_easy_perform(curl);
        long status = 0;
        char* location = nullptr;
        // The loop stops on a transport error, a method other than GET, a status that is not a
        // redirect, or no target. libcurl reports the target URL without following it.
        if (code != CURLE_OK || method != "GET" || curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
            !IsRedirect(status) || curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || !location)
            break;
        std::string next = location;
        // After redirects from hops 0 to 9 have been followed, a further redirect response is
        // refused, so at most 10 are followed.
        if (hop == kMaximumRedirects) {
            refused = "too many redirects";
            break;
        }
        // A target that is not http(s) has no origin and is refused. The refused URL is kept for
        // reply.url and the error text.
        if (OriginOf(next).empty() || (check && !check(next))) {
            refused = "redirect refused";
            url = next;
            break;
        }
        // Example: with a 30000 ms budget and 29000 ms spent, the next hop gets 1000 ms; nothing
        // left counts as a time-out.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            code = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        // Once the origin changes, credential headers stay off for every later hop, even one back
        // at the first origin.
        if (withCredentials && OriginOf(next) != firstOrigin) {
            withCredentials = false;
            headers = std::make_unique<HeaderList>(request.headers, false);
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers->Get());
        }
        url = std::move(next);
    }
    reply.url = url;
    // A refused redirect leaves no status, headers or body, and the error reads like "redirect
    // refused: <url>".
    if (refused) {
        reply.status = 0;
        reply.statusText.clear();
        reply.body.clear();
        reply.headers.clear();
        reply.transport = kRedirectRefused;
        reply.error = refused + std::string(": ") + url;
    } else if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        reply.status = static_cast<int>(status);
    } else {
        reply.status = 0;
        reply.statusText.clear();
        reply.body.clear();
        reply.headers.clear();
        // tooLarge is checked first because OnBody's refusal surfaces from libcurl as a generic
        // write error.
        reply.transport = transfer.tooLarge ? kDownloadFailure : TransportCode(code);
        reply.error = transfer.tooLarge ? std::string("the response is too large") : curl_easy_strerror(code);
    }
    curl_easy_cleanup(curl);
    return reply;
}

} // namespace os::browser
