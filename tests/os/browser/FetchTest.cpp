// fetch: requests over the page's XMLHttpRequest path to a local test server: answers, headers and bodies,
// redirects and the window's request filter, failures, and what a page may not put into a request.
#include "PageHarness.h"

#include <gtest/gtest.h>

#include "LocalServers.h"

using namespace browsertest;

namespace {

class FetchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        own.SetFile("page.html", "<html><body><p>own</p></body></html>");
        own.SetFile("data.json", "{\"items\": [1, 2, 3], \"name\": \"caf\xc3\xa9\"}");
        own.SetFile("broken.json", "{\"items\": [1, 2");
        other.SetFile("secret.txt", "secret text");
        // The page may ask only its own server.
        page.host.SetRequestFilter(SameOrigin);
        ASSERT_TRUE(page.Load(Own("/file/page.html")));
    }
    std::string Own(const std::string& path) { return own.Origin() + path; }
    std::string Other(const std::string& path) { return other.Origin() + path; }
    // Runs `chain` (an expression giving a promise) and waits for what it settles to, as text: "ok <value>"
    // or "error <name>: <message>".
    std::string Settle(const std::string& chain)
    {
        page.Eval("var settled = null; (" + chain +
                  ").then(function (v) { settled = 'ok ' + v; }, function (e) { settled = 'error ' + e.name + ': ' + e.message; });");
        EXPECT_TRUE(PumpUntil([&] { return page.Eval("settled !== null") == "true"; })) << chain;
        return page.Eval("settled");
    }

    nettest::HttpTestServer own;
    nettest::HttpTestServer other;
    PageHarness page;
};

TEST_F(FetchTest, AnswersResolveWithTheirStatusHeadersAndBody)
{
    struct Case {
        std::string chain;
        std::string settled;
    };
    const Case cases[] = {
        {"fetch('/file/data.json').then(function (r) { return r.status + ' ' + r.ok + ' ' + r.statusText + ' ' +"
         " r.headers.get('content-length') + ' ' + r.headers.get('CONTENT-LENGTH') + ' ' + r.headers.get('x-none') + ' ' + r.type; })",
         "ok 200 true Test 37 37 null basic"},
        {"fetch('/file/data.json').then(function (r) { return r.json(); }).then(function (d) { return d.items.length + d.name; })",
         "ok 3caf\xc3\xa9"},
        {"fetch('/file/broken.json').then(function (r) { return r.json(); })", "error SyntaxError: "},
        // An error status is an answer: it resolves, with ok false.
        {"fetch('/404').then(function (r) { return r.status + ' ' + r.ok; })", "ok 404 false"},
        // The body reads once.
        {"fetch('/file/data.json').then(function (r) { return r.text().then(function () { return r.bodyUsed + ' ' + typeof r.text().then; }); })",
         "ok true function"},
        {"fetch('/file/data.json').then(function (r) { return r.text().then(function () { return r.text(); }); })",
         "error TypeError: the body has already been read"},
        {"fetch('/file/data.json').then(function (r) { var c = r.clone(); return r.text().then(function (a) {"
         " return c.text().then(function (b) { return a === b; }); }); })",
         "ok true"},
        // Redirects within the page's origin are followed; the response says where it ended.
        {"fetch('" + Own("/302to?" + Own("/file/data.json")) + "').then(function (r) {"
         " return r.redirected + ' ' + (r.url === '" + Own("/file/data.json") + "'); })",
         "ok true true"},
    };
    for (const Case& c : cases) {
        std::string settled = Settle(c.chain);
        // A parse error's message is the engine's own; the rest is compared whole.
        if (c.settled.back() == ' ')
            EXPECT_EQ(settled.substr(0, c.settled.size()), c.settled) << c.chain;
        else
            EXPECT_EQ(settled, c.settled) << c.chain;
    }
}

