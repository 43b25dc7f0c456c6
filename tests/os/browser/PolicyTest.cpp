// The host's two policies over a page: which documents get `window.external`, and which requests and
// script-started navigations a document may make (refused ones touch neither the network nor a file).
#include "PageHarness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "LocalServers.h"
#include "os/browser/HttpClient.h"
#include "os/browser/Url.h"
#include "support/LoopbackListener.h"
#include "support/TempDir.h"

using namespace browsertest;
using os::ui::Variant;

namespace {

bool Logged(const RecordingEvents& events, const std::string& text)
{
    return std::find(events.console.begin(), events.console.end(), text) != events.console.end();
}

// A loopback port that counts the connections made to it (without answering them).
class CountingPort {
public:
    CountingPort()
    {
        if (m_listener.Listening())
            fcntl(m_listener.Fd(), F_SETFL, fcntl(m_listener.Fd(), F_GETFL) | O_NONBLOCK);
    }
    int Port() const { return m_listener.Port(); }
    int Accepted()
    {
        for (int fd; (fd = accept(m_listener.Fd(), nullptr, nullptr)) >= 0; ++m_accepted)
            close(fd);
        return m_accepted;
    }

private:
    testsupport::LoopbackListener m_listener{8};
    int m_accepted = 0;
};

class PolicyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* folder : {"trusted", "other"}) {
            std::filesystem::create_directories(dir.path() / folder);
            std::ofstream(dir.path() / folder / "page.html")
                << "<html><body><a id=open href='open.txt'>open</a><a id=secret href='secret.html'>secret</a>"
                   "<script>var early = typeof window.external;</script></body></html>";
            std::ofstream(dir.path() / folder / "open.txt") << "open text";
            std::ofstream(dir.path() / folder / "secret.html") << "<p>secret</p>";
        }
        table.Add(L"extPing", {}, VT_I4, [this](const std::vector<Variant>&) { return Variant::Int(++calls); });
        page.host.SetExternal(&table);
    }
    std::string Url(const char* folder, const char* name = "page.html") { return FileUrl(dir.path() / folder / name); }

    testsupport::TempDir dir;
    os::ui::DispatchTable table;
    int calls = 0;
    PageHarness page;
};

TEST_F(PolicyTest, ExternalIsOfferedOnlyToDocumentsTheFilterAccepts)
{
    // Without a filter every document has it.
    ASSERT_TRUE(page.Load(Url("other")));
    EXPECT_EQ(page.Eval("early + ' ' + window.external.extPing()"), "object 1");

    std::vector<std::string> asked;
    page.host.SetExternalFilter([&](const std::string& url) {
        asked.push_back(url);
        return url.find("/trusted/") != std::string::npos;
    });
    ASSERT_TRUE(page.Load(Url("trusted")));
    EXPECT_EQ(page.Eval("early + ' ' + ('external' in window) + ' ' + window.external.EXTPING()"), "object true 2");

    ASSERT_TRUE(page.Load(Url("other")));
    EXPECT_EQ(page.Eval("early + ' ' + ('external' in window) + ' ' + typeof window.external"),
              "undefined false undefined");
    EXPECT_EQ(page.Eval("try { window.external.extPing(); 'called' } catch (e) { e.name }"), "TypeError");
    EXPECT_EQ(calls, 2);
    EXPECT_NE(std::find(asked.begin(), asked.end(), Url("other")), asked.end());

    // A filter set while a document is shown cuts off the calls of that document at once.
    ASSERT_TRUE(page.Load(Url("trusted")));
    auto holder = page.Eval("var held = window.external; held.extPing()");
    EXPECT_EQ(holder, "3");
    page.host.SetExternalFilter([](const std::string&) { return false; });
    EXPECT_EQ(page.Eval("try { held.extPing(); 'called' } catch (e) { e.name }"), "TypeError");
    EXPECT_EQ(page.Eval("typeof held.extOther"), "undefined");
    EXPECT_EQ(calls, 3);
}

