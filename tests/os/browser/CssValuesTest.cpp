// CSS values as page authors write them today, through whole pages: colours in every form, var() with
// fallbacks and inheritance, calc() against the containing block, currentColor, declarations the engine cannot
// read leaving the earlier one in force, and hostile values that end within their bounds with the page alive.
#include "PageHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "support/TempDir.h"

using namespace browsertest;

namespace {

// Checks how whole pages compute CSS values, by loading them through PageHarness. Results are read
// back as integer box sizes from getBoundingClientRect() in the page's script, or as ARGB pixels
// from a painted frame. The fixture writes each page to a file in a temporary directory and loads
// it by file URL, so Load must run before Box, Offset or Pixel. kWhite, opaque white, is the
// background handed to Paint, so any pixel nothing covers reads back as exactly kWhite.
constexpr std::uint32_t kWhite = 0xFFFFFFFF;

class CssValuesTest : public ::testing::Test {
protected:
    // A failed load records a fatal failure, but ASSERT only leaves this helper, so the test goes
    // on to read an empty or stale page.
    void Load(const std::string& html)
    {
        std::ofstream(dir.path() / "page.html") << html;
        ASSERT_TRUE(page.Load(FileUrl(dir.path() / "page.html")));
    }
    // "width" of getBoundingClientRect() and friends for the element with that id.
    int Box(const std::string& id, const std::string& what)
    {
        // The id and property are pasted into the script unquoted, so ids must not contain a
        // quote. std::stoi throws if the script returns anything other than a number, for instance
        // when the id is missing.
        return std::stoi(page.Eval("Math.round(document.getElementById('" + id + "').getBoundingClientRect()." + what + ")"));
    }
    // Where the element's border box is from its parent's ("top" or "left").
    int Offset(const std::string& id, const std::string& side)
    {
        // Own edge minus the parent's edge. A child with margin-left 7px inside a parent at x 0
        // gives 7.
        return Box(id, side) - std::stoi(page.Eval("Math.round(document.getElementById('" + id +
                                                   "').parentNode.getBoundingClientRect()." + side + ")"));
    }
    // Paints the whole page on every call, so tests that read many pixels call Paint once and read
    // from that buffer.
    std::uint32_t Pixel(int x, int y)
    {
        auto pixels = page.Paint(kWhite);
        return page.Pixel(pixels, x, y);
    }

    testsupport::TempDir dir;
    // The view is 400 wide, which is why blocks of auto width inside body measure 400 and why 10vw
    // is 40.
    PageHarness page{400, 300};
};

// A row of 10px high boxes, one per case, each painted in the colour the case writes.
TEST_F(CssValuesTest, ColoursInEveryFormPaintAsABrowserPaintsThem)
{
    struct Case {
        const char* declaration;
        std::uint32_t expected; // over white
    };
    // Translucent colours are expected as blended over white. #ff000080 has alpha 128/255, so
    // green and blue become 255 × 127/255 = 127 (0x7F). #f008 expands alpha to 0x88, giving 255 −
    // 136 = 119 (0x77). rgba(0, 128, 0, 0.5) gives red 127 and green 128 × 0.5 + 127.5 ≈ 191
    // (0xBF). The last three cases follow a valid blue with an unreadable colour, and expect the
    // blue to stay.
    const Case cases[] = {
        {"background: #f00", 0xFFFF0000},
        {"background-color: #F00F", 0xFFFF0000},
        {"background-color: #ff000080", 0xFFFF7F7F},
        {"background-color: #f008", 0xFFFF7777},
        {"background: RGB(0, 0, 255)", 0xFF0000FF},
        {"background-color: rgb(0 0 255 / 50%)", 0xFF7F7FFF},
        {"background-color: rgba(0, 128, 0, 0.5)", 0xFF7FBF7F},
        {"background-color: hsl(120, 100%, 25%)", 0xFF008000},
        {"background-color: HSLA(240deg 100% 50% / 1)", 0xFF0000FF},
        {"background-color: RebeccaPurple", 0xFF663399},
        {"background-color: transparent", kWhite},
        {"color: #0f0; background-color: currentColor", 0xFF00FF00},
        {"background: var(--accent)", 0xFF336699},
        {"background-color: #00f; background-color: bogus", 0xFF0000FF},
        {"background-color: #00f; background-color: #ggg", 0xFF0000FF},
        {"background-color: #00f; background-color: rgb(1, 2)", 0xFF0000FF},
    };
    // Body margin 0 puts box i at rows 10i to 10i + 9, so the sample at y 10i + 5 lies in its
    // middle.
    std::string html = "<html><head><style>:root { --accent: #369 }</style></head><body style='margin:0'>";
    for (const Case& c : cases)
        html += "<div style='height:10px; " + std::string(c.declaration) + "'></div>";
    Load(html + "</body></html>");
    auto pixels = page.Paint(kWhite);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::uint32_t pixel = page.Pixel(pixels, 50, static_cast<int>(i) * 10 + 5);
        // Alpha blending may round either way.
        for (int shift : {0, 8, 16}) {
            int got = (pixel >> shift) & 0xFF;
            int want = (cases[i].expected >> shift) & 0xFF;
            EXPECT_NEAR(got, want, 1) << cases[i].declaration;
        }
    }
}

