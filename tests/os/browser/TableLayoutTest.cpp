// Tables as UI pages write them: header and footer rows (sticky header cells included) each in a row of their
// own, the footer at the bottom even when written before the body, the border attribute drawing borders round the table and its cells, and col elements setting column
// widths.
#include "PageHarness.h"
#include "PixelColor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/TempDir.h"

using namespace browsertest;

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFF;

class TableLayoutTest : public ::testing::Test {
protected:
    void Load(const std::string& body)
    {
        std::ofstream(dir.path() / "page.html")
            << "<html><body style='margin:0;font:13px sans-serif;background:#ffffff'>" << body << "</body></html>";
        ASSERT_TRUE(page.Load(FileUrl(dir.path() / "page.html")));
    }
    // left top width height of an element's border box.
    std::vector<int> Box(const std::string& id)
    {
        std::istringstream text(page.Eval("var r = document.getElementById('" + id +
                                          "').getBoundingClientRect(); [r.left, r.top, r.width, r.height].join(' ')"));
        std::vector<int> box(4, -1);
        text >> box[0] >> box[1] >> box[2] >> box[3];
        return box;
    }

    testsupport::TempDir dir;
    PageHarness page{400, 300};
};

TEST_F(TableLayoutTest, HeaderBodyAndFooterRowsStackInTheirOrder)
{
    Load("<style>th { position: sticky; top: 0; }</style><div style='height:20px'></div>"
         "<table id=t><thead><tr><th id=h1>Name</th><th id=h2>State</th></tr></thead>"
         "<tfoot><tr><td id=f1>total</td><td id=f2>1</td></tr></tfoot>"
         "<tbody><tr><td id=b1>alpha</td><td id=b2>on</td></tr></tbody></table>");
    auto table = Box("t");
    auto h1 = Box("h1");
    auto h2 = Box("h2");
    auto b1 = Box("b1");
    auto f1 = Box("f1");
    // Cells sit inside the table, two pixels of spacing from its edge, each column and row after the last.
    EXPECT_EQ(h1[0], table[0] + 2);
    EXPECT_EQ(h1[1], table[1] + 2);
    EXPECT_GT(h1[2], 10);
    EXPECT_EQ(h2[0], h1[0] + h1[2] + 2);
    EXPECT_EQ(h2[1], h1[1]);
    EXPECT_EQ(b1[1], h1[1] + h1[3] + 2);
    EXPECT_EQ(f1[1], b1[1] + b1[3] + 2);
    EXPECT_EQ(table[3], f1[1] + f1[3] + 2 - table[1]);
}

TEST_F(TableLayoutTest, BorderAttributeDrawsBordersRoundTheTableAndItsCells)
{
    Load("<table id=framed border=1><tr><td id=c1 style='background:#ffffff'>one</td><td>two</td></tr></table>"
         "<table id=plain border=0 style='margin-top:10px'><tr><td id=c2>three</td></tr></table>");
    auto framed = Box("framed");
    auto c1 = Box("c1");
    auto c2 = Box("c2");
    auto pixels = page.Paint(kWhite);
    // The table's border is outset and its cells' inset: shades of gray, lighter at the top left of an outset
    // border and darker at the top left of an inset one, as browsers draw them.
    enum class Shade { Lighter, Darker, None };
    struct Case {
        const char* what;
        int x, y;
        Shade shade;
    } cases[] = {
        {"table's left border", framed[0], framed[1] + framed[3] / 2, Shade::Lighter},
        {"table's right border", framed[0] + framed[2] - 1, framed[1] + framed[3] / 2, Shade::Darker},
        {"cell's left border", c1[0], c1[1] + c1[3] / 2, Shade::Darker},
        {"cell's right border", c1[0] + c1[2] - 1, c1[1] + c1[3] / 2, Shade::Lighter},
        {"one pixel wide", c1[0] + 1, c1[1] + c1[3] / 2, Shade::None},
        {"border=0 draws none", c2[0], c2[1] + c2[3] / 2, Shade::None},
    };
    for (const Case& c : cases) {
        Rgb got = Channels(page.Pixel(pixels, c.x, c.y));
        SCOPED_TRACE(std::string(c.what) + ": " + Describe(page.Pixel(pixels, c.x, c.y)));
        EXPECT_TRUE(got.r == got.g && got.g == got.b);
        if (c.shade == Shade::None)
            EXPECT_EQ(got.r, 0xFF);
        else if (c.shade == Shade::Lighter)
            EXPECT_TRUE(got.r > 0x80 && got.r < 0xFF);
        else
            EXPECT_LT(got.r, 0x80);
    }
    EXPECT_EQ(c1[0], framed[0] + 1 + 2);
}

TEST_F(TableLayoutTest, ColElementsSetColumnWidths)
{
    Load("<table><col width=100><col style='width:150px'><tr><td id=a>a</td><td id=b>b</td><td id=c>c</td></tr></table>"
         "<table><colgroup><col span=2 width=80></colgroup><tr><td id=d>d</td><td id=e>e</td><td id=f>f</td></tr>"
         "</table><table><colgroup width=60 span=2></colgroup><tr><td id=g>g</td><td id=h>h</td></tr></table>");
    EXPECT_EQ(Box("a")[2], 100);
    EXPECT_EQ(Box("b")[2], 150);
    EXPECT_LT(Box("c")[2], 30);
    EXPECT_EQ(Box("d")[2], 80);
    EXPECT_EQ(Box("e")[2], 80);
    EXPECT_EQ(Box("g")[2], 60);
    EXPECT_EQ(Box("h")[2], 60);
    // A script changing a column's width is followed.
    page.Eval("document.getElementsByTagName('col')[1].style.width = '50px'");
    EXPECT_EQ(Box("b")[2], 50);
}

} // namespace
