// Text layout beyond litehtml's own: nowrap text stays on one line, <br> ends lines, text-overflow: ellipsis
// ends a cut line with "…", letter-spacing widens text, numeric font weights reach the font, ex is the font's
// x-height, and a sticky box stays in the flow.
#include "PageHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/TempDir.h"

using namespace browsertest;

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFF;

class TextLayoutTest : public ::testing::Test {
protected:
    void Load(const std::string& body, int width = 400, int height = 300)
    {
        page = std::make_unique<PageHarness>(width, height);
        std::ofstream(dir.path() / "page.html")
            << "<html><body style='margin:0;font:16px sans-serif;background:#ffffff'>" << body << "</body></html>";
        ASSERT_TRUE(page->Load(FileUrl(dir.path() / "page.html")));
    }
    int Number(const std::string& code) { return std::atoi(page->Eval(code).c_str()); }
    int Height(const std::string& id) { return Number("document.getElementById('" + id + "').offsetHeight"); }
    int Width(const std::string& id) { return Number("document.getElementById('" + id + "').offsetWidth"); }
    int Top(const std::string& id) { return Number("document.getElementById('" + id + "').getBoundingClientRect().top"); }
    // How much ink (darkness of every pixel, 0 to 255 each) is in a rectangle of a painted page.
    long Ink(const std::vector<std::uint32_t>& pixels, int left, int top, int right, int bottom)
    {
        long ink = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                std::uint32_t p = page->Pixel(pixels, x, y);
                ink += 255 - (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
            }
        }
        return ink;
    }

    testsupport::TempDir dir;
    std::unique_ptr<PageHarness> page;
};

TEST_F(TextLayoutTest, NowrapTextKeepsItsLineWhole)
{
    Load("<div id=one style='width:80px'>x</div>"
         "<div id=span style='width:80px'>aa <span style='white-space:nowrap'>bb cc dd ee ff</span> gg</div>"
         "<div id=nested style='width:80px'><span style='white-space:nowrap'>bb <b>cc dd</b> ee ff</span></div>"
         "<div id=block style='width:80px;white-space:nowrap'>aa bb cc dd ee ff gg</div>");
    int line = Height("one");
    ASSERT_GT(line, 0);
    // "aa", then the nowrap run too wide for what is left of that line, on a line of its own, then "gg".
    EXPECT_EQ(Height("span"), 3 * line);
    EXPECT_EQ(Height("nested"), line);
    EXPECT_EQ(Height("block"), line);
}

TEST_F(TextLayoutTest, BreakElementsEndLines)
{
    Load("<div id=one>x</div><div id=breaks>a<br>b<br><br>c</div><div id=last>a<br></div>");
    int line = Height("one");
    EXPECT_EQ(Height("breaks"), 4 * line);
    EXPECT_EQ(Height("last"), line);
}

TEST_F(TextLayoutTest, EllipsisEndsALineCutShort)
{
    const std::string text = "WWWWWWWWWWWWWWWWWWWWWWWW";
    Load("<div id=cut style='width:150px;overflow:hidden;white-space:nowrap;text-overflow:ellipsis;font-size:20px'>" +
         text + "</div><div id=clip style='width:150px;overflow:hidden;white-space:nowrap;font-size:20px'>" + text +
         "</div><div id=fits style='width:150px;overflow:hidden;white-space:nowrap;text-overflow:ellipsis;"
         "font-size:20px'>WW</div>");
    int line = Height("cut");
    ASSERT_GT(line, 10);
    int clipTop = Top("clip");
    int fitsTop = Top("fits");
    auto pixels = page->Paint(kWhite);
    if (const char* out = std::getenv("PAGE_TEST_PNG"))
        page->WritePng(pixels, out);
    // The ellipsis's dots sit on the baseline: nothing in the upper half of the line near the box's end, ink
    // in the lower half. Clipped letters without an ellipsis fill both.
    EXPECT_EQ(Ink(pixels, 140, 2, 150, line / 2 - 1), 0);
    EXPECT_GT(Ink(pixels, 120, line / 2, 150, line), 0);
    EXPECT_GT(Ink(pixels, 140, clipTop + 2, 150, clipTop + line / 2 - 1), 0);
    // Nothing is drawn past the box.
    EXPECT_EQ(Ink(pixels, 150, 0, 400, clipTop + line), 0);
    // A line that fits has no ellipsis: only its two letters.
    EXPECT_EQ(Ink(pixels, 60, fitsTop, 150, fitsTop + line), 0);
    EXPECT_GT(Ink(pixels, 0, fitsTop, 40, fitsTop + line), 0);
}