TEST_F(CssValuesTest, ATextColourTheEngineCannotReadLeavesTheEarlierOne)
{
    // Text paints in its colour: a later colour that is not one keeps the blue instead of painting black.
    Load("<html><head><style>#q { color: #00f } #q { color: RGB(0 0 300 / 5%) !bogus }</style></head>"
         "<body style='margin:0'><p id=p style='margin:0; font-size:40px; color:#00f; color:bogus'>WWWW</p>"
         "<p id=q style='margin:0; font-size:40px'>WWWW</p></body></html>");
    auto pixels = page.Paint(kWhite);
    // Top 0 is #p, since body and paragraph margins are 0. The second pass reads #q, where the
    // stylesheet's second rule holds an unreadable colour with !bogus.
    for (int top : {0, Box("q", "top")}) {
        int blue = 0, other = 0;
        for (int y = top; y < top + 40; ++y) {
            for (int x = 0; x < 120; ++x) {
                std::uint32_t p = page.Pixel(pixels, x, y);
                if (p == kWhite)
                    continue;
                // Antialiased edges of blue text over white still have blue above 200 and red
                // below blue, so only black or another hue counts as other.
                bool bluish = (p & 0xFF) > 200 && ((p >> 16) & 0xFF) < (p & 0xFF);
                (bluish ? blue : other)++;
            }
        }
        EXPECT_GT(blue, 100) << top;
        EXPECT_EQ(other, 0) << top;
    }
}

TEST_F(CssValuesTest, DeclarationsTheEngineCannotReadLeaveTheEarlierOneInForce)
{
    struct Case {
        const char* declarations;
        const char* what;
        int expected;
    };
    // Each later value must be dropped whole: an unknown unit, a broken or unbalanced calc(), a
    // negative width, a product of two lengths, and a unitless non-zero height. Also a shorthand
    // with one bad word (margin stays 3px) and an unknown display (block still fills the 300px
    // parent). Padding and border add to the 100px content width: 100 + 10 and 100 + 5 + 5.
    const Case cases[] = {
        {"width: 100px; width: 10furlongs", "width", 100},
        {"width: 100px; width: calc(100px +)", "width", 100},
        {"width: 100px; width: calc((10px)", "width", 100},
        {"width: 100px; width: -5px", "width", 100},
        {"width: 100px; width: calc(2px * 3px)", "width", 100},
        {"height: 20px; height: 5", "height", 20},
        {"height: 20px; height: big", "height", 20},
        {"height: 20px; margin-left: 7px; margin-left: 5", "left", 7},
        {"height: 20px; margin: 3px; margin: 1px 2px bogus", "left", 3},
        {"display: block; display: bogus; height: 10px", "width", 300},
        {"display: inline-block; display: BOGUS; width: 50px; height: 10px", "width", 50},
        {"height: 10px; width: 100px; padding-left: 10px; padding-left: 10", "width", 110},
        {"height: 10px; width: 100px; border: 5px solid red; border: 5px solid nocolour", "width", 110},
    };
    // Each case sits in its own 300px wide parent, so auto widths fill 300 and Offset measures
    // from that parent.
    std::string html = "<html><body style='margin:0'>";
    for (std::size_t i = 0; i < std::size(cases); ++i)
        html += "<div style='width:300px'><div id=c" + std::to_string(i) + " style='" + cases[i].declarations + "'></div></div>";
    Load(html + "</body></html>");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::string id = "c" + std::to_string(i);
        std::string what = cases[i].what;
        int value = what == "left" ? Offset(id, "left") : Box(id, what);
        EXPECT_EQ(value, cases[i].expected) << cases[i].declarations;
    }
}

