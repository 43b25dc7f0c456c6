// A change script makes to text alone is patched into the layout instead of laying the page out from the
// start; what is painted and hit afterwards is exactly what a fresh layout of the changed page gives.
#include "PageHarness.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/TempDir.h"

using namespace browsertest;

namespace {

constexpr std::uint32_t kKey = 0xFFA20A91;

// The page with its changeable texts filled in.
std::string Page(const std::string& status, const std::string& cell, const std::string& upper, const std::string& pre,
                 const std::string& marked)
{
    return "<html><head><style>"
           "body { margin: 0; font-family: sans-serif; font-size: 14px; color: #000; }"
           "#status { width: 150px; background: #dddddd; }"
           "#below { height: 20px; background: #0000ff; }"
           "td { border: 1px solid #000; padding: 2px; }"
           "#upper { text-transform: uppercase; font-weight: bold; }"
           "#pre { white-space: pre; }"
           "#marked:before { content: '> '; color: #ff0000; }"
           "</style></head><body>"
           "<div id=status>" + status + "</div><div id=below></div>"
           "<table><tr><td id=cell>" + cell + "</td><td>fixed</td></tr></table>"
           "<p><span id=upper>" + upper + "</span> after</p>"
           "<div id=pre>" + pre + "</div>"
           "<div id=marked>" + marked + "</div>"
           "</body></html>";
}

std::string WithStyle(std::string html)
{
    const std::string tag = "<div id=status>";
    return html.replace(html.find(tag), tag.size(), "<div id=status style=\"width: 300px\">");
}

class RelayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(dir.path() / "page.html") << Page("ready", "one", "small", "a  b", "note");
        ASSERT_TRUE(page.Load(FileUrl(dir.path() / "page.html")));
        page.Paint(kKey);
    }
    // The pixels of a fresh page holding the same texts as the changed one.
    std::vector<std::uint32_t> Fresh(const std::string& html)
    {
        std::ofstream(dir.path() / "fresh.html") << html;
        PageHarness fresh;
        EXPECT_TRUE(fresh.Load(FileUrl(dir.path() / "fresh.html")));
        return fresh.Paint(kKey);
    }

    testsupport::TempDir dir;
    PageHarness page; // 400 x 300
};

TEST_F(RelayoutTest, TextChangesArePatchedAndPaintLikeAFreshLayout)
{
    std::size_t layouts = page.host.FullLayouts();
    // Text grows to wrap over three lines (pushing what follows down), changes in a table cell and under
    // text-transform, keeps its blanks under white-space: pre, arrives as a text-only innerHTML write, as a
    // text node's data, and with ideographs.
    page.Eval("document.getElementById('status').textContent = 'a much longer status line that has to wrap twice here';"
              "document.getElementById('cell').innerHTML = 'two &amp; three';"
              "document.getElementById('upper').firstChild.data = 'big  words';"
              "document.getElementById('pre').innerText = 'x   y\\n  z';"
              "0");
    auto pixels = page.Paint(kKey);
    EXPECT_EQ(page.host.FullLayouts(), layouts);
    auto fresh = Fresh(Page("a much longer status line that has to wrap twice here", "two &amp; three", "big  words",
                            "x   y\n  z", "note"));
    EXPECT_TRUE(pixels == fresh);
    if (pixels != fresh && std::getenv("PAGE_TEST_PNG")) {
        page.WritePng(pixels, std::string(std::getenv("PAGE_TEST_PNG")) + ".patched.png");
        page.WritePng(fresh, std::string(std::getenv("PAGE_TEST_PNG")) + ".fresh.png");
    }
    // Hit testing and geometry follow the moved content.
    EXPECT_EQ(page.Eval("var r = document.getElementById('below').getBoundingClientRect(); r.top > 40"), "true");
    EXPECT_EQ(page.Eval("document.elementFromPoint(5, document.getElementById('below').getBoundingClientRect().top + 5).id"),
              "below");

    page.Eval("document.getElementById('status').textContent = '\xE4\xB8\xAD\xE6\x96\x87 ok'; 0");
    pixels = page.Paint(kKey);
    EXPECT_EQ(page.host.FullLayouts(), layouts);
    EXPECT_TRUE(pixels == Fresh(Page("\xE4\xB8\xAD\xE6\x96\x87 ok", "two &amp; three", "big  words", "x   y\n  z", "note")));
}

TEST_F(RelayoutTest, OtherChangesLayThePageOutAgain)
{
    struct Case {
        const char* what;
        const char* code;
        std::string html;
    };
    const Case cases[] = {
        {"text beside generated content", "document.getElementById('marked').textContent = 'changed'",
         Page("ready", "one", "small", "a  b", "changed")},
        {"markup written as innerHTML", "document.getElementById('cell').innerHTML = '<b>bold</b>'",
         Page("ready", "<b>bold</b>", "small", "a  b", "changed")},
        {"text where an element was", "document.getElementById('cell').textContent = 'plain'",
         Page("ready", "plain", "small", "a  b", "changed")},
        {"an attribute", "document.getElementById('status').style.width = '300px'",
         WithStyle(Page("ready", "plain", "small", "a  b", "changed"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t layouts = page.host.FullLayouts();
        page.Eval(c.code);
        auto pixels = page.Paint(kKey);
        EXPECT_EQ(page.host.FullLayouts(), layouts + 1);
        EXPECT_TRUE(pixels == Fresh(c.html));
    }
}

} // namespace