TEST_F(PolicyTest, RefusedRequestsFailWithoutTouchingTheNetworkOrFiles)
{
    CountingPort port;
    ASSERT_NE(port.Port(), 0);
    std::string refusedHttp = "http://127.0.0.1:" + std::to_string(port.Port()) + "/secret/data";
    std::vector<std::pair<std::string, std::string>> asked;
    page.host.SetRequestFilter([&](const std::string& document, const std::string& request) {
        asked.emplace_back(document, request);
        return request.find("secret") == std::string::npos;
    });
    ASSERT_TRUE(page.Load(Url("trusted")));

    // Allowed: a relative file request answers as before, and the filter saw both URLs.
    EXPECT_EQ(page.Eval("var x = new XMLHttpRequest(); x.open('GET', 'open.txt', false); x.send(); x.status + ' ' + x.responseText"),
              "200 open text");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), std::make_pair(Url("trusted"), Url("trusted", "open.txt")));

    // Refused synchronously: a file that exists and a listening port; neither is touched.
    struct Case {
        std::string url;
    };
    for (const Case& c : {Case{Url("trusted", "secret.html")}, Case{refusedHttp}}) {
        SCOPED_TRACE(c.url);
        std::string code = "var s = new XMLHttpRequest(); s.open('GET', '" + c.url +
                           "', false); var thrown = ''; try { s.send(); } catch (e) { thrown = String(e.message); }"
                           "s.status + ' ' + s.readyState + ' ' + (s.responseText === '') + ' ' + thrown";
        EXPECT_EQ(page.Eval(code), "0 4 true NetworkError: request refused");
        EXPECT_TRUE(Logged(page.events, "request refused: " + c.url));
    }

    // Refused asynchronously: onerror fires, onload does not.
    page.Eval("var events = []; var a = new XMLHttpRequest(); a.open('POST', '" + refusedHttp +
              "');"
              "a.onload = function () { events.push('load'); };"
              "a.onerror = function () { events.push('error ' + a.status + ' ' + a.readyState); };"
              "a.onloadend = function () { events.push('end'); };"
              "a.send('body');");
    ASSERT_TRUE(PumpUntil([&] { return page.Eval("events.length") == "2"; }));
    EXPECT_EQ(page.Eval("events.join(',')"), "error 0 4,end");
    EXPECT_EQ(port.Accepted(), 0);
    EXPECT_TRUE(page.events.errors.empty()) << page.events.errors.front();
}

TEST_F(PolicyTest, RefusedScriptNavigationsDoNotHappen)
{
    page.host.SetRequestFilter([](const std::string&, const std::string& request) {
        return request.find("secret") == std::string::npos;
    });
    ASSERT_TRUE(page.Load(Url("trusted")));
    std::size_t events = page.events.navigation.size();

    page.Eval("document.getElementById('secret').click()");
    page.Eval("location.href = 'secret.html'");
    PumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(page.events.navigation.size(), events); // not even before-navigate
    EXPECT_EQ(page.host.Url(), Url("trusted"));
    EXPECT_TRUE(Logged(page.events, "navigation refused: " + Url("trusted", "secret.html")));

    // A real click on the refused link does not navigate either; an allowed link does.
    page.Eval("document.getElementById('secret').style.display = 'block'");
    auto box = page.Eval("var r = document.getElementById('secret').getBoundingClientRect(); (r.x + 2) + ',' + (r.y + 2)");
    int x = std::stoi(box.substr(0, box.find(','))), y = std::stoi(box.substr(box.find(',') + 1));
    page.host.MouseDown(x, y, os::browser::PageHost::MouseButton::Left);
    page.host.MouseUp(x, y, os::browser::PageHost::MouseButton::Left);
    PumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(page.events.navigation.size(), events);

    int completed = page.events.completed;
    page.Eval("document.getElementById('open').click()");
    ASSERT_TRUE(PumpUntil([&] { return page.events.completed > completed; }));
    EXPECT_EQ(page.host.Url(), Url("trusted", "open.txt"));
}