TEST_F(FetchTest, MethodHeadersAndBodyReachTheServer)
{
    std::string head = Settle("fetch('/headers', { method: 'post', body: 'a=1&b=2',"
                              " headers: { 'X-Custom': ' one ', 'Authorization': 'token' } }).then(function (r) { return r.text(); })");
    ASSERT_EQ(head.rfind("ok POST /headers HTTP/1.1", 0), 0u) << head;
    EXPECT_NE(head.find("X-Custom: one\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("Authorization: token\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("Content-Length: 7\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("text/plain;charset=UTF-8"), std::string::npos) << head;
    // Headers given as a Headers object or as pairs; a type the page gives is kept.
    head = Settle("fetch('/headers', { method: 'PUT', body: '{}', headers: new Headers([['Content-Type', 'application/json'],"
                  " ['X-Two', 'a'], ['x-two', 'b']]) }).then(function (r) { return r.text(); })");
    EXPECT_NE(head.find("PUT /headers"), std::string::npos) << head;
    EXPECT_NE(head.find("Content-Type: application/json\r\n"), std::string::npos) << head;
    EXPECT_EQ(head.find("text/plain"), std::string::npos) << head;
    EXPECT_NE(head.find("X-Two: a\r\n"), std::string::npos) << head;
    EXPECT_EQ(page.Eval("var h = new Headers({'B': '2', 'a': '1'}); h.append('b', '3'); var seen = [];"
                        "h.forEach(function (v, k) { seen.push(k + '=' + v); }); seen.join('&') + ' ' + h.has('A')"),
              "a=1&b=2, 3 true");
}

TEST_F(FetchTest, FailuresRejectAndRefusedRequestsTouchNothing)
{
    struct Case {
        std::string chain;
        std::string settled;
    };
    const Case cases[] = {
        {"fetch('http://127.0.0.1:9/closed')", "error TypeError: Failed to fetch http://127.0.0.1:9/closed"},
        {"fetch('" + Other("/file/secret.txt") + "')", "error TypeError: Failed to fetch " + Other("/file/secret.txt")},
        {"fetch('" + Own("/302to?" + Other("/file/secret.txt")) + "')", "error TypeError: Failed to fetch " + Own("/302to?")},
        // What a page may not put into a request is refused before anything is sent.
        {"fetch('/headers', { headers: { 'X-Bad': 'a\\r\\nX-Injected: 1' } })", "error TypeError: a header value may not hold line breaks"},
        {"fetch('/headers', { headers: { 'Bad Name': 'a' } })", "error TypeError: 'Bad Name' is not a valid HTTP header name"},
        {"fetch('/headers', { method: 'GET', body: 'x' })", "error TypeError: a GET or HEAD request cannot have a body"},
        {"fetch('/headers', { method: 'GET / HTTP/1.1\\r\\nX: y' })", "error TypeError: "},
    };
    for (const Case& c : cases) {
        std::string settled = Settle(c.chain);
        EXPECT_EQ(settled.substr(0, c.settled.size()), c.settled) << c.chain;
    }
    for (const std::string& line : other.Requests())
        EXPECT_EQ(line.find("/file/secret.txt"), std::string::npos) << line;
    // Only the requests that were allowed and well formed reached the page's own server.
    for (const std::string& line : own.Requests())
        EXPECT_EQ(line.rfind("GET /headers", 0), std::string::npos) << line;
    bool refused = false;
    for (const std::string& line : page.events.console)
        refused = refused || line == "request refused: " + Other("/file/secret.txt");
    EXPECT_TRUE(refused);
    // fetch is a task like any other: the page goes on.
    EXPECT_EQ(page.Eval("document.body.textContent"), "own");
}

// XMLHttpRequest takes the same care: a header that would end the line early is refused when it is set.
TEST_F(FetchTest, XmlHttpRequestHeadersCannotCarryLineBreaks)
{
    EXPECT_EQ(page.Eval("var x = new XMLHttpRequest(); x.open('GET', '/headers', false); var refused = [];"
                        "[['X-Bad', 'a\\r\\nX-Injected: 1'], ['X-Bad', 'a\\nX-Injected: 1'], ['Bad Name', 'a'], ['X\\r\\nY', 'b']]"
                        ".forEach(function (h) { try { x.setRequestHeader(h[0], h[1]); } catch (e) { refused.push(e.name); } });"
                        "x.setRequestHeader('X-Good', ' fine '); x.send();"
                        "refused.join() + ' ' + (x.responseText.indexOf('X-Injected') < 0) + ' ' + (x.responseText.indexOf('X-Good: fine') >= 0)"),
              "SyntaxError,SyntaxError,SyntaxError,SyntaxError true true");
}

} // namespace