TEST_F(CssValuesTest, CalcResolvesAgainstTheContainingBlockAndTheFont)
{
    struct Case {
        const char* declarations;
        const char* what;
        int expected;
    };
    // Inside a 300px wide, 100px high container; the root font is 20px, the container's 10px.
    const Case cases[] = {
        {"height: 1px; width: calc(100% - 20px)", "width", 280},
        {"height: 1px; width: CALC(50% + 1em)", "width", 160},
        {"height: 1px; width: calc(calc(100% / 3) - (2px * 2))", "width", 96},
        {"height: 1px; width: min(50%, 100px)", "width", 100},
        {"height: 1px; width: max(50%, 100px)", "width", 150},
        {"height: 1px; width: clamp(10px, 10%, 20px)", "width", 20},
        {"height: 1px; width: 10rem", "width", 200},
        {"height: 1px; width: calc(2rem + 2em)", "width", 60},
        {"height: 1px; width: 10vw", "width", 40},
        {"height: 1px; width: calc(10vw + 1px)", "width", 41},
        {"height: 1px; width: calc(100% - 20px); max-width: calc(50% + 10px)", "width", 160},
        {"height: 1px; width: 100px; margin-left: calc(10% + 5px)", "left", 35},
        {"height: 1px; width: 100px; padding-left: calc(10% - 5px)", "width", 125},
        {"height: calc(100% - 10px); width: 10px", "height", 90},
        {"height: calc(50% + 1em); width: 10px", "height", 60},
        {"height: 1px; font-size: calc(1rem + 2px); width: 2em", "width", 44},
        {"height: 1px; font-size: 150%; width: calc(2em)", "width", 30},
        // ex is the font's x-height: 6px for the 10px sans-serif font (DejaVu Sans), as the reference browser has it.
        {"height: 1px; width: calc(4ex)", "width", 24},
        {"position: absolute; top: 0; left: calc(50% - 10px); width: 20px; height: 1px", "left", 140},
    };
    // The container is position:relative with a fixed height, so it is the absolute case's
    // containing block and the base for percentage heights.
    std::string html = "<html style='font-size:20px'><body style='margin:0'>";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        html += "<div style='position:relative; width:300px; height:100px; font-size:10px'><div id=c" +
                std::to_string(i) + " style='" + cases[i].declarations + "'></div></div>";
    }
    Load(html + "</body></html>");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::string id = "c" + std::to_string(i);
        std::string what = cases[i].what;
        int value = what == "left" ? Offset(id, "left") : Box(id, what);
        EXPECT_EQ(value, cases[i].expected) << cases[i].declarations;
    }
}

TEST_F(CssValuesTest, CalcFollowsChangesOfTheContainerTheViewAndTheStyle)
{
    Load("<html><body style='margin:0'><div id=outer style='width:300px'>"
         "<div id=inner style='height:10px; width:calc(100% - 20px)'></div></div>"
         "<div id=view style='height:10px; width:calc(50vw - 10px); font-size:calc(2vw)'></div></body></html>");
    // 300 − 20 = 280. Shrinking the container to 200 gives 180, then calc(50% + 10px) gives 100 +
    // 10 = 110.
    EXPECT_EQ(Box("inner", "width"), 280);
    page.Eval("document.getElementById('outer').style.width = '200px'");
    EXPECT_EQ(Box("inner", "width"), 180);
    page.Eval("document.getElementById('inner').style.width = 'calc(50% + 10px)'");
    EXPECT_EQ(Box("inner", "width"), 110);
    // The unterminated calc at the end is dropped, so the earlier width 10px in the same text
    // holds.
    page.Eval("document.getElementById('inner').style.cssText = 'height: 10px; width: 10px; width: calc(1px +'");
    EXPECT_EQ(Box("inner", "width"), 10);
    // 50vw − 10 at a 400 wide view is 190. At 600 it becomes 300 − 10 = 290, so the value follows
    // the view.
    EXPECT_EQ(Box("view", "width"), 190);
    page.host.SetViewSize(600, 300);
    EXPECT_EQ(Box("view", "width"), 290);
}

