// A change script makes reaches the layout as it happens, and the next layout styles again only the part it
// touched; what is painted and hit afterwards is exactly what a fresh layout of the changed page gives.
#include "PageHarness.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/TempDir.h"

using namespace browsertest;

namespace {

constexpr std::uint32_t kKey = 0xFFA20A91;

// The page with its changeable parts filled in.
struct Parts {
    std::string status = "ready";
    std::string cell = "one";
    std::string inCell = "fixed";
    std::string upper = "small";
    std::string pre = "a  b";
    std::string marked = "note";
    std::string list = "<b>x</b> y";
    std::string listClass = "cool";
    std::string statusStyle;
};

std::string Page(const Parts& p)
{
    return "<html><head><title>relayout</title><style>"
           "body { margin: 0; font-family: sans-serif; font-size: 14px; color: #000; }"
           "#status { width: 150px; background: #dddddd; }"
           "#below { height: 20px; background: #0000ff; }"
           "td { border: 1px solid #000; padding: 2px; }"
           "#upper { text-transform: uppercase; font-weight: bold; }"
           "#pre { white-space: pre; }"
           "#marked:before { content: '> '; color: #ff0000; }"
           ".hot { background: #ffcc00; padding: 4px; } .hot b { color: #ff0000; font-size: 20px; } .cool b { color: #008000; }"
           "</style></head><body>"
           "<div id=status" + (p.statusStyle.empty() ? std::string() : " style=\"" + p.statusStyle + "\"") + ">" + p.status +
           "</div><div id=below></div>"
           "<table><tr><td id=cell>" + p.cell + "</td><td><span id=incell>" + p.inCell + "</span></td></tr></table>"
           "<p><span id=upper>" + p.upper + "</span> after</p>"
           "<div id=pre>" + p.pre + "</div>"
           "<div id=marked>" + p.marked + "</div>"
           "<div id=list class=" + p.listClass + ">" + p.list + "</div><div id=last>end</div>"
           "</body></html>";
}

// One change made by script, and what it makes of the page's parts.
struct Change {
    const char* what;
    const char* code;
    void (*change)(Parts&);
};

class RelayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(dir.path() / "page.html") << Page(Parts{});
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
              "document.title = 'changed';"
              "0");
    auto pixels = page.Paint(kKey);
    EXPECT_EQ(page.host.FullLayouts(), layouts);
    EXPECT_EQ(page.host.Title(), "changed");
    Parts changed;
    changed.status = "a much longer status line that has to wrap twice here";
    changed.cell = "two &amp; three";
    changed.upper = "big  words";
    changed.pre = "x   y\n  z";
    auto fresh = Fresh(Page(changed));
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
    changed.status = "\xE4\xB8\xAD\xE6\x96\x87 ok";
    EXPECT_TRUE(pixels == Fresh(Page(changed)));
}

TEST_F(RelayoutTest, ChangesWithinAnElementAreBuiltAgainInPlace)
{
    // Each change applies on top of the ones before it, and each is compared with a fresh page.
    const Change cases[] = {
        {"an inline style", "document.getElementById('status').style.width = '300px'",
         [](Parts& p) { p.statusStyle = "width: 300px"; }},
        {"a class that restyles what is below", "document.getElementById('list').className = 'hot'",
         [](Parts& p) { p.listClass = "hot"; }},
        {"markup written as innerHTML", "document.getElementById('list').innerHTML = '<b>new</b> <!-- note --><i>words</i> and <b>more</b>'",
         [](Parts& p) { p.list = "<b>new</b> <!-- note --><i>words</i> and <b>more</b>"; }},
        {"an element appended", "var e = document.createElement('b'); e.textContent = 'added'; document.getElementById('list').appendChild(e)",
         [](Parts& p) { p.list += "<b>added</b>"; }},
        {"markup within a table cell", "document.getElementById('incell').innerHTML = '<b>in</b> the cell'",
         [](Parts& p) { p.inCell = "<b>in</b> the cell"; }},
        {"an element removed", "var l = document.getElementById('list'); l.removeChild(l.firstChild)",
         [](Parts& p) { p.list = p.list.substr(p.list.find("</b>") + 4); }},
        {"an element moved between two parents", "document.getElementById('status').appendChild(document.getElementById('list').lastChild)",
         [](Parts& p) {
             p.list = p.list.substr(0, p.list.rfind("<b>"));
             p.status += "<b>added</b>";
         }},
    };
    Parts parts;
    for (const Change& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t layouts = page.host.FullLayouts();
        page.Eval(c.code);
        auto pixels = page.Paint(kKey);
        EXPECT_EQ(page.host.FullLayouts(), layouts);
        c.change(parts);
        auto fresh = Fresh(Page(parts));
        EXPECT_TRUE(pixels == fresh);
        if (pixels != fresh && std::getenv("PAGE_TEST_PNG")) {
            page.WritePng(pixels, std::string(std::getenv("PAGE_TEST_PNG")) + ".patched.png");
            page.WritePng(fresh, std::string(std::getenv("PAGE_TEST_PNG")) + ".fresh.png");
        }
        // What the layout maps back to nodes stays right.
        EXPECT_EQ(page.Eval("var r = document.getElementById('last').getBoundingClientRect();"
                            "document.elementFromPoint(r.left + 2, r.top + 2).id"),
                  "last");
    }
}

TEST_F(RelayoutTest, ChangesBesideGeneratedContentAndInTablesStayInPlaceButNewStylesheetsRestyleAll)
{
    const Change cases[] = {
        {"text beside generated content", "document.getElementById('marked').textContent = 'changed'",
         [](Parts& p) { p.marked = "changed"; }},
        {"markup in a table cell", "document.getElementById('cell').innerHTML = '<b>bold</b>'",
         [](Parts& p) { p.cell = "<b>bold</b>"; }},
        {"text where an element was", "document.getElementById('cell').textContent = 'plain'",
         [](Parts& p) { p.cell = "plain"; }},
    };
    Parts parts;
    for (const Change& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t layouts = page.host.FullLayouts();
        page.Eval(c.code);
        auto pixels = page.Paint(kKey);
        EXPECT_EQ(page.host.FullLayouts(), layouts);
        c.change(parts);
        EXPECT_TRUE(pixels == Fresh(Page(parts)));
    }
    // A changed stylesheet restyles the whole page.
    std::size_t layouts = page.host.FullLayouts();
    page.Eval("document.getElementsByTagName('style')[0].textContent += ' #below { height: 40px }'; 0");
    page.Paint(kKey);
    EXPECT_EQ(page.host.FullLayouts(), layouts + 1);
    EXPECT_EQ(page.Eval("document.getElementById('below').getBoundingClientRect().height"), "40");
}

} // namespace
