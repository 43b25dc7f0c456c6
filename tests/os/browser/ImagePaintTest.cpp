// Images at any size: <img> scaled by its attributes or CSS and fitted by object-fit, CSS backgrounds sized
// by background-size, data: URLs, and SVG pictures rendered at the size they are shown.
#include "PageHarness.h"
#include "PixelColor.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace browsertest;

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFF;

constexpr Rgb kOrange{255, 160, 0};
constexpr Rgb kBlue{40, 120, 220};
constexpr Rgb kWhiteRgb{255, 255, 255};

struct Probe {
    const char* what;
    int x, y;
    Rgb expected;
};

TEST(ImagePaintTest, ImagesAreScaledFittedAndDecodedFromEverySource)
{
    PageHarness page(400, 300);
    ASSERT_TRUE(page.Load(FixtureUrl("images.html")));
    auto pixels = page.Paint(kWhite);
    if (const char* out = std::getenv("PAGE_TEST_PNG"))
        page.WritePng(pixels, out);
    // The 8x8 picture has orange top-left and bottom-right quarters and blue others.
    const Probe probes[] = {
        {"width/height attributes, top left", 15, 15, kOrange},
        {"width/height attributes, top right", 45, 15, kBlue},
        {"width/height attributes, bottom right", 45, 45, kOrange},
        {"CSS size stretches, top left", 65, 13, kOrange},
        {"CSS size stretches, top right", 128, 13, kBlue},
        {"CSS size stretches, bottom left", 65, 27, kBlue},
        {"base64 data URL", 152, 12, kOrange},
        {"base64 data URL, scaled", 167, 27, kOrange},
        {"SVG at its own size, left half", 182, 15, {0, 0, 255}},
        {"SVG at its own size, right half", 188, 15, {0, 255, 0}},
        {"SVG fitted into a wider box keeps its proportions", 205, 25, kWhiteRgb},
        {"SVG fitted, left half", 220, 25, {0, 0, 255}},
        {"SVG fitted, right half", 240, 25, {0, 255, 0}},
        {"percent-encoded SVG data URL", 280, 20, {255, 0, 0}},
        {"background-size: cover, top left", 20, 80, kOrange},
        {"background-size: cover, top right", 80, 80, kBlue},
        {"background-size: contain", 110, 80, kOrange},
        {"background-size: contain, not repeated", 160, 90, kWhiteRgb},
        {"object-fit: cover shows the middle band", 210, 75, kOrange},
        {"object-fit: cover, lower half", 210, 105, kBlue},
        {"object-fit: contain leaves the box's background", 295, 90, {204, 204, 204}},
        {"object-fit: contain, picture in the middle", 315, 75, kOrange},
        {"image layer over a gradient layer", 12, 132, kOrange},
        {"gradient layer beneath", 50, 150, {0, 255, 0}},
        // Unquoted data: URLs, whose ';' litehtml would cut them at, in a stylesheet and a style attribute.
        {"unquoted data URL in a stylesheet", 102, 132, kOrange},
        {"unquoted data URL in a stylesheet, sized", 117, 132, kBlue},
        {"not repeated", 130, 160, kWhiteRgb},
        {"unquoted data URL in a style attribute", 152, 132, kOrange},
    };
    for (const Probe& probe : probes) {
        std::uint32_t pixel = page.Pixel(pixels, probe.x, probe.y);
        EXPECT_TRUE(Near(pixel, probe.expected, 6))
            << probe.what << " at " << probe.x << "," << probe.y << ": " << Describe(pixel);
    }
    // An SVG without a CSS size is laid out at its own size.
    EXPECT_EQ(page.Eval("document.getElementById('svg').getBoundingClientRect().width"), "10");
}

} // namespace
