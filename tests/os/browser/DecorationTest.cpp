// Box decoration as a browser paints it: rounded corners fitted to their box, shadows, gradients and
// background layers, translucent subtrees, rounded overflow clips and per-side borders, checked by pixels at
// chosen points of pages laid out at known places.
#include "PageHarness.h"
#include "PixelColor.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace browsertest;

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFF;

class DecorationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(page.Load(FixtureUrl("decoration.html")));
        pixels = page.Paint(kWhite);
        if (const char* out = std::getenv("PAGE_TEST_PNG"))
            page.WritePng(pixels, out);
    }
    std::uint32_t At(int x, int y) const { return page.Pixel(pixels, x, y); }

    PageHarness page{400, 300};
    std::vector<std::uint32_t> pixels;
};

struct Probe {
    const char* what;
    int x, y;
    Rgb expected;
    int tolerance;
};

TEST_F(DecorationTest, PixelsAtChosenPointsMatchWhatABrowserPaints)
{
    const Probe probes[] = {
        // A soft shadow darkens just below the card, not inside it, and is gone far below it.
        {"inside the card", 70, 50, {255, 255, 255}, 0},
        {"far below the card", 70, 115, {255, 255, 255}, 0},
        {"far left of the card", 4, 50, {255, 255, 255}, 0},
        // A gradient from red to blue: its colours at both ends and half way.
        {"gradient start", 150, 40, {253, 0, 2}, 4},
        {"gradient middle", 250, 40, {128, 0, 127}, 4},
        {"gradient end", 349, 40, {2, 0, 253}, 4},
        // A pill: its middle is red, its rounded ends leave the box's corners alone.
        {"pill middle", 70, 130, {229, 57, 53}, 0},
        {"pill end, inside the half circle", 24, 130, {229, 57, 53}, 0},
        {"pill box corner", 21, 121, {255, 255, 255}, 8},
        // A subtree at opacity 0.5 is one group: its red child covers its black background inside the group,
        // so the page shows red at half strength over white, and black at half strength beside it.
        {"translucent red child", 170, 100, {255, 128, 128}, 3},
        {"translucent black parent", 230, 100, {128, 128, 128}, 3},
        // A translucent box that is not positioned holds the positioned elements within it in its group.
        {"translucent wrapper", 280, 280, {128, 128, 128}, 3},
        {"positioned child in the translucent wrapper", 315, 280, {255, 128, 128}, 3},
        // A round box that hides its overflow clips its square child to the circle.
        {"clipped child in the middle", 340, 140, {0, 255, 0}, 0},
        {"clipped child's corner", 303, 103, {255, 255, 255}, 0},
        {"clipped child's top edge", 340, 102, {0, 255, 0}, 0},
        // A box with an orange left border and grey other borders.
        {"accent left border", 151, 160, {255, 136, 0}, 0},
        {"accent top border", 200, 140, {204, 204, 204}, 0},
        {"accent inside", 200, 160, {255, 255, 255}, 0},
        // A gradient layer over a colour: the top half is the gradient's red, the transparent half shows the
        // colour beneath.
        {"layer over colour, top", 70, 170, {255, 0, 0}, 0},
        {"layer over colour, bottom", 70, 195, {0, 255, 0}, 0},
        // The background shorthand with several layers and a colour, and one whose colour a later
        // declaration replaces: the gradient layers stay.
        {"shorthand layer", 290, 30, {255, 0, 0}, 0},
        {"shorthand colour beneath", 350, 30, {0, 0, 255}, 0},
        {"shorthand layer, colour replaced", 320, 53, {255, 0, 0}, 0},
        {"colour replaced beneath", 320, 67, {0, 255, 0}, 0},
        // Declarations that are no CSS paint nothing, neither black nor a shadow.
        {"unreadable background", 70, 235, {255, 255, 255}, 0},
        {"unreadable shadow", 70, 252, {255, 255, 255}, 0},
        // litehtml paints ::before boxes itself and cannot paint a gradient: it is left out, not black.
        {"gradient of a ::before box", 50, 285, {255, 255, 255}, 0},
        // An inset shadow with a spread and no blur lines the inside of the padding box.
        {"inset shadow ring", 153, 230, {0, 0, 255}, 0},
        {"inset shadow middle", 200, 230, {255, 255, 255}, 0},
    };
    for (const Probe& probe : probes)
        EXPECT_TRUE(Near(At(probe.x, probe.y), probe.expected, probe.tolerance))
            << probe.what << " at " << probe.x << "," << probe.y << ": " << Describe(At(probe.x, probe.y));

    // The shadow: darkest close under the card's bottom edge, fading further down.
    Rgb near = Channels(At(70, 84));
    Rgb further = Channels(At(70, 96));
    EXPECT_LT(near.r, 200) << Describe(At(70, 84));
    EXPECT_LT(near.r, further.r);
    EXPECT_LT(further.r, 255);
}

TEST_F(DecorationTest, APillBadgePaintsNothingOutsideItsBox)
{
    // The badge's 999px radius is scaled down to half its height; nothing red may appear beyond its box.
    int stray = 0;
    for (int y = 100; y < 160; ++y) {
        for (int x = 0; x < 140; ++x) {
            bool inside = x >= 20 && x < 120 && y >= 120 && y < 140;
            Rgb c = Channels(At(x, y));
            if (!inside && c.r > c.g + 40)
                ++stray;
        }
    }
    EXPECT_EQ(stray, 0);
}

TEST_F(DecorationTest, ARepaintGivesTheSamePixels)
{
    // Shadows painted again come from masks kept from the first paint: the pixels must not change.
    EXPECT_TRUE(page.Paint(kWhite) == pixels);
}

TEST_F(DecorationTest, HitTestingFollowsTheRoundedClip)
{
    // Where the circle clips its child away, the point belongs to the circle's box, not to the child.
    EXPECT_EQ(page.Eval("document.elementFromPoint(340, 140).id"), "avatarInner");
    EXPECT_EQ(page.Eval("document.elementFromPoint(303, 103).id"), "avatar");
}

} // namespace
