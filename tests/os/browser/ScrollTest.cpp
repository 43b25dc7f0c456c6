// Scrolling: boxes that scroll their overflow and the page itself, moved by the wheel, by keys and by script,
// checked through script's view of the positions, the elements hit at points and the pixels painted there.
#include "PageHarness.h"
#include "PixelColor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <string>

#include "support/TempDir.h"

using namespace browsertest;

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr int kDown = 0x28;
constexpr int kEnd = 0x23;
constexpr int kHome = 0x24;
constexpr int kPageDown = 0x22;

// A box of 100px showing 160px (range 60) holding a box of 60px showing 120px (range 60: red, green and blue
// bands of 40px), then a yellow and a cyan band; below it the page runs to 1100px (range 800 in a view of 300).
constexpr const char* kNested = R"(<!doctype html><style>
body { margin: 0 }
#outer { width: 200px; height: 100px; overflow: auto }
#inner { width: 150px; height: 60px; overflow: auto }
.band { height: 40px } .tall { height: 50px }
</style>
<div id=outer>
  <div id=inner><div id=red class=band style="background:#f00"></div><div id=green class=band style="background:#0f0"></div><div id=blue class=band style="background:#00f"></div></div>
  <div id=yellow class=tall style="background:#ff0"></div><div id=cyan class=tall style="background:#0ff"></div>
</div>
<div id=spacer style="height:1000px; position:relative"><div id=mark style="position:absolute; top:500px; height:10px; width:10px"></div></div>
<input id=field style="margin-top:10px">)";

class ScrollTest : public ::testing::Test {
protected:
    void Load(const std::string& html)
    {
        std::ofstream(dir.path() / "page.html") << html;
        ASSERT_TRUE(page.Load(FileUrl(dir.path() / "page.html")));
    }
    // "inner outer page": the two boxes' scrollTop and the window's scrollY.
    std::string Positions()
    {
        return page.Eval("document.getElementById('inner').scrollTop + ' ' + document.getElementById('outer').scrollTop"
                         " + ' ' + window.scrollY");
    }
    std::string IdAt(int x, int y)
    {
        auto chain = page.host.ElementFromPoint(x, y);
        return chain.empty() ? std::string() : chain.front().id;
    }

    testsupport::TempDir dir;
    PageHarness page{400, 300};
};

TEST_F(ScrollTest, WheelMovesTheInnermostBoxThatCanStillMoveThenTheOnesAroundItThenThePage)
{
    Load(kNested);
    struct Step {
        int x, y, delta;
        const char* after; // inner outer page
    };
    const Step steps[] = {
        {20, 20, 120, "48 0 0"},   // the inner box first
        {20, 20, 120, "60 0 0"},   // up to its end
        {20, 20, 120, "60 48 0"},  // then the box around it
        {20, 20, 120, "60 60 0"},  // the point is over the yellow band now: the outer box, to its end
        {20, 20, 120, "60 60 48"}, // then the page
        {20, 20, -120, "60 12 48"}, // back up: the point is over the outer box's cyan band
        {20, 250, -120, "60 12 0"}, // below the boxes the page moves
        {20, 250, -120, "60 12 0"}, // and stops at its top
        {390, 20, 120, "60 12 48"}, // beside the boxes, only the page
    };
    for (const Step& step : steps) {
        page.host.Wheel(step.x, step.y, 0, step.delta);
        EXPECT_EQ(Positions(), step.after) << "after the wheel at " << step.x << "," << step.y << " by " << step.delta;
    }
}

