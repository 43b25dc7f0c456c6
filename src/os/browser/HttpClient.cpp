#include "os/browser/HttpClient.h"

#include <curl/curl.h>

#include <cctype>

namespace os::browser {

namespace {

struct Transfer {
    ScriptHost::HttpReply* reply;
    const std::atomic<bool>* cancel;
    bool tooLarge = false;
};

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
        std::size_t first = line.find(' ');
        std::size_t second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
        std::string text = second == std::string::npos ? std::string() : line.substr(second + 1);
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
            text.pop_back();
        transfer->reply->statusText = text;
        return bytes;
    }
    if (line != "\r\n" && line != "\n")
        transfer->reply->headers += line;
    return bytes;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<Transfer*>(user);
    return transfer->cancel && transfer->cancel->load() ? 1 : 0;
}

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

} // namespace

ScriptHost::HttpReply HttpClient::Perform(const ScriptHost::HttpRequest& request, const std::atomic<bool>* cancel)
{
    ScriptHost::HttpReply reply;
    CURL* curl = curl_easy_init();
    if (!curl) {
        reply.error = "the request could not be set up";
        reply.transport = kDownloadFailure;
        return reply;
    }
    Transfer transfer{&reply, cancel};
    curl_slist* headers = nullptr;
    for (const std::string& header : request.headers)
        headers = curl_slist_append(headers, header.c_str());
    std::uint32_t timeout = request.timeoutMs ? request.timeoutMs : kDefaultTimeoutMs;
    std::string method = request.method.empty() ? "GET" : request.method;
    for (char& c : method)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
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
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    if (headers)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (method == "GET") {
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    } else if (method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
        if (method == "POST" || !request.body.empty()) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
        }
        if (method != "POST")
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        reply.status = static_cast<int>(status);
    } else {
        reply.status = 0;
        reply.statusText.clear();
        reply.body.clear();
        reply.headers.clear();
        reply.transport = transfer.tooLarge ? kDownloadFailure : TransportCode(code);
        reply.error = transfer.tooLarge ? std::string("the response is too large") : curl_easy_strerror(code);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return reply;
}

} // namespace os::browser
