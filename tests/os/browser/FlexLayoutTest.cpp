// Flex layout: pages built the way the product's UI pages are (a header bar, status cards sharing a row, a
// sidebar beside a main area, wrapping chips, a centred dialog) and pages exercising each axis and alignment
// are laid out and painted where a browser puts them (the expected boxes are Chromium's for the same pages).
// Script changing a container's style lays it out again, text directly in a container is an item, and hostile
// pages (ten thousand items, deep nesting, absurd values) lay out and paint without failing.
#include "PageHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/TempDir.h"

using namespace browsertest;

namespace {

constexpr std::uint32_t kFill = 0xFFA20A91;

struct Box {
    int left, top, width, height;
    bool operator==(const Box& other) const
    {
        return left == other.left && top == other.top && width == other.width && height == other.height;
    }
};

std::ostream& operator<<(std::ostream& out, const Box& box)
{
    return out << box.left << "," << box.top << " " << box.width << "x" << box.height;
}

Box BoxOf(PageHarness& page, const std::string& id)
{
    std::string text = page.Eval("var r = document.getElementById('" + id +
                                 "').getBoundingClientRect(); [r.left, r.top, r.width, r.height].join(' ')");
    Box box{-1, -1, -1, -1};
    std::istringstream(text) >> box.left >> box.top >> box.width >> box.height;
    return box;
}

struct Expected {
    const char* id;
    Box box;
};

void ExpectBoxes(PageHarness& page, std::initializer_list<Expected> cases)
{
    for (const Expected& c : cases)
        EXPECT_EQ(BoxOf(page, c.id), c.box) << c.id;
}

TEST(FlexLayoutTest, UiPageIsLaidOutAsABrowserLaysItOut)
{
    PageHarness page(600, 600);
    ASSERT_TRUE(page.Load(FixtureUrl("flex/ui.html")));
    ExpectBoxes(page, {
                          // Header bar: logo at the start, the first button pushed right by its auto margin.
                          {"header", {0, 0, 600, 48}},
                          {"logo", {12, 12, 80, 24}},
                          {"settings", {460, 10, 60, 28}},
                          {"help", {528, 10, 60, 28}},
                          // Three cards share the row with flex: 1 and a gap.
                          {"cards", {0, 48, 600, 80}},
                          {"card1", {15, 63, 180, 50}},
                          {"card2", {210, 63, 180, 50}},
                          {"card3", {405, 63, 180, 50}},
                          // Column sidebar: the spacer takes what the fixed items leave; main fills the rest.
                          {"side", {0, 128, 150, 200}},
                          {"status", {0, 158, 150, 30}},
                          {"spacer", {0, 188, 150, 110}},
                          {"about", {0, 298, 150, 30}},
                          {"main", {150, 128, 450, 200}},
                          // Chips wrap: three fit in a line, the fourth starts the second.
                          {"chips", {0, 328, 300, 62}},
                          {"chip3", {180, 336, 80, 20}},
                          {"chip4", {8, 362, 80, 20}},
                          // Dialog content centred both ways.
                          {"dialog", {0, 390, 600, 150}},
                          {"box", {200, 435, 200, 60}},
                      });
}

TEST(FlexLayoutTest, UiPagePaintsWhereItIsLaidOut)
{
    PageHarness page(600, 600);
    ASSERT_TRUE(page.Load(FixtureUrl("flex/ui.html")));
    auto pixels = page.Paint(kFill);
    if (const char* out = std::getenv("PAGE_TEST_PNG"))
        page.WritePng(pixels, out);
    struct Point {
        int x, y;
        std::uint32_t expected;
    };
    const Point points[] = {
        {490, 24, 0xFF00C000}, // the button pushed right
        {455, 24, 0xFF203040}, // the bar left of it
        {405, 88, 0xFF800000}, // the third card's left border
        {404, 88, 0xFFF0F0F0}, // the gap before it
        {495, 88, 0xFFFFE0E0}, // inside the third card
        {75, 240, 0xFFC0C0FF}, // the sidebar's spacer, grown
        {48, 372, 0xFFFF8000}, // the chip on the second line
        {280, 346, 0xFFFFFFE0}, // no fourth chip on the first line
        {300, 465, 0xFFFFFFFF}, // the dialog's box, centred
        {150, 465, 0xFF404040}, // the dialog's backdrop beside it
    };
    for (const Point& p : points)
        EXPECT_EQ(page.Pixel(pixels, p.x, p.y), p.expected) << p.x << "," << p.y;
}

TEST(FlexLayoutTest, AxesAlignmentAndFlexingAsABrowserLaysThemOut)
{
    PageHarness page(600, 1000);
    ASSERT_TRUE(page.Load(FixtureUrl("flex/axes.html")));
    ExpectBoxes(page, {
                          {"order1", {100, 0, 50, 20}},
                          {"order2", {0, 0, 50, 20}},
                          {"order3", {50, 0, 50, 20}},
                          {"rev1", {350, 30, 50, 20}},
                          {"rev2", {175, 30, 50, 20}},
                          {"rev3", {0, 30, 50, 20}},
                          {"stretch1", {0, 60, 50, 60}},
                          {"stretch2", {50, 60, 50, 20}},
                          {"stretch3", {100, 80, 50, 20}},
                          {"stretch4", {150, 100, 50, 20}},
                          {"col1", {0, 130, 400, 80}},
                          {"col2", {0, 210, 400, 60}},
                          {"col3", {0, 270, 400, 160}},
                          {"colrev1", {175, 520, 50, 20}},
                          {"colrev2", {150, 500, 100, 20}},
                          {"wrap", {0, 550, 120, 40}},
                          {"wrap1", {0, 570, 50, 20}},
                          {"wrap2", {50, 570, 50, 20}},
                          {"wrap3", {0, 550, 50, 20}},
                          {"lines1", {0, 600, 50, 20}},
                          {"lines3", {0, 680, 50, 20}},
                          {"grow1", {0, 710, 150, 20}},
                          {"grow2", {150, 710, 200, 20}},
                          {"grow3", {350, 710, 50, 20}},
                          {"shrink1", {0, 740, 175, 20}},
                          {"shrink2", {175, 740, 125, 20}},
                          {"mm1", {0, 770, 60, 20}},
                          {"mm2", {60, 770, 250, 20}},
                          {"mm3", {310, 770, 90, 20}},
                          {"auto1", {0, 800, 50, 20}},
                          {"auto2", {133, 820, 50, 20}},
                          {"auto3", {350, 840, 50, 20}},
                          {"abs1", {100, 870, 50, 20}},
                          {"abs2", {350, 880, 50, 20}},
                          {"abs3", {250, 870, 50, 20}},
                          {"inline", {0, 920, 120, 30}},
                          {"inline2", {65, 925, 50, 20}},
                      });
}

class FlexPageTest : public ::testing::Test {
protected:
    void Load(const std::string& html, int width = 400, int height = 300)
    {
        page = std::make_unique<PageHarness>(width, height);
        std::ofstream(dir.path() / "page.html") << html;
        ASSERT_TRUE(page->Load(FileUrl(dir.path() / "page.html")));
    }
    int Number(const std::string& code) { return std::atoi(page->Eval(code).c_str()); }

