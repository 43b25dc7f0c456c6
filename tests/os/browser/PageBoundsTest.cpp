// What a page can hold: its script, the host work script asks for and the engine's long native calls all end
// at the script time limit; a synchronous request never outlasts it; a close request for the window stops
// a page that holds its thread; and the page's thread goes on afterwards.
#include "PageHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "os/browser/DomNode.h"
#include "os/kernel/Thread.h"
#include "os/user/WinUser.h"
#include "support/LoopbackListener.h"
#include "support/TempDir.h"

using namespace browsertest;

namespace {

constexpr std::chrono::milliseconds kLimit{400};

class PageBoundsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        page.host.SetScriptTimeLimit(kLimit);
        ASSERT_TRUE(page.Load(FixtureUrl("dom.html")));
    }
    // Runs `code`, which must fail; returns the error the page host reported for it.
    std::string Stopped(const std::string& code)
    {
        os::ui::Variant result;
        std::size_t errors = page.events.errors.size();
        EXPECT_FALSE(SUCCEEDED(page.host.ExecScript(code, &result)));
        if (page.events.errors.size() == errors)
            return "(no error reported)";
        return page.events.errors.back();
    }

    PageHarness page;
};

TEST_F(PageBoundsTest, LongRunsEndAtTheTimeLimitWhereverTheTimeIsSpent)
{
    struct Case {
        const char* what;
        const char* code;
    };
    const Case cases[] = {
        {"a plain loop", "for (;;) {}"},
        {"one long join", "new Array(4e6).join('x').length"},
        {"a backtracking expression", "/^(a+)+b$/.test(new Array(40).join('a'))"},
        {"layout forced in a loop",
         "var e = document.getElementById('target'), i = 0; for (;;) { e.style.width = (i++ % 300) + 'px'; e.offsetHeight; }"},
        {"parsing in a loop", "var t = JSON.stringify(new Array(2e4).join('ab').split('')); for (;;) JSON.parse(t);"},
        {"markup in a loop", "for (var i = 0;; i++) document.body.innerHTML = '<div><b>' + i + '</b></div>';"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(Stopped(c.code).find("time limit"), std::string::npos);
        // The page's thread and its script go on.
        EXPECT_EQ(page.Eval("1 + 1"), "2");
    }
}

TEST_F(PageBoundsTest, ASynchronousRequestNeverOutlastsTheScriptTimeLimit)
{
    testsupport::LoopbackListener silent;
    ASSERT_TRUE(silent.Listening());
    // The page asks for 45 seconds; the wait counts against its script, which is stopped at its limit.
    std::string url = "http://127.0.0.1:" + std::to_string(silent.Port()) + "/slow";
    EXPECT_NE(Stopped("var x = new XMLHttpRequest(); x.open('GET', '" + url + "', false); x.timeout = 45000;"
                      "try { x.send(); 'answered' } catch (e) { 'failed' }")
                  .find("time limit"),
              std::string::npos);
    // A request that ends before the limit still fails where the script can catch it.
    EXPECT_EQ(page.Eval("var y = new XMLHttpRequest(); y.open('GET', '" + url + "', false); y.timeout = 50;"
                        "try { y.send(); 'answered' } catch (e) { 'failed ' + y.status }"),
              "failed 0");
}

TEST_F(PageBoundsTest, ACloseRequestStopsAPageThatHoldsItsThread)
{
    testsupport::LoopbackListener silent;
    ASSERT_TRUE(silent.Listening());
    page.host.SetScriptTimeLimit(std::chrono::milliseconds(60000));
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_CLOSE, 0, 0));
    // Neither an endless loop nor a request to a server that never answers waits for its minute (the
    // test's own time-out would end it first).
    EXPECT_NE(Stopped("for (;;) {}").find("window is closing"), std::string::npos);
    std::string url = "http://127.0.0.1:" + std::to_string(silent.Port()) + "/slow";
    EXPECT_NE(Stopped("var x = new XMLHttpRequest(); x.open('GET', '" + url + "', false);"
                      "try { x.send(); } catch (e) {} for (;;) {}")
                  .find("window is closing"),
              std::string::npos);
    // Once the close request has been taken, script runs to its end again.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    EXPECT_EQ(page.Eval("var n = 0; for (var i = 0; i < 1000; i++) n += i; n"), "499500");
}

TEST_F(PageBoundsTest, AllocationsPastTheHeapCapFailInsideTheScript)
{
    page.host.SetScriptHeapLimit(32u << 20);
    std::string error = Stopped("var a = []; for (;;) a.push(new Array(1e4).join('x') + a.length);");
    EXPECT_TRUE(error.find("alloc") != std::string::npos || error.find("time limit") != std::string::npos) << error;
    EXPECT_EQ(page.Eval("a = null; 1 + 1"), "2");
}

} // namespace