TEST_F(CssValuesTest, VariablesResolveWhereTheyAreUsed)
{
    struct Case {
        const char* id;
        const char* what;
        int expected;
    };
    Load(R"(<html><head><style>
        :root { --gap: 10px; --wide: calc(var(--gap) * 10); --colour: #00ff00; --border: 4px solid var(--colour); }
        .themed { --gap: 20px; }
        #chain { --a: var(--b); --b: var(--c, 33px); width: var(--a); height: 5px }
        #fallback { width: var(--missing, var(--also-missing, 44px)); height: 5px }
        #inherited { width: var(--wide); height: 5px }
        #scoped { width: calc(var(--gap) * 3); height: 5px }
        #missing { width: 55px; width: var(--missing); height: 5px }
        #cycle { --x: var(--y); --y: var(--x); width: var(--x, 66px); height: 5px }
        #later { width: var(--late); height: 5px }
        #later { --late: 77px }
        #margins { --m: 3px 8px; margin: var(--m); height: 5px; width: 10px }
        #border { border: var(--border); width: 10px; height: 5px }
        #upper { --Size: 12px; width: VAR(--size); height: 5px }
        #font { --size: 20px; font: bold var(--size)/1 sans-serif; width: 2em; height: 5px }
    </style></head><body style='margin:0'>
        <div id=chain></div><div id=fallback></div><div id=inherited></div>
        <div class=themed><div><div id=scoped></div></div></div>
        <div id=missing></div><div id=cycle></div><div id=later></div>
        <div style='width:100px'><div id=margins></div></div><div id=border></div>
        <div id=upper></div><div id=font></div>
        <div id=attribute style='--w: 88px; width: var(--w); height: 5px'></div>
        <div style='--outer: 99px'><span><div id=deep style='width: var(--outer); height: 5px'></div></span></div>
        </body></html>)");
    // Worked: chain follows --a to --b to an undefined --c and takes its fallback 33. inherited
    // computes --wide at the root as 10px × 10 = 100. scoped takes --gap 20 from the .themed
    // ancestor, × 3 = 60. missing has no fallback, so width becomes auto (400) rather than the
    // earlier 55. The cycle takes 66. border is 4 + 10 + 4 = 18. font sets a 20px font through the
    // shorthand, so 2em = 40.
    const Case cases[] = {
        {"chain", "width", 33},     {"fallback", "width", 44}, {"inherited", "width", 100}, {"scoped", "width", 60},
        {"missing", "width", 400},  {"cycle", "width", 66},    {"later", "width", 77},      {"margins", "height", 5},
        {"border", "width", 18},    {"upper", "width", 12},    {"font", "width", 40},       {"attribute", "width", 88},
        {"deep", "width", 99},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Box(c.id, c.what), c.expected) << c.id;
    // var() in a shorthand: margin 3px 8px.
    EXPECT_EQ(Offset("margins", "left"), 8);
    // The border from nested custom properties is the green it names, not black.
    auto pixels = page.Paint(kWhite);
    // The top border of #border is 4px, so two rows below its top lie inside it.
    EXPECT_EQ(page.Pixel(pixels, 1, Box("border", "top") + 2), 0xFF00FF00u);
}

TEST_F(CssValuesTest, AVariableThatResolvesToNothingLeavesTheInheritedOrInitialValue)
{
    // Invalid when computed: colour (inherited) comes from the parent, background (not inherited) is none:
    // neither paints black.
    Load("<html><body style='margin:0'><div style='color:#ff0000; font-size:40px'>"
         "<div id=t style='color: var(--nothing); background-color: var(--nothing); height: 40px'>WWW</div>"
         "</div></body></html>");
    auto pixels = page.Paint(kWhite);
    int red = 0, black = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 200; ++x) {
            std::uint32_t p = page.Pixel(pixels, x, y);
            // Red counts pixels with red above 200 and blue below 150. Black counts pixels with
            // all three channels under 60, which would show the text fell back to black.
            red += ((p >> 16) & 0xFF) > 200 && (p & 0xFF) < 150;
            black += ((p >> 16) & 0xFF) < 60 && ((p >> 8) & 0xFF) < 60 && (p & 0xFF) < 60;
        }
    }
    EXPECT_GT(red, 100);
    EXPECT_EQ(black, 0);
    // Right of the short text, where only the background could paint, the pixel must stay white.
    EXPECT_EQ(page.Pixel(pixels, 390, 20), kWhite);
}

