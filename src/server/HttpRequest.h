// HttpRequest: one parsed HTTP request head (request line and headers) and the parser that makes it from the
// bytes a client sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

// A refused request: the status and reason of the error response, or status 0 when the head is acceptable.
struct HttpError {
    int status = 0;
    const char* reason = "";

    explicit operator bool() const { return status != 0; }
};

class HttpRequest {
public:
    // The longest value of the access-token header that is captured; a longer value never matches.
    static constexpr std::size_t kMaxTokenLength = 128;

    // Length of the header block at the start of `data` including its terminating empty line (LF LF or
    // LF CR LF), or 0 when the block is not complete yet.
    static std::size_t HeaderBlockLength(std::string_view data);

    // Parses a complete header block (as HeaderBlockLength delimits it). On success fills `request`.
    static HttpError Parse(std::string_view block, HttpRequest& request);

    std::string method;
    std::string uri;     // as sent, query included
    std::string path;    // the part of uri before the first '?', still URL-encoded
    std::string query;   // the part after the first '?'
    bool hasQuery = false;
    unsigned long versionMajor = 0;
    unsigned long versionMinor = 0;
    std::string requestLine;
    std::vector<std::pair<std::string, std::string>> headers; // in the order sent

    // The text after "Authorization: " (that exact spelling, one blank) up to the line end; empty when absent.
    std::string tokenText;
    bool tokenPresent = false;
    bool tokenTooLong = false;

    std::optional<std::uint64_t> contentLength;

    // The value of a header by name, compared without regard to case; null when absent.
    const std::string* Header(std::string_view name) const;
    bool IsHttp11() const { return versionMajor == 1 && versionMinor == 1; }
    // A client that asked to keep the connection: HTTP/1.1 without "Connection: close".
    bool WantsKeepAlive() const;
    bool HasBody() const;
};

} // namespace server