    testsupport::TempDir dir;
    std::unique_ptr<PageHarness> page;
};

TEST_F(FlexPageTest, ScriptTurningFlexOnAndOffLaysTheItemsOutAgain)
{
    Load("<html><body style='margin:0'><div id=bar style='display:flex'>"
         "<div id=a style='width:50px;height:20px'></div><div id=b style='width:50px;height:20px'></div></div>"
         "</body></html>");
    EXPECT_EQ(BoxOf(*page, "b"), (Box{50, 0, 50, 20}));
    page->Eval("document.getElementById('bar').style.display = 'block'");
    EXPECT_EQ(BoxOf(*page, "b"), (Box{0, 20, 50, 20}));
    page->Eval("document.getElementById('bar').style.cssText = 'display:flex; flex-direction:row-reverse'");
    EXPECT_EQ(BoxOf(*page, "b"), (Box{300, 0, 50, 20}));
    // An item restyled on its own stays an item.
    page->Eval("document.getElementById('b').className = 'x'; document.getElementById('b').style.display = 'inline'");
    EXPECT_EQ(BoxOf(*page, "b"), (Box{300, 0, 50, 20}));
    // An item added by script is laid out with the others.
    page->Eval("var c = document.createElement('div'); c.id = 'c'; c.style.cssText = 'width:30px;height:10px;order:-1';"
               "document.getElementById('bar').appendChild(c)");
    EXPECT_EQ(BoxOf(*page, "c"), (Box{370, 0, 30, 10}));
    EXPECT_EQ(BoxOf(*page, "b"), (Box{270, 0, 50, 20}));
}

TEST_F(FlexPageTest, MathFunctionsAndVariablesSizeBasesAndGaps)
{
    // Bases and gaps as dashboards write them: calc() with a percentage of the container, a gap from a custom
    // property in rem (the boxes are Chromium's for the same page).
    Load("<html><head><style>:root{--space:1rem} body{margin:0} .r{display:flex;flex-wrap:wrap;gap:var(--space);"
         "width:600px} .r div{height:20px} .a div{flex:0 0 calc(25% - 12px)} .b div{flex-basis:calc(50% - 8px)}"
         ".c{gap:0 calc(2% + 4px)} .c div{width:100px}</style></head><body>"
         "<div class='r a'><div id=a1></div><div id=a2></div><div id=a3></div><div id=a4></div><div id=a5></div></div>"
         "<div class='r b'><div id=b1></div><div id=b2></div><div id=b3></div></div>"
         "<div class='r c'><div id=c1></div><div id=c2></div><div id=c3></div></div></body></html>",
         640, 300);
    ExpectBoxes(*page, {
                           {"a1", {0, 0, 138, 20}},
                           {"a2", {154, 0, 138, 20}},
                           {"a4", {462, 0, 138, 20}},
                           {"a5", {0, 36, 138, 20}},
                           {"b1", {0, 56, 292, 20}},
                           {"b2", {308, 56, 292, 20}},
                           {"b3", {0, 92, 292, 20}},
                           {"c1", {0, 112, 100, 20}},
                           {"c2", {116, 112, 100, 20}},
                           {"c3", {232, 112, 100, 20}},
                       });
}

TEST_F(FlexPageTest, FormControlsAreItemsAndSizeAsStyled)
{
    // A settings card: labels beside fields that take the rest of their row, check boxes and radios among text,
    // buttons pushed to the end; every box border-box sized (the boxes are Chromium's for the same page, but
    // for the buttons' widths, which follow their labels' text).
    Load("<!DOCTYPE html><html><head><style>* { box-sizing: border-box; } body { margin: 0; padding: 16px;"
         " font: 14px sans-serif; } .card { padding: 16px; width: 460px; }"
         ".row { display: flex; align-items: center; gap: 12px; margin-bottom: 12px; } .row label { width: 100px; }"
         ".row input[type=text], .row select { flex: 1; height: 32px; padding: 6px 8px; border: 1px solid #ccc; }"
         ".actions { display: flex; justify-content: flex-end; gap: 8px; } button { height: 32px; padding: 0 14px; }"
         ".fixed { width: 120px; height: 32px; padding: 6px 8px; border: 1px solid #000; }</style></head><body>"
         "<div class=card><div class=row><label>Name</label><input id=name type=text value=Alice></div>"
         "<div class=row><label>Mode</label><select id=mode><option>Automatic</option><option>Manual</option>"
         "</select></div><div class=row><label>Flags</label><input id=cb type=checkbox checked><span>On</span>"
         "<input id=radio type=radio></div><div class=actions><button id=cancel>Cancel</button>"
         "<button id=ok>Save</button></div></div><input id=fixed class=fixed value=x></body></html>",
         520, 320);
    ExpectBoxes(*page, {
                           {"name", {144, 32, 316, 32}},
                           {"mode", {144, 76, 316, 32}},
                           {"cb", {148, 123, 13, 13}},
                           {"fixed", {16, 199, 120, 32}},
                       });
    Box cancel = BoxOf(*page, "cancel");
    Box ok = BoxOf(*page, "ok");
    EXPECT_EQ(ok.left + ok.width, 460);
    EXPECT_EQ(cancel.left + cancel.width + 8, ok.left);
    EXPECT_EQ(ok.top, 151);
    EXPECT_EQ(ok.height, 32);
}

TEST_F(FlexPageTest, TextInAContainerIsAnItemOfItsOwn)
{
    Load("<html><body style='margin:0;font:16px sans-serif'>"
         "<div id=bar style='display:flex;justify-content:flex-end;height:40px;align-items:center'>"
         "  Status text  <span id=badge style='width:20px;height:20px;background:#00f000'></span>  </div>"
         "</body></html>");
    Box badge = BoxOf(*page, "badge");
    EXPECT_EQ(badge, (Box{380, 10, 20, 20}));
    auto pixels = page->Paint(kFill);
    int darkLeft = 0;
    int darkNear = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 380; ++x) {
            std::uint32_t p = page->Pixel(pixels, x, y);
            bool dark = ((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100;
            (x < 250 ? darkLeft : darkNear) += dark;
        }
    }
    EXPECT_EQ(darkLeft, 0); // the text sits against the badge, at the end of the row
    EXPECT_GT(darkNear, 50);
    auto chain = page->host.ElementFromPoint(390, 20);
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ(chain[0].id, "badge");
}

TEST_F(FlexPageTest, TenThousandItemsLayOutAndPaint)
{
    std::string items;
    for (int i = 0; i < 10000; ++i)
        items += "<div class=i></div>";
    Load("<html><head><style>body{margin:0} .f{display:flex;flex-wrap:wrap;gap:4px;width:400px}"
         ".i{width:36px;height:10px;background:#808080}</style></head><body><div class=f id=f>" +
         items + "</div></body></html>");
    // Ten 36px items and nine gaps fill 396px of a 400px line: the 10,000th item ends line 1000.
    EXPECT_EQ(Number("var r = document.getElementById('f').lastChild.getBoundingClientRect(); r.left"), 360);
    EXPECT_EQ(Number("document.getElementById('f').lastChild.getBoundingClientRect().top"), 999 * 14);
    EXPECT_EQ(Number("document.getElementById('f').getBoundingClientRect().height"), 1000 * 14 - 4);
    auto pixels = page->Paint(kFill);
    EXPECT_EQ(page->Pixel(pixels, 5, 5), 0xFF808080u);
    EXPECT_EQ(page->Pixel(pixels, 38, 5), kFill); // a gap
}

TEST_F(FlexPageTest, DeeplyNestedContainersLayOut)
{
    // Rows in columns in rows, two hundred deep, each with an item of text besides the next container.
    std::string open;
    std::string close;
    for (int i = 0; i < 200; ++i) {
        open += std::string("<div style='display:flex;padding-left:1px;flex-direction:") +
                (i % 2 ? "column" : "row") + "'><span>a</span>";
        close += "</div>";
    }
    Load("<html><body style='margin:0'>" + open + "<div id=inner style='width:10px;height:10px'></div>" + close +
         "</body></html>");
    Box inner = BoxOf(*page, "inner");
    EXPECT_EQ(inner.width, 10);
    EXPECT_EQ(inner.height, 10);
    EXPECT_GE(inner.left, 200);
    auto pixels = page->Paint(kFill);
    EXPECT_EQ(pixels.size(), 400u * 300u);
}

TEST_F(FlexPageTest, AbsurdValuesLayOutWithinBounds)
{
    Load(R"(<html style="display:flex;flex-direction:column"><head><style>
.a{display:flex;flex:NaN;gap:-5px;flex-grow:1e999;flex-shrink:-3;order:99999999999999999999;flex-basis:-20px}
.b{display:inline-flex;flex:1 1 1e30px;width:-100px;min-width:1e30px;max-width:-5px;margin:-1e9px}
.c{display:flex;flex-direction:column-reverse;flex-wrap:wrap-reverse;height:1e40px;gap:1e30px 1e30px;align-content:space-evenly}
.d{flex:0 0 0;width:100%;letter-spacing:1e30px;padding:200%}
.e{display:flex;justify-content:space-around;align-items:baseline;height:-10px}
td{display:flex} tr{display:inline-flex} table{display:flex} br{display:flex} img{display:flex}
.x{font-size:1e9px;letter-spacing:-1e9px;text-overflow:ellipsis;overflow:hidden;white-space:nowrap;width:10ex}
</style></head><body style="display:flex;flex-wrap:wrap">
<div class="a" id="a">a<div class="b" id="b">b<div class="c" id="c">c<span class="d" id="d">d</span>
<div class="e" id="e">e<br>f<img src="missing.png"></div></div></div></div>
<table><tr><td id="td">1</td></tr></table><div class="x" id="x">huge text</div>
<div style="display:flex;flex-flow:row wrap column;flex:auto auto;order:abc;align-self:banana" id="z">z</div>
</body></html>)");
    for (const char* id : {"a", "b", "c", "d", "e", "td", "x", "z"}) {
        Box box = BoxOf(*page, id);
        for (int value : {box.left, box.top, box.width, box.height}) {
            EXPECT_GT(value, -(1 << 25)) << id;
            EXPECT_LT(value, 1 << 25) << id;
        }
        EXPECT_GE(box.width, 0) << id;
        EXPECT_GE(box.height, 0) << id;
    }
    auto pixels = page->Paint(kFill);
    EXPECT_EQ(pixels.size(), 400u * 300u);
}

} // namespace