TEST_F(CssValuesTest, BordersWithoutAColourTakeCurrentColor)
{
    Load("<html><body style='margin:0; color:#0000ff'>"
         "<div id=a style='height:20px; border: 4px solid; color: #ff0000'></div>"
         "<div id=b style='height:20px; border: 4px solid currentColor'></div>"
         "<div id=c style='height:20px; border-style: solid; border-width: 4px; color: var(--c, #00ff00)'></div>"
         "<div id=d style='height:20px; border: 4px solid #ff000080; border-left-color: CurrentColor'></div>"
         "</body></html>");
    auto pixels = page.Paint(kWhite);
    // For #a, x 1 lies in the left border and top + 1 lies in the top border. Both take the
    // element's own red.
    EXPECT_EQ(page.Pixel(pixels, 1, Box("a", "top") + 14), 0xFFFF0000u);
    EXPECT_EQ(page.Pixel(pixels, 100, Box("a", "top") + 1), 0xFFFF0000u);
    EXPECT_EQ(page.Pixel(pixels, 1, Box("b", "top") + 14), 0xFF0000FFu);
    // x 398 lies in the right border, which spans x 396 to 399 of the 400 wide box. The colour
    // comes from the var() fallback.
    EXPECT_EQ(page.Pixel(pixels, 398, Box("c", "top") + 14), 0xFF00FF00u);
    EXPECT_EQ(page.Pixel(pixels, 1, Box("d", "top") + 14), 0xFF0000FFu);
    // The top border keeps its half-transparent red, which over white reads 0xFF7F7F once alpha is
    // masked off. The left border alone switches to currentColor.
    EXPECT_EQ(page.Pixel(pixels, 100, Box("d", "top") + 1) & 0xFFFFFF, 0xFF7F7Fu);
}

TEST_F(CssValuesTest, ImportantAndCaseKeepWorking)
{
    Load("<html><head><style>"
         "#a { WIDTH: 50px !important; Height: 10PX; BACKGROUND-COLOR: RED !IMPORTANT } #a { width: 80px; background: blue }"
         "#b { width: 60px ! important } #b { width: 90px; height: 10px; Display: Block }"
         "</style></head><body style='margin:0'><div id=a></div><div id=b style='width: 70px'></div></body></html>");
    // !important holds over the later rule, and for #b also over the inline 70px. The spaced form
    // "! important" counts too.
    EXPECT_EQ(Box("a", "width"), 50);
    EXPECT_EQ(Box("a", "height"), 10);
    EXPECT_EQ(Box("b", "width"), 60);
    EXPECT_EQ(Pixel(5, 5), 0xFFFF0000u);
}

TEST_F(CssValuesTest, PseudoElementsComputeTheirValuesToo)
{
    Load("<html><head><style>:root { --mark: #00ff00; --size: 2rem }"
         ".tag::before { content: ''; display: block; height: 10px; width: var(--size); background: var(--mark) }"
         ".tag::after { content: ''; display: block; height: 10px; width: calc(50% - 10px); border-top: 4px solid }"
         "</style></head><body style='margin:0; color:#0000ff'><div class=tag id=t></div></body></html>");
    auto pixels = page.Paint(kWhite);
    // The ::before bar is green and narrower than 40px, the ::after top border starts at row 10 in
    // the inherited blue.
    EXPECT_EQ(page.Pixel(pixels, 5, 5), 0xFF00FF00u);
    EXPECT_EQ(page.Pixel(pixels, 40, 5), kWhite);
    EXPECT_EQ(page.Pixel(pixels, 5, 11), 0xFF0000FFu);
}