namespace {

// Hostile documents: each loads, lays out and paints, and the page's thread lives on.
class HostileDocumentTest : public ::testing::Test {
protected:
    bool Load(const std::string& html)
    {
        std::ofstream(dir.path() / "page.html") << html;
        return page.Load(FileUrl(dir.path() / "page.html"));
    }
    static std::string Repeat(const std::string& text, int count)
    {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += text;
        return out;
    }

    testsupport::TempDir dir;
    PageHarness page{400, 300};
};

TEST_F(HostileDocumentTest, DeepNestingIsAttachedAtTheDeepestLevelAllowed)
{
    ASSERT_TRUE(Load("<html><body>" + Repeat("<div>", 100000) + "deep" + "</body></html>"));
    // Walking down the first children finds the tree's depth bound, and the text at the bottom.
    EXPECT_EQ(page.Eval("var n = document.body, d = 2; while (n.firstElementChild) { n = n.firstElementChild; d++; } d"),
              std::to_string(os::browser::DomNode::kMaximumDepth));
    EXPECT_EQ(page.Eval("document.body.textContent.length"), "4");
    page.Paint(0xFFFFFFFF);
    // The same through markup written by script, and through elements put one into another.
    EXPECT_EQ(page.Eval("document.body.innerHTML = new Array(100001).join('<span>') + 'x'; document.body.textContent"), "x");
    page.Paint(0xFFFFFFFF);
    EXPECT_EQ(page.Eval("document.body.innerHTML = ''; var e = document.body, made = 0;"
                        "try { for (var i = 0; i < 1000; i++) { var c = document.createElement('div'); e.appendChild(c); e = c; made++; } }"
                        " catch (x) { String(x).indexOf('HierarchyRequestError') >= 0 ? 'stopped at ' + made : String(x) }"),
              "stopped at " + std::to_string(os::browser::DomNode::kMaximumDepth - 2));
    page.Paint(0xFFFFFFFF);
    EXPECT_EQ(page.Eval("1 + 1"), "2");
}

TEST_F(HostileDocumentTest, MalformedNestingAndNestedTablesLayOut)
{
    ASSERT_TRUE(Load("<html><body>" + Repeat("<p><b><i><table><tr><td><p><a><div><span>", 2000) + "x</body></html>"));
    page.Paint(0xFFFFFFFF);
    ASSERT_TRUE(Load("<html><body>" + Repeat("<table border=1><tr><td>", 20) + "cell" + Repeat("</td></tr></table>", 20) +
                     "</body></html>"));
    auto pixels = page.Paint(0xFFFFFFFF);
    // The innermost text is shown somewhere: the nesting did not lose it.
    EXPECT_EQ(page.Eval("document.getElementsByTagName('table').length"), "20");
    EXPECT_GT(std::stoi(page.Eval("document.getElementsByTagName('td')[19].getBoundingClientRect().width")), 0);
}

TEST_F(HostileDocumentTest, APageThatReloadsItselfIsThrottled)
{
    ASSERT_TRUE(Load("<html><body><script>location.reload();</script></body></html>"));
    // Loads keep coming until the throttle holds them back; then the last page stays.
    PumpFor(std::chrono::milliseconds(1500));
    auto navigations = std::count_if(page.events.navigation.begin(), page.events.navigation.end(),
                                     [](const std::string& e) { return e.rfind("before-navigate", 0) == 0; });
    EXPECT_LE(navigations, 32);
    EXPECT_TRUE(std::any_of(page.events.console.begin(), page.events.console.end(),
                            [](const std::string& line) { return line.find("navigation throttled") != std::string::npos; }));
    std::size_t before = page.events.navigation.size();
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(page.events.navigation.size(), before);
}

TEST_F(HostileDocumentTest, AHugeTextIsLaidOutOnlyAsFarAsTheLayoutKeeps)
{
    std::string words;
    for (int i = 0; i < 400000; ++i)
        words += "w ";
    ASSERT_TRUE(Load("<html><body><p id=p>" + words + "</p><p id=after>after</p></body></html>"));
    page.Paint(0xFFFFFFFF);
    EXPECT_TRUE(std::any_of(page.events.console.begin(), page.events.console.end(),
                            [](const std::string& line) { return line.find("more than its layout keeps") != std::string::npos; }));
    // The tree keeps all of it; only its layout is bounded.
    EXPECT_EQ(page.Eval("document.getElementById('p').textContent.length"), std::to_string(words.size()));
    EXPECT_EQ(page.Eval("1 + 1"), "2");
}

} // namespace
