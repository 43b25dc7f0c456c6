// Gradients as CSS defines them: the gradient line for angles and corners, stop positions in % and px,
// repeating forms, circles and ellipses sized by keywords, and values that are no gradient at all.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <string>

#include "os/browser/CssGradient.h"

using os::browser::CssColor;
using os::browser::CssGradient;
using os::browser::CssLengthBase;

namespace {

struct Rgba {
    int r, g, b, a;
};

// Paints the gradient over a width x height box and reads the premultiplied pixel at (x, y).
Rgba Sample(const CssGradient& gradient, int width, int height, int x, int y)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_pattern_t* pattern = gradient.MakePattern(0, 0, width, height);
    cairo_set_source(cr, pattern);
    cairo_paint(cr);
    cairo_pattern_destroy(pattern);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                                       y * cairo_image_surface_get_stride(surface));
    std::uint32_t pixel = row[x];
    cairo_surface_destroy(surface);
    return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
            static_cast<int>(pixel & 0xFF), static_cast<int>(pixel >> 24)};
}

std::optional<CssGradient> Parse(const std::string& text)
{
    return CssGradient::Parse(text, CssLengthBase{}, CssColor{0, 0, 0, 255});
}

struct Case {
    const char* gradient;
    int width, height;
    int x, y;
    Rgba expected;
};

constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kMid{128, 0, 127, 255};

TEST(CssGradientTest, ColoursFallWhereTheGradientLinePutsThem)
{
    const Case cases[] = {
        // Top to bottom by default.
        {"linear-gradient(red, blue)", 10, 100, 5, 0, kRed},
        {"linear-gradient(red, blue)", 10, 100, 5, 99, kBlue},
        {"linear-gradient(red, blue)", 10, 100, 5, 50, kMid},
        // A corner: the far corner ends it, and the half-way line runs through the two other corners.
        {"linear-gradient(to bottom left, red, blue)", 100, 50, 99, 0, kRed},
        {"linear-gradient(to bottom left, red, blue)", 100, 50, 0, 49, kBlue},
        {"linear-gradient(to bottom left, red, blue)", 100, 50, 0, 0, kMid},
        {"linear-gradient(to bottom left, red, blue)", 100, 50, 99, 49, kMid},
        // Angles: 90deg points right.
        {"linear-gradient(90deg, red, blue)", 100, 10, 0, 5, kRed},
        {"linear-gradient(0.25turn, red, blue)", 100, 10, 99, 5, kBlue},
        // Stops in pixels and percentages, and two stops at one place making a hard edge.
        {"linear-gradient(to right, red 10px, blue 30px)", 100, 10, 5, 5, kRed},
        {"linear-gradient(to right, red 10px, blue 30px)", 100, 10, 40, 5, kBlue},
        {"linear-gradient(to right, red 10px, blue 30px)", 100, 10, 20, 5, {121, 0, 134, 255}},
        {"linear-gradient(to right, red 50%, blue 50%)", 100, 10, 48, 5, kRed},
        {"linear-gradient(to right, red 50%, blue 50%)", 100, 10, 52, 5, kBlue},
        {"linear-gradient(to right, red 0 40%, blue 0)", 100, 10, 45, 5, kBlue},
        // Repeating: the stops repeat every 20 pixels.
        {"repeating-linear-gradient(to right, red 0 10px, blue 10px 20px)", 100, 10, 25, 5, kRed},
        {"repeating-linear-gradient(to right, red 0 10px, blue 10px 20px)", 100, 10, 35, 5, kBlue},
        // Radial: a circle reaching the closest side, an ellipse squeezed to its box, a circle at a corner.
        {"radial-gradient(circle closest-side, red, blue)", 100, 100, 50, 50, kRed},
        {"radial-gradient(circle closest-side, red, blue)", 100, 100, 99, 50, kBlue},
        {"radial-gradient(ellipse closest-side, red, blue)", 200, 100, 150, 50, kMid},
        {"radial-gradient(ellipse closest-side, red, blue)", 200, 100, 100, 75, kMid},
        {"radial-gradient(circle at 0 0, red 0, blue 100px)", 100, 100, 0, 0, kRed},
        {"radial-gradient(circle at left top, red, blue 100px)", 100, 100, 35, 35, kMid},
        {"repeating-radial-gradient(circle at 0 0, red 0 5px, blue 5px 10px)", 50, 50, 12, 0, kRed},
        {"repeating-radial-gradient(circle at 0 0, red 0 5px, blue 5px 10px)", 50, 50, 17, 0, kBlue},
        // Fading to transparent does not darken on the way: half way is red at half strength.
        {"linear-gradient(to right, red, transparent)", 101, 10, 50, 5, {128, 0, 0, 128}},
    };
    for (const Case& c : cases) {
        auto gradient = Parse(c.gradient);
        ASSERT_TRUE(gradient) << c.gradient;
        Rgba got = Sample(*gradient, c.width, c.height, c.x, c.y);
        bool near = std::abs(got.r - c.expected.r) <= 4 && std::abs(got.g - c.expected.g) <= 4 &&
                    std::abs(got.b - c.expected.b) <= 4 && std::abs(got.a - c.expected.a) <= 4;
        EXPECT_TRUE(near) << c.gradient << " at " << c.x << "," << c.y << ": " << got.r << "," << got.g << ","
                          << got.b << "," << got.a;
    }
}

TEST(CssGradientTest, ValuesThatAreNoGradientAreRefused)
{
    const char* invalid[] = {
        "linear-gradient()",
        "linear-gradient(red)",
        "linear-gradient(to middle, red, blue)",
        "linear-gradient(45, red, blue)",
        "linear-gradient(red blue)",
        "radial-gradient(circle 10%, red, blue)",
        "radial-gradient(circle at nowhere, red, blue)",
        "conic-gradient(red, blue)",
        "linear-gradient(10%, red, blue)",
        "url(x.png)",
    };
    for (const char* text : invalid)
        EXPECT_FALSE(Parse(text)) << text;
}

TEST(CssGradientTest, ThousandsOfStopsAreCappedKeepingTheEnds)
{
    // Alternating stops cover the line; past the cap the gradient still starts and ends in its own colours.
    std::string text = "linear-gradient(to right";
    for (int i = 0; i < 10000; ++i)
        text += i % 2 ? ", #0000ff" : ", #ff0000";
    text += ", #00ff00)";
    auto gradient = Parse(text);
    ASSERT_TRUE(gradient);
    Rgba start = Sample(*gradient, 1000, 4, 0, 2);
    Rgba end = Sample(*gradient, 1000, 4, 999, 2);
    EXPECT_GT(start.r, 200);
    EXPECT_LT(start.b, 60);
    EXPECT_GT(end.g, 200);
    EXPECT_LT(end.r + end.b, 60);
}

} // namespace
