// URLs: the local path a file URL names (both spellings the host uses), and reference resolution.
#include "os/browser/Url.h"

#include <gtest/gtest.h>

using os::browser::Url;

namespace {

TEST(UrlTest, FileUrlsNameTheirLocalPath)
{
    struct Case {
        const char* url;
        const char* path;
    };
    const Case cases[] = {
        {"file:///abs/www/x.html", "/abs/www/x.html"},
        {"file:////abs/www/x.html", "/abs/www/x.html"},
        {"file:///abs/my%20pages/x%2By.html", "/abs/my pages/x+y.html"},
        {"file:///abs/www/x.html?lang=en#top", "/abs/www/x.html"},
        {"file://localhost/abs/x.html", "/abs/x.html"},
        {"FILE:///abs/x.html", "/abs/x.html"},
        {"file:///abs/bad%zzescape.html", "/abs/bad%zzescape.html"},
    };
    for (const Case& c : cases) {
        auto url = Url::Parse(c.url);
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(url->LocalPath().value_or("<none>"), c.path) << c.url;
    }
    EXPECT_FALSE(Url::Parse("http://127.0.0.1/x.html")->LocalPath());
    EXPECT_FALSE(Url::Parse("no scheme here"));
}

TEST(UrlTest, ReferencesResolveAgainstTheDocument)
{
    struct Case {
        const char* base;
        const char* reference;
        const char* expected;
    };
    const Case cases[] = {
        {"file:////abs/www/main/index.html", "img/a.png", "file:////abs/www/main/img/a.png"},
        {"file:////abs/www/main/index.html", "../common/a.js", "file:////abs/www/common/a.js"},
        {"file:///abs/www/main/index.html", "/other.html", "file:///other.html"},
        {"http://127.0.0.1:8080/main/index.html", "cgi/run.exe?x=1", "http://127.0.0.1:8080/main/cgi/run.exe?x=1"},
        {"http://127.0.0.1:8080/main/index.html", "/root.css", "http://127.0.0.1:8080/root.css"},
        {"http://127.0.0.1:8080/main/index.html?a=1", "?b=2", "http://127.0.0.1:8080/main/index.html?b=2"},
        {"http://127.0.0.1:8080/main/index.html", "#frag", "http://127.0.0.1:8080/main/index.html#frag"},
        {"http://127.0.0.1:8080/a/b/c.html", "./../d.html", "http://127.0.0.1:8080/a/d.html"},
        {"http://127.0.0.1:8080/a/", "//other:1/x", "http://other:1/x"},
        {"http://127.0.0.1:8080/a/", " https://example.test/y ", "https://example.test/y"},
        // A URL whose path does not start with '/' (a data: URL) is taken whole: its data may hold "/../".
        {"file:///abs/index.html", "data:image/svg+xml,<svg><a href='/../x'/></svg>",
         "data:image/svg+xml,<svg><a href='/../x'/></svg>"},
    };
    for (const Case& c : cases) {
        auto url = Url::Resolve(c.base, c.reference);
        ASSERT_TRUE(url) << c.base << " + " << c.reference;
        EXPECT_EQ(url->ToString(), c.expected) << c.base << " + " << c.reference;
    }
}

} // namespace
