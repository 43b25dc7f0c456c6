/*
 * Tests how HTTP request heads are framed and parsed by HttpRequest. HeaderBlockLength finds where
 * the head ends in raw bytes, and Parse turns that head into a filled HttpRequest or an error
 * carrying a status and reason. The error tests false when the head is accepted, so each test
 * parses into a fresh request and then checks either the error or the parsed fields, the
 * keep-alive decision and the Authorization token fields.
 */
#include "server/HttpRequest.h"

#include <gtest/gtest.h>

using server::HttpRequest;

namespace {

TEST(HttpRequestTest, HeaderBlockEndsAtAnEmptyLine)
{
    // The expected length runs through the blank line, and 0 means the head is not yet complete.
    // For example, "GET / HTTP/1.1" is 14 bytes, plus two CRLFs, gives 18.
    struct Case {
        std::string data;
        std::size_t length;
    } cases[] = {
        {"GET / HTTP/1.1\r\n\r\n", 18},
        {"GET / HTTP/1.1\n\n", 16},
        {"GET / HTTP/1.1\nHost: x\n\r\nbody", 25},
        {"GET / HTTP/1.1\r\nHost: x\r\n", 0},
        {"GET / HTTP/1.1\r\n\r", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HttpRequest::HeaderBlockLength(c.data), c.length) << c.data;
}

// Versions that are well formed but unsupported get 505, while malformed or missing version text
// gets 400. An empty URI from a double space gets 400. Method names are case-sensitive, so "get"
// gets 501. Control bytes in headers or the URI, a Content-Length that is not a number, and a
// repeated Content-Length each get 400.
TEST(HttpRequestTest, RefusedHeadsGetTheirStatusAndReason)
{
    struct Case {
        std::string block;
        int status;
        std::string reason;
    } cases[] = {
        {"GET / HTTP/2.0\r\n\r\n", 505, "HTTP version not supported"},
        {"GET / HTTP/1.2\r\n\r\n", 505, "HTTP version not supported"},
        {"GET / HTTP/1.1x\r\n\r\n", 400, "Bad HTTP version"},
        {"GET / HTTP/1.1 \r\n\r\n", 400, "Bad HTTP version"},
        {"GET / HTTP/1\r\n\r\n", 400, "Bad HTTP version"},
        {"GET / FTP/1.1\r\n\r\n", 400, "Bad HTTP version"},
        {"GET /\r\n\r\n", 400, "Bad HTTP version"},
        {"GET  HTTP/1.1\r\n\r\n", 400, "Bad URI"},
        {"BREW / HTTP/1.1\r\n\r\n", 501, "Method Not Implemented"},
        {"get / HTTP/1.1\r\n\r\n", 501, "Method Not Implemented"},
        {"GET / HTTP/1.1\r\nHost: a\tb\r\n\r\n", 400, "Bad request"},
        {"GET / HTTP/1.1\r\nX: \x01\r\n\r\n", 400, "Bad request"},
        {"GET /\x7f HTTP/1.1\r\n\r\n", 400, "Bad request"},
        {"POST / HTTP/1.1\r\nContent-Length: 12x\r\n\r\n", 400, "Bad request"},
        {"POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", 400, "Bad request"},
    };
    for (const auto& c : cases) {
        HttpRequest request;
        auto error = HttpRequest::Parse(c.block, request);
        EXPECT_EQ(error.status, c.status) << c.block;
        EXPECT_EQ(std::string(error.reason), c.reason) << c.block;
    }
}

TEST(HttpRequestTest, AcceptedHeadIsTakenApart)
{
    HttpRequest request;
    std::string block = "POST /cgi/run.exe?a=1?b=2 HTTP/1.1\r\nHost: 127.0.0.1\r\ncontent-length: 5\r\n"
                        "X-Name:  value with blanks  \r\nbytes\xe9: ok\r\n\r\n";
    // The error converts to false when the head is accepted.
    ASSERT_FALSE(HttpRequest::Parse(block, request));
    EXPECT_EQ(request.method, "POST");
    // The path and query split at the first '?'. Any later '?' stays inside the query.
    EXPECT_EQ(request.uri, "/cgi/run.exe?a=1?b=2");
    EXPECT_EQ(request.path, "/cgi/run.exe");
    EXPECT_TRUE(request.hasQuery);
    EXPECT_EQ(request.query, "a=1?b=2");
    EXPECT_EQ(request.versionMajor, 1u);
    EXPECT_EQ(request.versionMinor, 1u);
    EXPECT_EQ(request.requestLine, "POST /cgi/run.exe?a=1?b=2 HTTP/1.1");
    ASSERT_TRUE(request.contentLength.has_value());
    // The Content-Length header name matches whatever its case.
    EXPECT_EQ(*request.contentLength, 5u);
    ASSERT_NE(request.Header("x-name"), nullptr);
    // Header lookup ignores case, and blanks around the value are trimmed on both sides.
    EXPECT_EQ(*request.Header("X-NAME"), "value with blanks");
    // A header name holding the byte 0xE9 was accepted above, unlike control bytes in values.
    EXPECT_EQ(request.Header("Cookie"), nullptr);
    EXPECT_TRUE(request.WantsKeepAlive());
}

// The Connection value is compared without regard to case. HTTP/1.0 never keeps the connection
// alive, even when it asks to.
TEST(HttpRequestTest, KeepAliveOnlyForHttp11WithoutClose)
{
    struct Case {
        std::string block;
        bool keepAlive;
    } cases[] = {
        {"GET / HTTP/1.1\r\n\r\n", true},
        {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", false},
        {"GET / HTTP/1.1\r\nConnection: Close\r\n\r\n", false},
        {"GET / HTTP/1.0\r\n\r\n", false},
        {"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", false},
    };
    for (const auto& c : cases) {
        HttpRequest request;
        ASSERT_FALSE(HttpRequest::Parse(c.block, request));
        EXPECT_EQ(request.WantsKeepAlive(), c.keepAlive) << c.block;
    }
}

// The token is read only from a header spelled exactly "Authorization: " with one space. The rest
// of the line is taken as is, keeping any extra leading or trailing blanks. At most 128 characters
// are kept: a 129-character value yields its first 128 characters and sets tokenTooLong.
TEST(HttpRequestTest, AccessTokenIsTheExactAuthorizationText)
{
    const std::string longValue(129, 'a');
    struct Case {
        std::string headers;
        bool present;
        std::string text;
        bool tooLong;
    } cases[] = {
        {"Authorization: 0123-abcd\r\n", true, "0123-abcd", false},
        {"Authorization: 0123-abcd   \r\n", true, "0123-abcd   ", false},
        {"Authorization:0123-abcd\r\n", false, "", false},
        {"authorization: 0123-abcd\r\n", false, "", false},
        {"X-Authorization: 0123-abcd\r\n", false, "", false},
        {"Authorization:  0123-abcd\r\n", true, " 0123-abcd", false},
        {"Host: x\r\n", false, "", false},
        {"Authorization: " + std::string(128, 'a') + "\r\n", true, std::string(128, 'a'), false},
        {"Authorization: " + longValue + "\r\n", true, std::string(128, 'a'), true},
    };
    for (const auto& c : cases) {
        HttpRequest request;
        // Each case adds its header lines after a fixed request line, then the blank line that
        // ends the head.
        ASSERT_FALSE(HttpRequest::Parse("GET /x.exe HTTP/1.1\r\n" + c.headers + "\r\n", request)) << c.headers;
        EXPECT_EQ(request.tokenPresent, c.present) << c.headers;
        EXPECT_EQ(request.tokenText, c.text) << c.headers;
        EXPECT_EQ(request.tokenTooLong, c.tooLong) << c.headers;
    }
}

} // namespace
