// box-shadow values: lengths, colours and inset in any order CSS allows, several shadows, and what makes a
// value invalid (so that it paints nothing).
#include <gtest/gtest.h>

#include <cairo.h>

#include <chrono>
#include <cstdlib>

#include "os/browser/AlphaBlur.h"
#include "os/browser/BoxShadow.h"

using os::browser::BoxShadow;
using os::browser::CssColor;
using os::browser::CssLengthBase;

namespace {

const CssColor kCurrent{10, 20, 30, 255};

std::optional<std::vector<BoxShadow>> Parse(const char* text)
{
    return BoxShadow::ParseList(text, CssLengthBase{10, 16}, kCurrent);
}

TEST(BoxShadowTest, ValidValuesGiveTheirShadows)
{
    struct Case {
        const char* text;
        double x, y, blur, spread;
        bool inset;
        CssColor color;
    };
    const Case cases[] = {
        {"0 2px 4px rgba(0,0,0,.2)", 0, 2, 4, 0, false, {0, 0, 0, 51}},
        {"inset 0 0 0 1px #fff", 0, 0, 0, 1, true, {255, 255, 255, 255}},
        {"1px 2px red inset", 1, 2, 0, 0, true, {255, 0, 0, 255}},
        {"#00f 3px 4px 5px -2px", 3, 4, 5, -2, false, {0, 0, 255, 255}},
        {"1em 0.5em", 10, 5, 0, 0, false, kCurrent},
        {"1px 1px 2px currentColor", 1, 1, 2, 0, false, kCurrent},
    };
    for (const Case& c : cases) {
        auto list = Parse(c.text);
        ASSERT_TRUE(list && list->size() == 1) << c.text;
        const BoxShadow& s = list->front();
        EXPECT_EQ(s.x, c.x) << c.text;
        EXPECT_EQ(s.y, c.y) << c.text;
        EXPECT_EQ(s.blur, c.blur) << c.text;
        EXPECT_EQ(s.spread, c.spread) << c.text;
        EXPECT_EQ(s.inset, c.inset) << c.text;
        EXPECT_TRUE(s.color.red == c.color.red && s.color.green == c.color.green && s.color.blue == c.color.blue &&
                    s.color.alpha == c.color.alpha)
            << c.text;
    }
    auto two = Parse("0 1px red, inset 0 2px blue");
    ASSERT_TRUE(two);
    ASSERT_EQ(two->size(), 2u);
    EXPECT_FALSE((*two)[0].inset);
    EXPECT_TRUE((*two)[1].inset);
    auto none = Parse("none");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST(BoxShadowTest, InvalidValuesAreRefusedWhole)
{
    const char* invalid[] = {
        "2px",
        "1px 2px -3px red",
        "1px 2px 3px 4px 5px",
        "1px red 2px",
        "red 1px 2px blue",
        "1px 2px nonsense",
        "1px 2px, ",
        "10% 2px",
        "inset inset 1px 2px",
    };
    for (const char* text : invalid)
        EXPECT_FALSE(Parse(text)) << text;
}

TEST(BoxShadowTest, ManyShadowsAndHugeLengthsAreBounded)
{
    std::string many;
    for (int i = 0; i < 1000; ++i)
        many += (i ? ", " : "") + std::to_string(i) + "px 0 red";
    auto list = Parse(many.c_str());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), BoxShadow::kMaximumShadows);
    auto huge = Parse("1e30px 0 1e30px 1e30px red");
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->front().x, BoxShadow::kMaximumLength);
    EXPECT_EQ(huge->front().blur, BoxShadow::kMaximumBlur);
}

TEST(BoxShadowTest, TheBlurApproximatesAGaussian)
{
    // A sharp edge blurred with sigma 8: half strength on the edge, about 84% and 16% one sigma to each
    // side, and the full values three sigmas away.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 200, 4);
    cairo_t* cr = cairo_create(surface);
    cairo_rectangle(cr, 0, 0, 100, 4);
    cairo_fill(cr);
    cairo_destroy(cr);
    os::browser::BlurAlpha(surface, 8);
    cairo_surface_flush(surface);
    const unsigned char* row = cairo_image_surface_get_data(surface) + cairo_image_surface_get_stride(surface);
    EXPECT_NEAR(row[100] + row[99], 255, 12);
    EXPECT_NEAR(row[92], 214, 12);
    EXPECT_NEAR(row[108], 41, 12);
    EXPECT_GE(row[70], 250);
    EXPECT_LE(row[130], 5);
    cairo_surface_destroy(surface);
}

TEST(BoxShadowTest, TheBlurTreatsRowsAndColumnsAlikeAndExtendsTheEdges)
{
    // Odd sizes leave padding at the end of each row of the surface. A spot on the diagonal comes out the
    // same mirrored across it (up to the rounding of each pass), away from a band along the top edge, which
    // still shows at the edge after the blur (the edge goes on).
    struct Case {
        int side;
        int spot; // a square spot from (spot, spot) to (2 * spot, 2 * spot)
        double sigma;
    } cases[] = {{37, 10, 2.5}, {61, 17, 6}, {9, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, c.side, c.side);
        cairo_t* cr = cairo_create(surface);
        cairo_rectangle(cr, c.spot, c.spot, c.spot, c.spot);
        cairo_rectangle(cr, 0, 0, c.side, 1);
        cairo_fill(cr);
        cairo_destroy(cr);
        os::browser::BlurAlpha(surface, c.sigma);
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        auto at = [&](int x, int y) { return static_cast<int>(data[y * stride + x]); };
        const int band = static_cast<int>(3 * c.sigma) + 4; // how far the top band's blur reaches
        int asymmetric = 0;
        for (int y = band; y < c.side; ++y) {
            for (int x = band; x < c.side; ++x)
                asymmetric += std::abs(at(x, y) - at(y, x)) > 2;
        }
        EXPECT_EQ(asymmetric, 0);
        int middle = c.spot * 3 / 2;
        EXPECT_GT(at(middle, middle), 128);                                     // the spot's centre stays strong
        EXPECT_GT(at(middle, 2 * c.spot), at(middle, 2 * c.spot + c.spot / 2)); // and fades below it
        EXPECT_GT(at(c.side / 2, 0), 0);                                        // the band shows at the edge
        EXPECT_LT(at(c.side / 2, 0), 255);                                      // blurred into the rows below
        EXPECT_NEAR(at(0, 0), at(c.side / 2, 0), 2);          // and as strong at its ends: the edges go on
        EXPECT_NEAR(at(c.side - 1, 0), at(c.side / 2, 0), 2);
        cairo_surface_destroy(surface);
    }
}

} // namespace
