// The layout is the page's own element tree: what script puts where is laid out exactly there, even where
// an HTML parser would have moved it.
#include "PageHarness.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/TempDir.h"

using namespace browsertest;

namespace {

class LayoutTreeTest : public ::testing::Test {
protected:
    void Load(const std::string& html)
    {
        std::ofstream(dir.path() / "page.html") << html;
        ASSERT_TRUE(page.Load(FileUrl(dir.path() / "page.html")));
    }
    int Number(const std::string& code) { return std::stoi(page.Eval(code)); }

    testsupport::TempDir dir;
    PageHarness page{400, 300};
};

TEST_F(LayoutTreeTest, ABlockPutIntoAParagraphIsLaidOutInsideIt)
{
    // A parser reading "<p>x<div></div></p>" closes the paragraph before the div; script's tree keeps it in.
    Load("<html><body style='margin:0'><p id=p style='margin:0;background:#ff0000'>x</p>"
         "<div id=after style='height:10px;background:#00ff00'></div></body></html>");
    int before = Number("document.getElementById('p').getBoundingClientRect().height");
    page.Eval("var d = document.createElement('div'); d.id = 'inner'; d.style.height = '40px';"
              "d.style.background = '#0000ff'; document.getElementById('p').appendChild(d); 0");
    EXPECT_EQ(Number("document.getElementById('p').getBoundingClientRect().height"), before + 40);
    EXPECT_EQ(Number("var p = document.getElementById('p').getBoundingClientRect();"
                     "var d = document.getElementById('inner').getBoundingClientRect();"
                     "(d.top >= p.top && d.bottom <= p.bottom) ? 1 : 0"),
              1);
    EXPECT_EQ(Number("document.getElementById('after').getBoundingClientRect().top"), before + 40);
    auto pixels = page.Paint(0xFFFFFFFF);
    EXPECT_EQ(page.Pixel(pixels, 200, before + 20), 0xFF0000FFu);
    EXPECT_EQ(page.host.ElementFromPoint(200, before + 20).at(1).id, "p");
}

TEST_F(LayoutTreeTest, MovedAndRemovedNodesTakeTheirBoxesAlong)
{
    Load("<html><body style='margin:0'><div id=a style='height:20px'></div><div id=b style='height:30px'></div>"
         "<div id=c style='height:5px'></div></body></html>");
    // b goes before a, a is taken out and put back at the end, c is removed; what is laid out follows.
    page.Eval("var a = document.getElementById('a'), b = document.getElementById('b'), c = document.getElementById('c');"
              "document.body.insertBefore(b, a); document.body.removeChild(a); c.remove(); document.body.appendChild(a); 0");
    EXPECT_EQ(Number("document.getElementById('b').getBoundingClientRect().top"), 0);
    EXPECT_EQ(Number("document.getElementById('a').getBoundingClientRect().top"), 30);
    EXPECT_EQ(Number("c.getBoundingClientRect().height"), 0);
    EXPECT_EQ(page.host.ElementFromPoint(10, 35).at(0).id, "a");
}

} // namespace
