// Navigation: the events in the browser control's order, scripts in document order around an external
// one, document-complete after scripts and images, errors for what cannot load, and links and
// location.href that navigate.
#include "PageHarness.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/TempDir.h"

using namespace browsertest;

namespace {

TEST(NavigationTest, ScriptsRunInDocumentOrderAndTheDocumentCompletesAfterThem)
{
    PageHarness page;
    std::string url = FixtureUrl("order.html");
    ASSERT_TRUE(page.Load(url));
    EXPECT_EQ(page.events.navigation,
              (std::vector<std::string>{"before-navigate " + url, "navigate-complete " + url, "document-complete " + url}));
    // The missing external script is reported and skipped; the scripts around it still run, and the load
    // event comes after all of them.
    EXPECT_EQ(page.Eval("trail.join(',')"),
              "inline-1,external-first,inline-2:from-first,inline-3,load-listener:complete,body-onload");
    EXPECT_NE(std::find(page.events.console.begin(), page.events.console.end(), "inline-1 sees undefined"),
              page.events.console.end());
    ASSERT_EQ(page.events.errors.size(), 1u);
    EXPECT_NE(page.events.errors[0].find("scripts/missing.js could not be loaded (404)"), std::string::npos);
    // The image loaded before document-complete: it is laid out at its own size; the broken one is not.
    EXPECT_EQ(page.Eval("var r = document.getElementById('dot').getBoundingClientRect(); r.width + 'x' + r.height"), "10x6");
    EXPECT_EQ(page.Eval("document.readyState"), "complete");
    EXPECT_EQ(page.host.Title(), "Order");
    // The linked stylesheet applies.
    EXPECT_EQ(page.Eval("document.getElementById('styled').getBoundingClientRect().width"), "50");
}

TEST(NavigationTest, FileUrlsInEitherSpellingWithQueryAndEncoding)
{
    testsupport::TempDir dir;
    auto folder = dir.path() / "my pages";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "p.html") << "<title>spaced</title><script>var ok = 1;</script>";
    const std::string path = folder.string();
    std::string encoded;
    for (char c : path)
        encoded += c == ' ' ? std::string("%20") : std::string(1, c);
    for (const std::string& url : {"file:///" + encoded + "/p.html", "file:////" + encoded.substr(1) + "/p.html?x=1#f",
                                   "file://" + encoded + "/p.html"}) {
        PageHarness page;
        ASSERT_TRUE(page.Load(url)) << url;
        EXPECT_EQ(page.host.Title(), "spaced") << url;
        EXPECT_EQ(page.Eval("ok"), "1");
    }
}

TEST(NavigationTest, LoadFailuresAreNavigateErrors)
{
    testsupport::TempDir dir;
    struct Case {
        std::string url;
        int status;
    };
    std::filesystem::create_directories(dir.path() / "folder");
    const Case cases[] = {
        {FileUrl(dir.path() / "absent.html"), 404},
        {FileUrl(dir.path() / "folder"), 403},
        // Nothing listens on port 9 of the loopback address.
        {"http://127.0.0.1:9/page.html", static_cast<int>(0x800C0004u)},
    };
    for (const Case& c : cases) {
        PageHarness page;
        EXPECT_FALSE(page.Load(c.url)) << c.url;
        EXPECT_EQ(page.events.navigation.back(), "navigate-error " + std::to_string(c.status)) << c.url;
        EXPECT_FALSE(page.host.Busy());
    }
    PageHarness page;
    EXPECT_EQ(page.host.Navigate("ftp://127.0.0.1/x"), E_INVALIDARG);
    EXPECT_EQ(page.host.Navigate("javascript:alert(1)"), E_INVALIDARG);
}

TEST(NavigationTest, TheHostMayCancelANavigation)
{
    PageHarness page;
    page.events.cancelNavigation = true;
    ASSERT_EQ(page.host.Navigate(FixtureUrl("order.html")), S_OK);
    PumpUntil([&] { return !page.host.Busy(); });
    EXPECT_EQ(page.events.navigation.size(), 1u);
    EXPECT_EQ(page.events.completed, 0);
}

TEST(NavigationTest, LinksAndLocationNavigateRelativeToTheDocument)
{
    PageHarness page;
    ASSERT_TRUE(page.Load(FixtureUrl("events.html")));
    EXPECT_EQ(page.Eval("location.pathname.split('/').pop() + '|' + location.protocol"), "events.html|file:");
    // A click on the link follows it once no listener prevents that.
    page.Eval("document.getElementById('link').addEventListener('click', function (e) { if (window.block) e.preventDefault(); });"
              "window.block = true;");
    page.Eval("document.getElementById('link').click()");
    PumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(page.events.completed, 1);
    page.Eval("window.block = false; document.getElementById('link').click()");
    ASSERT_TRUE(PumpUntil([&] { return page.events.completed == 2; }));
    EXPECT_EQ(page.host.Url(), FixtureUrl("order.html") + "?from=events#top");

    page.Eval("location.href = 'events.html'");
    ASSERT_TRUE(PumpUntil([&] { return page.events.completed == 3; }));
    EXPECT_EQ(page.host.Url(), FixtureUrl("events.html"));
}

TEST(NavigationTest, BadDocumentsStillLoad)
{
    testsupport::TempDir dir;
    // A 10 MB document: many paragraphs and a script at the end that counts them.
    {
        std::ofstream big(dir.path() / "big.html");
        big << "<html><body>";
        std::string paragraph = "<p class=x>" + std::string(90, 'w') + "</p>\n";
        for (std::size_t written = 0; written < 10u << 20; written += paragraph.size())
            big << paragraph;
        big << "<script>var count = document.getElementsByTagName('p').length;</script></body></html>";
    }
    PageHarness page;
    ASSERT_TRUE(page.Load(FileUrl(dir.path() / "big.html")));
    EXPECT_GT(std::stoi(page.Eval("count")), 90000);

    PageHarness broken;
    ASSERT_TRUE(broken.Load(FixtureUrl("broken.html")));
    EXPECT_EQ(broken.Eval("document.getElementById('p').textContent"), "caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD ok");
    EXPECT_EQ(broken.Eval("document.getElementsByTagName('i')[0].textContent"), "both");
    // A stylesheet and an image that fail leave the page usable.
    std::ofstream(dir.path() / "bad.html") << "<link rel=stylesheet href='nothing.css'><img src='nothing.png'>"
                                              "<img src='bad.html'><script>var done = 1;</script>";
    PageHarness bad;
    ASSERT_TRUE(bad.Load(FileUrl(dir.path() / "bad.html")));
    EXPECT_EQ(bad.Eval("done"), "1");
}

} // namespace