TEST_F(TextLayoutTest, EllipsisCutsTheTitleOfAFlexRow)
{
    Load("<div style='display:flex;width:300px'><span id=title style='flex:1;min-width:0;overflow:hidden;"
         "white-space:nowrap;text-overflow:ellipsis'>WWWWWWWWWWWWWWWWWWWWWWWWWWWW</span>"
         "<span id=close style='width:40px;height:20px;background:#ff0000'></span></div>");
    EXPECT_EQ(Width("title"), 260);
    int line = Height("title");
    auto pixels = page->Paint(kWhite);
    EXPECT_EQ(Ink(pixels, 250, 2, 260, line / 2 - 1), 0);
    EXPECT_GT(Ink(pixels, 230, line / 2, 260, line), 0);
    EXPECT_EQ(page->Pixel(pixels, 265, 5), 0xFFFF0000u);
}

TEST_F(TextLayoutTest, LetterSpacingWidensEachCharacter)
{
    Load("<span id=plain style='display:inline-block'>SPACED text</span><br>"
         "<span id=spaced style='display:inline-block;letter-spacing:3px'>SPACED text</span><br>"
         "<span id=tight style='display:inline-block;letter-spacing:-1px'>SPACED text</span><br>"
         "<span id=em style='display:inline-block;letter-spacing:0.5em;font-size:10px'>ab</span>");
    int plain = Width("plain");
    EXPECT_EQ(Width("spaced"), plain + 3 * 11);
    EXPECT_EQ(Width("tight"), plain - 11);
    EXPECT_GT(Width("em"), 10);
    auto pixels = page->Paint(kWhite);
    // The spaced text's ink reaches further right than the plain text's.
    int plainTop = Top("plain");
    int spacedTop = Top("spaced");
    int line = Height("plain");
    EXPECT_EQ(Ink(pixels, plain + 2, plainTop, 400, plainTop + line), 0);
    EXPECT_GT(Ink(pixels, plain + 2, spacedTop, 400, spacedTop + line), 0);
}

TEST_F(TextLayoutTest, NumericFontWeightsReachTheFont)
{
    Load("<div id=w100 style='font-weight:100'>Weight</div><div id=w400 style='font-weight:400'>Weight</div>"
         "<div id=w700 style='font-weight:700'>Weight</div><div id=bold style='font-weight:bold'>Weight</div>");
    int line = Height("w400");
    auto pixels = page->Paint(kWhite);
    auto ink = [&](const std::string& id) {
        int top = Top(id);
        return Ink(pixels, 0, top, 200, top + line);
    };
    long normal = ink("w400");
    EXPECT_GT(ink("w700"), normal * 23 / 20);
    EXPECT_EQ(ink("w700"), ink("bold"));
    EXPECT_LT(ink("w100"), normal);
}

TEST_F(TextLayoutTest, ExIsTheFontsXHeight)
{
    Load("<div id=ten style='width:10ex;height:1px;font-size:20px'></div>"
         "<div id=twenty style='width:20ex;height:1px;font-size:20px'></div>"
         "<div id=pad style='display:inline-block;padding-left:5ex;font-size:20px'></div>");
    int ten = Width("ten");
    // Sans-serif fonts have an x-height of about half their size.
    EXPECT_GE(ten, 80);
    EXPECT_LE(ten, 120);
    EXPECT_NEAR(Width("twenty"), 2 * ten, 1);
    EXPECT_NEAR(Width("pad"), ten / 2, 1);
}

TEST_F(TextLayoutTest, StickyAndUnknownPositionsStayInTheFlow)
{
    // A sticky box below its offset stays where the flow puts it, as in a browser before any scrolling, and
    // is the containing block of what is absolutely positioned inside it.
    Load("<div style='height:30px'></div><div id=sticky style='position:sticky;top:0;height:20px'></div>"
         "<div id=odd style='position:banana;height:20px'></div>"
         "<div id=offset style='position:sticky;top:20px;left:15px;height:20px'>"
         "<span id=inside style='position:absolute;top:5px'>x</span></div><div id=next style='height:10px'></div>");
    EXPECT_EQ(Top("sticky"), 30);
    EXPECT_EQ(Top("odd"), 50);
    EXPECT_EQ(Top("offset"), 70);
    EXPECT_EQ(Number("document.getElementById('offset').getBoundingClientRect().left"), 0);
    EXPECT_EQ(Top("inside"), 75);
    EXPECT_EQ(Top("next"), 90);
}

} // namespace