// litehtml converts rem through a root element its documents do not have here, and a matching media query
// restyled through the same missing root: each of these crashed the page's thread.
TEST_F(CssValuesTest, LengthsAndMediaQueriesLitehtmlCannotReadLeaveThePageAlive)
{
    Load("<html style='font-size:20px'><head><style>"
         ":root { --size: 2rem }"
         "@media (min-width: 10rem) { #wide { width: 50px } }"
         "@media screen and (max-width: 10rem) { #wide { width: 60px } }"
         "#wide { height: 5px }"
         ".icon::before { content: ''; display: block; height: 5px; width: var(--size) }"
         "</style><style media='(min-width: 10rem)'>#media { width: 70px; height: 5px }</style></head>"
         "<body style='margin:0'><div id=rem style='width: 3rem; height: 1rem'></div>"
         "<img id=img width='2rem' height='30px'><table id=table cellspacing='1rem' border='2rem'><tr>"
         "<td width='4rem'>x</td></tr></table><div id=wide></div><div id=media></div>"
         "<div class=icon id=icon></div></body></html>");
    // 3rem and 1rem against the 20px root font: 60 and 20.
    EXPECT_EQ(Box("rem", "width"), 60);
    EXPECT_EQ(Box("rem", "height"), 20);
    // Size attributes read as HTML reads them: the number before the unit, in px.
    EXPECT_EQ(Box("img", "width"), 2);
    EXPECT_EQ(Box("img", "height"), 30);
    EXPECT_EQ(Box("wide", "width"), 50);
    EXPECT_EQ(Box("media", "width"), 70);
    EXPECT_EQ(Box("icon", "height"), 5);
    // The queries follow the view.
    page.host.SetViewSize(150, 300);
    EXPECT_EQ(Box("wide", "width"), 60);
    EXPECT_EQ(Box("media", "width"), 150);
    page.host.SetViewSize(400, 300);
    EXPECT_EQ(Box("wide", "width"), 50);
    // A reply from script shows the page's thread is still running.
    EXPECT_EQ(page.Eval("1 + 1"), "2");
}

// A page built to make value computing run away: calc() nested 1,000 deep, a 1 MB expression, custom
// properties naming each other in a cycle and doubling at each step. Each ends within its bound and is
// ignored; the page lays out and its script still runs.
TEST_F(CssValuesTest, HostileValuesEndAndThePageLives)
{
    // Each of the 1000 levels adds one calc( and one " + 1px)", so the value nests 1000 deep. It
    // is used both in the stylesheet and inline on #deep.
    std::string deep;
    for (int i = 0; i < 1000; ++i)
        deep += "calc(";
    deep += "1px";
    for (int i = 0; i < 1000; ++i)
        deep += " + 1px)";
    std::string big = "calc(1px";
    while (big.size() < 1024 * 1024)
        big += " + 1px";
    big += ")";
    // Each --vi is --v(i−1) written twice, so --v30 would be over 2^30 times the length of --v0 if
    // ever fully substituted.
    std::string doubling = ":root { --v0: xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx;";
    for (int i = 1; i <= 30; ++i)
        doubling += " --v" + std::to_string(i) + ": var(--v" + std::to_string(i - 1) + ") var(--v" +
                    std::to_string(i - 1) + ");";
    doubling += " }";
    std::string html = "<html><head><style>" + doubling +
                       "#deep { width: 10px; width: " + deep + "; height: 10px }"
                       "#big { width: 20px; width: " + big + "; height: 10px }"
                       "#cycle { --a: var(--b); --b: var(--c); --c: var(--a); width: 30px; width: var(--a); height: 10px }"
                       "#doubling { width: 40px; width: var(--v30); height: 10px; font-family: var(--v30) }"
                       "#after { width: 50px; height: 10px }"
                       "</style></head><body style='margin:0'><div id=deep style='width:" + deep + "'></div>"
                       "<div id=big></div><div id=cycle></div><div id=doubling></div><div id=after></div></body></html>";
    // The time covers loading and the five layout reads. It is only printed, not asserted.
    auto start = std::chrono::steady_clock::now();
    Load(html);
    int widths[] = {Box("deep", "width"), Box("big", "width"), Box("cycle", "width"), Box("doubling", "width"),
                    Box("after", "width")};
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("hostile page of %zu bytes loaded and laid out in %.1f ms\n", html.size(), ms);
    // Dropped values leave the earlier stylesheet widths 10 and 20. Width 10 holds even though
    // #deep's inline style also carries the deep value.
    EXPECT_EQ(widths[0], 10);
    EXPECT_EQ(widths[1], 20);
    EXPECT_EQ(widths[2], 400); // invalid when computed: width is auto
    EXPECT_EQ(widths[3], 400);
    EXPECT_EQ(widths[4], 50);
    EXPECT_EQ(page.Eval("1 + 1"), "2");
    // Styled again by script: the same values computed again end the same way.
    page.Eval("document.getElementById('doubling').style.height = '20px'");
    EXPECT_EQ(Box("doubling", "height"), 20);
}

} // namespace