TEST_F(ScrollTest, ScriptPositionsAreClampedToWhatCanScroll)
{
    Load(kNested);
    EXPECT_EQ(page.Eval("var i = document.getElementById('inner'); [i.scrollHeight, i.clientHeight, i.scrollWidth, i.clientWidth].join()"),
              "120,60,150,150");
    EXPECT_EQ(page.Eval("var o = document.getElementById('outer'); [o.scrollHeight, o.clientHeight].join()"), "160,100");
    struct Case {
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        {"30", "30"}, {"-5", "0"}, {"1e9", "60"}, {"NaN", "0"}, {"'abc'", "0"}, {"Infinity", "60"},
        {"-Infinity", "0"}, {"12.4", "12"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(page.Eval(std::string("i.scrollTop = ") + c.value + "; i.scrollTop"), c.expected) << c.value;
    }
    // Nothing to scroll across: scrollLeft stays 0.
    EXPECT_EQ(page.Eval("i.scrollLeft = 50; i.scrollLeft"), "0");
    // A box that does not scroll keeps 0.
    EXPECT_EQ(page.Eval("var r = document.getElementById('red'); r.scrollTop = 10; r.scrollTop"), "0");

    // The page: scrollTo and scrollBy, pageYOffset and the document element agree.
    // The page's range is its height (the spacer's end plus the field below it) less the view's.
    EXPECT_EQ(page.Eval("var range = document.documentElement.scrollHeight - 300; range > 800 && range < 900"), "true");
    EXPECT_EQ(page.Eval("window.scrollTo(0, 1e9); window.scrollY === range"), "true");
    EXPECT_EQ(page.Eval("window.scrollBy(0, -100); [window.pageYOffset, document.documentElement.scrollTop].join() === [range - 100, range - 100].join()"),
              "true");
    EXPECT_EQ(page.Eval("window.scrollTo({top: NaN}); window.scrollY"), "0");
    EXPECT_EQ(page.Eval("document.documentElement.scrollTop = 250; window.scrollY"), "250");
    EXPECT_EQ(page.Eval("document.documentElement.clientHeight"), "300");
}

TEST_F(ScrollTest, ScrollIntoViewMovesEachBoxAroundTheElementAndThePage)
{
    Load(kNested);
    // The blue band sits at 80 in the inner box: the inner box goes to its end (60), which leaves the band
    // 20px down the outer box; the outer box brings it to its top.
    page.Eval("document.getElementById('blue').scrollIntoView()");
    EXPECT_EQ(Positions(), "60 20 0");
    EXPECT_EQ(page.Eval("document.getElementById('blue').getBoundingClientRect().top"), "0");
    // The cyan band is at 110 in the outer box (range 60): 50px down the view after that, so the page moves.
    page.Eval("document.getElementById('cyan').scrollIntoView()");
    EXPECT_EQ(Positions(), "60 60 50");
    EXPECT_EQ(page.Eval("document.getElementById('cyan').getBoundingClientRect().top"), "0");
    // The mark is 500px down the spacer (at 600 on the page): the page brings it to the top of the view.
    page.Eval("document.getElementById('mark').scrollIntoView()");
    EXPECT_EQ(Positions(), "60 60 600");
    EXPECT_EQ(page.Eval("document.getElementById('mark').getBoundingClientRect().top"), "0");
}

TEST_F(ScrollTest, PaintAndHitTestingFollowTheScrolledContent)
{
    Load(kNested);
    struct Probe {
        const char* script;
        int x, y;
        const char* id;
        Rgb colour;
    };
    const Probe probes[] = {
        {"", 20, 10, "red", {255, 0, 0}},
        {"inner.scrollTop = 40", 20, 10, "green", {0, 255, 0}},
        {"inner.scrollTop = 60", 20, 30, "blue", {0, 0, 255}},
        // The inner box's content stays inside it: below it the outer box's yellow band shows.
        {"inner.scrollTop = 60", 20, 70, "yellow", {255, 255, 0}},
        {"outer.scrollTop = 60", 20, 50, "cyan", {0, 255, 255}},
        // The page moves the boxes with it: 80px down, 10px down the view is 90px down the outer box.
        {"outer.scrollTop = 0; inner.scrollTop = 0; window.scrollTo(0, 80)", 20, 10, "yellow", {255, 255, 0}},
        {"window.scrollTo(0, 30)", 20, 15, "green", {0, 255, 0}},
        // All three at once: 5px down the view is 55px down the outer box, 95px down the inner one.
        {"outer.scrollTop = 20; inner.scrollTop = 40", 20, 5, "blue", {0, 0, 255}},
    };
    page.Eval("var inner = document.getElementById('inner'), outer = document.getElementById('outer')");
    for (const Probe& probe : probes) {
        page.Eval(probe.script);
        EXPECT_EQ(IdAt(probe.x, probe.y), probe.id) << probe.script;
        EXPECT_EQ(page.Eval("document.elementFromPoint(" + std::to_string(probe.x) + "," + std::to_string(probe.y) + ").id"),
                  probe.id)
            << probe.script;
        auto pixels = page.Paint(kWhite);
        EXPECT_TRUE(Near(page.Pixel(pixels, probe.x, probe.y), probe.colour, 0))
            << probe.script << ": " << Describe(page.Pixel(pixels, probe.x, probe.y));
    }
}

TEST_F(ScrollTest, BarsShowWhereABoxCanScroll)
{
    Load(R"(<!doctype html><style>body { margin: 0 } div { position: absolute; top: 0; width: 100px; height: 100px }
.tall { height: 400px }</style>
<div id=fits style="left:0; overflow:auto"></div>
<div id=always style="left:120px; overflow:scroll"></div>
<div id=overflows style="left:240px; overflow:auto"><div class=tall></div></div>)");
    auto pixels = page.Paint(kWhite);
    auto gray = [&](int x, int y) { return Channels(page.Pixel(pixels, x, y)).r; };
    // No bar on a box with nothing to scroll; a track on overflow: scroll, its thumb filling it.
    EXPECT_EQ(gray(96, 50), 255);
    EXPECT_LT(gray(120 + 96, 50), 200);
    // A box showing a quarter of its content: the thumb covers the top quarter of the track, not the rest.
    EXPECT_LT(gray(240 + 96, 10), 200);
    EXPECT_GT(gray(240 + 96, 60), 200);
    EXPECT_LT(gray(240 + 96, 60), 255);
    // Scrolled to its end, the thumb is at the bottom.
    page.Eval("document.getElementById('overflows').scrollTop = 1e9");
    pixels = page.Paint(kWhite);
    EXPECT_GT(gray(240 + 96, 10), 200);
    EXPECT_LT(gray(240 + 96, 90), 200);
    // The page is not taller than the view: no bar at the view's edge.
    EXPECT_EQ(gray(396, 150), 255);
}

TEST_F(ScrollTest, KeysScrollTheBoxLastPressedOrThePageButNotAFocusedField)
{
    Load(kNested);
    // Keys before any press move the page.
    page.host.KeyDown(kPageDown);
    EXPECT_EQ(Positions(), "0 0 262");
    page.host.KeyDown(kHome);
    EXPECT_EQ(Positions(), "0 0 0");
    // After a press in the inner box the keys move it, then the box around it.
    page.host.MouseDown(20, 20, os::browser::PageHost::MouseButton::Left);
    page.host.MouseUp(20, 20, os::browser::PageHost::MouseButton::Left);
    page.host.KeyDown(kDown);
    EXPECT_EQ(Positions(), "40 0 0");
    page.host.KeyDown(kEnd);
    EXPECT_EQ(Positions(), "60 0 0");
    page.host.KeyDown(kDown);
    EXPECT_EQ(Positions(), "60 40 0");
    // A focused text field keeps its keys.
    page.Eval("document.getElementById('field').focus()");
    page.host.KeyDown(kEnd);
    page.host.KeyDown(kDown);
    EXPECT_EQ(Positions(), "60 40 0");
    // Script that cancels the key keeps it from scrolling.
    page.Eval("document.getElementById('field').blur(); document.addEventListener('keydown', function (e) { e.preventDefault(); })");
    page.host.KeyDown(kDown);
    EXPECT_EQ(Positions(), "60 40 0");
}

TEST_F(ScrollTest, ScrollEventsFollowAChangeOnceOnTheBoxAndTheWindow)
{
    Load(kNested);
    page.Eval("var seen = []; document.getElementById('inner').addEventListener('scroll', function (e) { seen.push('inner:' + e.target.id); });"
              "window.addEventListener('scroll', function () { seen.push('window:' + window.scrollY); });"
              "document.body.addEventListener('scroll', function () { seen.push('body'); })");
    // Script sees the event after it returns, once for several changes.
    EXPECT_EQ(page.Eval("var i = document.getElementById('inner'); i.scrollTop = 10; i.scrollTop = 20; seen.join()"), "");
    ASSERT_TRUE(PumpUntil([&] { return page.Eval("seen.length") != "0"; }));
    PumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(page.Eval("seen.join()"), "inner:inner");
    // No change, no event.
    page.Eval("seen = []; i.scrollTop = 20");
    PumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(page.Eval("seen.join()"), "");
    // The wheel over the page.
    page.host.Wheel(390, 200, 0, 120);
    ASSERT_TRUE(PumpUntil([&] { return page.Eval("seen.length") != "0"; }));
    EXPECT_EQ(page.Eval("seen.join()"), "window:48");
}

TEST_F(ScrollTest, WheelListenersCanKeepThePageStill)
{
    Load(kNested);
    page.Eval("var deltas = []; document.addEventListener('wheel', function (e) { deltas.push(e.deltaY); e.preventDefault(); })");
    EXPECT_TRUE(page.host.Wheel(390, 200, 0, 240));
    EXPECT_EQ(page.Eval("deltas.join()"), "96");
    EXPECT_EQ(Positions(), "0 0 0");
}

TEST_F(ScrollTest, HostileOffsetsAndHugeContentStayBounded)
{
    std::string html = "<!doctype html><style>body{margin:0} #list{height:200px; overflow:auto} p{margin:0; height:20px}</style><div id=list>";
    for (int i = 0; i < 10000; ++i)
        html += "<p id=p" + std::to_string(i) + ">row " + std::to_string(i) + "</p>";
    html += "</div>";
    Load(html);
    // Scrolled to its end: the last row shows at the bottom of the box, and is hit there.
    EXPECT_EQ(page.Eval("var l = document.getElementById('list'); l.scrollTop = 1e9; l.scrollTop"), "199800");
    EXPECT_EQ(page.Eval("l.scrollHeight"), "200000");
    page.Paint(kWhite);
    EXPECT_EQ(IdAt(10, 190), "p9999");
    EXPECT_EQ(page.Eval("document.getElementById('p9999').getBoundingClientRect().top"), "180");
    // Values that are not numbers or far out of range leave positions within bounds.
    for (const char* value : {"NaN", "-1e300", "1e300", "'1e9'", "{}", "undefined", "null"}) {
        std::string v = value;
        EXPECT_EQ(page.Eval("l.scrollTop = 5; l.scrollTop = " + v + "; var t = l.scrollTop; t >= 0 && t <= 199800"), "true") << v;
        EXPECT_EQ(page.Eval("window.scrollTo(" + v + ", " + v + "); window.scrollX === 0 && window.scrollY === 0"), "true") << v;
    }
    // Turning the wheel hard, both ways, keeps within bounds.
    for (int i = 0; i < 50; ++i)
        page.host.Wheel(10, 100, 0, 120 * 1000);
    EXPECT_EQ(page.Eval("l.scrollTop"), "199800");
    page.host.Wheel(10, 100, 0, std::numeric_limits<int>::min());
    EXPECT_EQ(page.Eval("l.scrollTop"), "0");
}

} // namespace