bool Requested(nettest::HttpTestServer& server, const std::string& path)
{
    for (const std::string& line : server.Requests()) {
        if (line.find(" " + path + " ") != std::string::npos)
            return true;
    }
    return false;
}

// A page's own server (`own`) and another origin (`other`), with a page on the first that may request only
// its own origin.
class RedirectPolicyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        own.SetFile("page.html", "<html><body><p>own</p></body></html>");
        own.SetFile("open.txt", "open text");
        other.SetFile("secret.txt", "secret text");
        other.SetFile("page.html", "<html><body><script>var landed = 1;</script></body></html>");
        page.host.SetRequestFilter(SameOrigin);
    }
    std::string Own(const std::string& path) { return own.Origin() + path; }
    std::string Other(const std::string& path) { return other.Origin() + path; }

    nettest::HttpTestServer own;
    nettest::HttpTestServer other;
    PageHarness page;
};

TEST_F(RedirectPolicyTest, EveryHopOfARequestsRedirectsPassesTheFilter)
{
    ASSERT_TRUE(page.Load(Own("/file/page.html")));
    struct Case {
        std::string url;
        std::string answer; // status and text, or the sync request's error
    };
    const Case cases[] = {
        {Own("/302to?" + Own("/file/open.txt")), "200 open text"},
        {Own("/302to?" + Other("/file/secret.txt")), "0 NetworkError"},
        // The second hop leaves the origin.
        {Own("/302to?" + Own("/302to?" + Other("/file/secret.txt"))), "0 NetworkError"},
        {Own("/302to?file:///etc/hostname"), "0 NetworkError"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::string sync = page.Eval("var s = new XMLHttpRequest(); s.open('GET', '" + c.url +
                                     "', false); var thrown = '';"
                                     "try { s.send(); } catch (e) { thrown = ' ' + String(e.message).split(':')[0]; }"
                                     "thrown ? s.status + thrown : s.status + ' ' + s.responseText");
        EXPECT_EQ(sync, c.answer);
        page.Eval("var done = ''; var a = new XMLHttpRequest(); a.open('GET', '" + c.url +
                  "'); a.onload = function () { done = a.status + ' ' + a.responseText; };"
                  "a.onerror = function () { done = a.status + ' NetworkError'; }; a.send();");
        ASSERT_TRUE(PumpUntil([&] { return page.Eval("done") != ""; }));
        EXPECT_EQ(page.Eval("done"), c.answer);
    }
    EXPECT_TRUE(Logged(page.events, "redirect refused: " + Other("/file/secret.txt")));
    // The refused hop never reached the other origin.
    EXPECT_FALSE(Requested(other, "/file/secret.txt"));
}

TEST_F(RedirectPolicyTest, NavigationsFollowOnlyAllowedHopsAndAreJudgedByTheirFinalUrl)
{
    ASSERT_TRUE(page.Load(Own("/file/page.html")));
    // The page's own navigation may not be led to another origin.
    int failed = page.events.failed;
    page.Eval("location.href = '" + Own("/302to?" + Other("/file/page.html")) + "'");
    ASSERT_TRUE(PumpUntil([&] { return page.events.failed > failed; }));
    EXPECT_EQ(page.events.navigation.back(), "navigate-error " + std::to_string(os::browser::HttpClient::kRedirectRefused));
    EXPECT_FALSE(Requested(other, "/file/page.html"));

    // The window's own navigation follows redirects, and the document is the one at the end: a page the
    // window trusts by origin gets `window.external`, one that only passed through it does not.
    os::ui::DispatchTable table;
    page.host.SetExternal(&table);
    page.host.SetExternalFilter([this](const std::string& url) { return OriginOf(url) == other.Origin(); });
    ASSERT_TRUE(page.Load(Other("/302to?" + Own("/file/page.html"))));
    EXPECT_EQ(page.host.Url(), Own("/file/page.html"));
    EXPECT_EQ(page.Eval("typeof window.external"), "undefined");
    ASSERT_TRUE(page.Load(Own("/302to?" + Other("/file/page.html"))));
    EXPECT_EQ(page.host.Url(), Other("/file/page.html"));
    EXPECT_EQ(page.Eval("landed + ' ' + typeof window.external"), "1 object");
}

// The window's rule for documents: its own pages (below "trusted") load anything; any other document loads
// only from its own http(s) origin, and never a file.
TEST_F(PolicyTest, UntrustedDocumentsLoadNoFileAndNothingOfAnotherOrigin)
{
    nettest::HttpTestServer own;
    nettest::HttpTestServer other;
    const std::filesystem::path trusted = dir.path() / "trusted";
    std::filesystem::copy_file(FixturePath("images/dot.png"), trusted / "dot.png");
    std::ifstream pngFile(trusted / "dot.png", std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(pngFile)), std::istreambuf_iterator<char>());
    std::ofstream(trusted / "lib.js") << "var fromLib = 1;";
    std::ofstream(trusted / "style.css") << "#box { height: 5px; }";
    for (auto* server : {&own, &other}) {
        server->SetFile("lib.js", "var fromLib = 1;");
        server->SetFile("style.css", "#box { height: 5px; }");
        server->SetFile("dot.png", png);
    }
    page.host.SetRequestFilter([&](const std::string& document, const std::string& request) {
        return document.rfind(FileUrl(trusted), 0) == 0 || SameOrigin(document, request);
    });
    // The same document body, with its resources at `base` (or behind a redirect from the page's origin).
    auto body = [](const std::string& base) {
        return "<html><head><link rel=stylesheet href='" + base + "style.css'>"
               "<script src='" + base + "lib.js'></script></head><body><div id=box></div>"
               "<img id=pic src='" + base + "dot.png'></body></html>";
    };
    const std::string filesBase = FileUrl(trusted) + "/";
    std::ofstream(trusted / "inside.html") << body(filesBase);
    std::ofstream(dir.path() / "other" / "outside.html") << body(filesBase);
    own.SetFile("files.html", body(filesBase));
    own.SetFile("cross.html", body(other.Origin() + "/file/"));
    own.SetFile("hop.html", body(own.Origin() + "/302to?" + other.Origin() + "/file/"));
    own.SetFile("same.html", body(own.Origin() + "/file/"));
    const std::string seen = "typeof fromLib + ' ' + document.getElementById('box').offsetHeight + ' ' + "
                             "document.getElementById('pic').offsetWidth";
    // The user interface's own page loads all three; the image's width is what a page would learn from it.
    ASSERT_TRUE(page.Load(FileUrl(trusted / "inside.html")));
    const std::string loaded = page.Eval(seen);
    ASSERT_EQ(loaded.rfind("number 5 ", 0), 0u) << loaded;
    ASSERT_NE(loaded, "number 5 0");
    struct Case {
        std::string page;
        std::string seen;
    };
    const Case cases[] = {
        {Url("other", "outside.html"), "undefined 0 0"},
        {own.Origin() + "/file/files.html", "undefined 0 0"},
        {own.Origin() + "/file/cross.html", "undefined 0 0"},
        {own.Origin() + "/file/hop.html", "undefined 0 0"},
        {own.Origin() + "/file/same.html", loaded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        ASSERT_TRUE(page.Load(c.page));
        EXPECT_EQ(page.Eval(seen), c.seen);
    }
    EXPECT_TRUE(Logged(page.events, "request refused: " + filesBase + "lib.js"));
    EXPECT_TRUE(Logged(page.events, "request refused: " + filesBase + "dot.png"));
    EXPECT_TRUE(Logged(page.events, "request refused: " + other.Origin() + "/file/style.css"));
    // Nothing of the other origin was fetched, not even through the redirect.
    for (const char* path : {"/file/lib.js", "/file/style.css", "/file/dot.png"})
        EXPECT_FALSE(Requested(other, path)) << path;
}

} // namespace
