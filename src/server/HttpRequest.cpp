/*
 * Splits a client's request head into method, URI, version and headers, with HeaderBlockLength
 * first finding where the head ends in the received bytes. Parse checks the request line in a
 * fixed order: forbidden bytes, then method, version and URI. It then walks the header lines,
 * storing each one and capturing the Authorization value and the Content-Length on the way. The
 * query methods only read the headers Parse stored.
 */
#include "server/HttpRequest.h"

#include <algorithm>
#include <cctype>

namespace server {

namespace {

// Methods are matched case-sensitively, and any method not listed gets 501.
constexpr std::string_view kMethods[] = {"GET", "POST", "PUT", "DELETE", "HEAD"};
// This prefix is matched byte for byte: a different case or a second blank is not captured as the
// token.
constexpr std::string_view kTokenHeader = "Authorization: ";

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Control characters other than the line ends, and DEL, have no place in a request head.
bool HasBadByte(std::string_view block)
{
    // Tab is byte 9, so a tab anywhere in the head also makes the request a 400.
    return std::any_of(block.begin(), block.end(), [](char c) {
        auto b = static_cast<unsigned char>(c);
        return (b < 32 && b != '\r' && b != '\n') || b == 127;
    });
}

// Reads "HTTP/<digits>.<digits>" and nothing else.
bool ParseVersion(std::string_view text, unsigned long& major, unsigned long& minor)
{
    constexpr std::string_view prefix = "HTTP/";
    if (text.substr(0, prefix.size()) != prefix)
        return false;
    text.remove_prefix(prefix.size());
    auto number = [&text](unsigned long& value) {
        std::size_t digits = 0;
        value = 0;
        while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) {
            // Checked before each digit is added, which stops the value at about ten digits so the
            // multiplication cannot overflow.
            if (value > 100000000UL)
                return false;
            value = value * 10 + static_cast<unsigned long>(text[digits] - '0');
            ++digits;
        }
        text.remove_prefix(digits);
        // A part with no digits fails, so "HTTP/.1" is rejected.
        return digits > 0;
    };
    if (!number(major) || text.empty() || text.front() != '.')
        return false;
    text.remove_prefix(1);
    // Nothing may follow the minor number, so "HTTP/1.1x" is rejected.
    return number(minor) && text.empty();
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool ParseLength(std::string_view text, std::uint64_t& value)
{
    // With at most 18 digits the value stays below 10^18 and fits in 64 bits. A sign or a blank
    // inside the value fails the digit test.
    if (text.empty() || text.size() > 18)
        return false;
    value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

} // namespace

std::size_t HttpRequest::HeaderBlockLength(std::string_view data)
{
    // Each LF is tested for a following LF or CR LF. With "GET / HTTP/1.0\r\n\r\n" the first LF is
    // at 15, bytes 16 and 17 are CR LF, and the result is 18.
    for (std::size_t i = data.find('\n'); i != std::string_view::npos; i = data.find('\n', i + 1)) {
        if (i + 1 < data.size() && data[i + 1] == '\n')
            return i + 2;
        if (i + 2 < data.size() && data[i + 1] == '\r' && data[i + 2] == '\n')
            return i + 3;
    }
    return 0;
}

HttpError HttpRequest::Parse(std::string_view block, HttpRequest& request)
{
    // Resetting first keeps fields from an earlier parse out of this result.
    request = HttpRequest();
    if (HasBadByte(block))
        return {400, "Bad request"};

    std::size_t lineEnd = block.find('\n');
    std::string_view line = block.substr(0, lineEnd);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // Stored before any check can fail, so a refused request still carries its request line.
    request.requestLine.assign(line);

    std::size_t firstBlank = line.find(' ');
    std::string_view method = line.substr(0, firstBlank);
    // The method is checked before the version, so an unknown method gets 501 even when the
    // version is also bad.
    if (std::find(std::begin(kMethods), std::end(kMethods), method) == std::end(kMethods))
        return {501, "Method Not Implemented"};
    request.method.assign(method);

    std::string_view rest = firstBlank == std::string_view::npos ? std::string_view() : line.substr(firstBlank + 1);
    std::size_t secondBlank = rest.find(' ');
    std::string_view uri = rest.substr(0, secondBlank);
    // Everything after the second blank is the version. "GET / HTTP/1.1 x" yields "HTTP/1.1 x",
    // which ParseVersion rejects.
    std::string_view version =
        secondBlank == std::string_view::npos ? std::string_view() : rest.substr(secondBlank + 1);
    if (!ParseVersion(version, request.versionMajor, request.versionMinor))
        return {400, "Bad HTTP version"};
    // Versions 0.x, 1.0 and 1.1 pass, while 1.2 or 2.0 get 505.
    if (request.versionMajor > 1 || (request.versionMajor == 1 && request.versionMinor > 1))
        return {505, "HTTP version not supported"};
    // Two blanks in a row, as in "GET  HTTP/1.1", leave the URI empty while the version still
    // parses.
    if (uri.empty())
        return {400, "Bad URI"};

    request.uri.assign(uri);
    std::size_t question = uri.find('?');
    request.path.assign(uri.substr(0, question));
    // Only the first '?' splits the URI. hasQuery tells "/a?" (empty query) from "/a".
    if (question != std::string_view::npos) {
        request.hasQuery = true;
        request.query.assign(uri.substr(question + 1));
    }

    std::string_view headers = lineEnd == std::string_view::npos ? std::string_view() : block.substr(lineEnd + 1);
    while (!headers.empty()) {
        std::size_t end = headers.find('\n');
        std::string_view headerLine = headers.substr(0, end);
        headers = end == std::string_view::npos ? std::string_view() : headers.substr(end + 1);
        if (!headerLine.empty() && headerLine.back() == '\r')
            headerLine.remove_suffix(1);
        // The first empty line ends the headers, and anything after it is ignored.
        if (headerLine.empty())
            break;
        // Only the first Authorization line is captured. A longer value is cut to kMaxTokenLength
        // and flagged, and the line is still stored below like any other header.
        if (headerLine.substr(0, kTokenHeader.size()) == kTokenHeader && !request.tokenPresent) {
            std::string_view token = headerLine.substr(kTokenHeader.size());
            request.tokenPresent = true;
            request.tokenTooLong = token.size() > kMaxTokenLength;
            request.tokenText.assign(token.substr(0, kMaxTokenLength));
        }
        std::size_t colon = headerLine.find(':');
        // A line with no colon, or with a colon first, is skipped without an error.
        if (colon == std::string_view::npos || colon == 0)
            continue;
        std::string_view name = Trim(headerLine.substr(0, colon));
        std::string_view value = Trim(headerLine.substr(colon + 1));
        if (EqualsNoCase(name, "Content-Length")) {
            std::uint64_t length = 0;
            // Repeated Content-Length headers must agree: 10 then 10 passes, but 10 then 11 is a
            // 400.
            if (!ParseLength(value, length) || (request.contentLength && *request.contentLength != length))
                return {400, "Bad request"};
            request.contentLength = length;
        }
        // Duplicate headers are all kept, and Header returns the first of them.
        request.headers.emplace_back(std::string(name), std::string(value));
    }
    return {};
}

const std::string* HttpRequest::Header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (EqualsNoCase(key, name))
            return &value;
    }
    return nullptr;
}

bool HttpRequest::WantsKeepAlive() const
{
    if (!IsHttp11())
        return false;
    const std::string* connection = Header("Connection");
    return !connection || !EqualsNoCase(*connection, "close");
}

bool HttpRequest::HasBody() const
{
    // Any Transfer-Encoding header counts as a body, whatever its value.
    return (contentLength && *contentLength > 0) || Header("Transfer-Encoding") != nullptr;
}

} // namespace server
