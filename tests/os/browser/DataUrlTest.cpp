// data: URLs: base64 and percent-encoded data, the media type, and broken URLs that give nothing.
#include <gtest/gtest.h>

#include "os/browser/DataUrl.h"

using os::browser::DataUrl;

namespace {

TEST(DataUrlTest, DataAndMediaTypeAreDecoded)
{
    struct Case {
        const char* url;
        const char* mediaType;
        std::string bytes;
    };
    const Case cases[] = {
        {"data:image/png;base64,iVBORw0KGgo=", "image/png", std::string("\x89PNG\r\n\x1a\n", 8)},
        {"data:image/png;base64,iVBO Rw0K\nGgo=", "image/png", std::string("\x89PNG\r\n\x1a\n", 8)},
        {"data:image/png;base64,iVBORw0KGgo", "image/png", std::string("\x89PNG\r\n\x1a\n", 8)},
        {"DATA:Image/SVG+XML;charset=utf-8,%3Csvg%3E", "image/svg+xml", "<svg>"},
        {"data:image/svg+xml;utf8,<svg fill='red'/>", "image/svg+xml", "<svg fill='red'/>"},
        {"data:,a%20b", "text/plain", "a b"},
        {"data:text/plain;base64,aGk%3D", "text/plain", "hi"},
        {"data:text/plain,before#fragment", "text/plain", "before"},
    };
    for (const Case& c : cases) {
        auto data = DataUrl::Decode(c.url);
        // ASSERT rather than EXPECT, so that a failed decode stops this case before the optional
        // result is dereferenced below.
        ASSERT_TRUE(data) << c.url;
        EXPECT_EQ(data->mediaType, c.mediaType) << c.url;
        EXPECT_EQ(data->bytes, c.bytes) << c.url;
    }
}

TEST(DataUrlTest, BrokenUrlsGiveNothing)
{
    // Each of these is refused: a base64 header with no comma, characters outside the base64
    // alphabet, a data: that is not at the start of the URL, and a misspelt scheme.
    for (const char* url : {"data:image/png;base64", "data:;base64,@@@@", "http://host/data:,x", "dat:,x"})
        EXPECT_FALSE(DataUrl::Decode(url)) << url;
    // ReadDataUrl wraps Decode as a reply: status 0 when the URL does not decode, otherwise 200
    // with the decoded bytes as body and the media type somewhere in the headers.
    auto reply = os::browser::ReadDataUrl("data:;base64,!!");
    EXPECT_EQ(reply.status, 0);
    reply = os::browser::ReadDataUrl("data:image/gif,GIF8");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "GIF8");
    EXPECT_NE(reply.headers.find("image/gif"), std::string::npos);
}

} // namespace
