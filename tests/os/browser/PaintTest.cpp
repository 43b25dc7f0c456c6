// Paint and hit testing: pixels at chosen points match the page's CSS, what the page leaves unpainted
// keeps the host's fill, and the element under a point comes with its class chain.
#include "PageHarness.h"

#include <gtest/gtest.h>

using namespace browsertest;

namespace {

// The host's fill: the dialog's colour key as an opaque ARGB word.
constexpr std::uint32_t kKey = 0xFFA20A91;

bool IsDark(std::uint32_t pixel)
{
    return ((pixel >> 16) & 0xFF) < 100 && ((pixel >> 8) & 0xFF) < 100 && (pixel & 0xFF) < 100;
}

TEST(PaintTest, PixelsMatchThePageCss)
{
    PageHarness page(400, 300);
    ASSERT_TRUE(page.Load(FixtureUrl("paint.html")));
    auto pixels = page.Paint(kKey);
    if (const char* out = std::getenv("PAGE_TEST_PNG"))
        page.WritePng(pixels, out);
    struct Case {
        int x, y;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {100, 50, 0xFFFF0000}, {179, 109, 0xFFFF0000}, {140, 80, 0xFFFF0000}, // the red box, corners and middle
        {99, 50, kKey},        {180, 80, kKey},        {140, 110, kKey},      // just outside it
        {5, 5, kKey},          {390, 290, kKey},                              // transparent page areas
        {300, 70, 0xFF0000FF},                                                // the rounded box's blue
        {300, 21, 0xFF00FF00},                                                // its green top border
        {251, 21, kKey},                                                      // outside its rounded corner
    };
    for (const Case& c : cases)
        EXPECT_EQ(page.Pixel(pixels, c.x, c.y), c.expected) << c.x << "," << c.y;
    // Text: dark pixels inside the text element, none of them outside it.
    int dark = 0;
    for (int y = 150; y < 190; ++y)
        for (int x = 10; x < 210; ++x)
            dark += IsDark(page.Pixel(pixels, x, y));
    EXPECT_GT(dark, 100);
    int strayDark = 0;
    for (int y = 195; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            strayDark += IsDark(page.Pixel(pixels, x, y));
    EXPECT_EQ(strayDark, 0);

    // A change made by script shows at the next paint.
    page.Eval("document.getElementById('red').style.backgroundColor = '#00ff00'");
    pixels = page.Paint(kKey);
    EXPECT_EQ(page.Pixel(pixels, 140, 80), 0xFF00FF00u);
}

TEST(PaintTest, ElementFromPointGivesTheDeepestElementAndItsClassChain)
{
    PageHarness page(400, 300);
    ASSERT_TRUE(page.Load(FixtureUrl("events.html")));
    auto chain = page.host.ElementFromPoint(60, 60);
    ASSERT_GE(chain.size(), 4u);
    EXPECT_EQ(chain[0].id, "inner");
    EXPECT_EQ(chain[0].className, "");
    EXPECT_EQ(chain[1].id, "middle");
    EXPECT_EQ(chain[1].className, "button");
    EXPECT_EQ(chain[2].id, "outer");
    EXPECT_EQ(chain[2].className, "ORSA_UI_CLASS_DRAGABLE frame");
    EXPECT_EQ(chain[3].tag, "body");
    EXPECT_EQ(chain.back().tag, "html");

    chain = page.host.ElementFromPoint(10, 10);
    ASSERT_FALSE(chain.empty());
    EXPECT_EQ(chain[0].id, "outer");
    EXPECT_EQ(page.Eval("document.elementFromPoint(25, 25).id"), "middle");
    EXPECT_TRUE(page.host.ElementFromPoint(-5, 10).empty());
}

} // namespace
