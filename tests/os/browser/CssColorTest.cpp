// Colour values: every form CSS writes a colour in reads as a browser reads it, and what is not a colour
// is refused (so a declaration holding it can be ignored instead of painting black).
#include <gtest/gtest.h>

#include "os/browser/CssColor.h"

using os::browser::CssColor;
using os::browser::ParseCssColor;

namespace {

TEST(CssColorTest, FormsOfColourReadAsABrowserReadsThem)
{
    struct Case {
        const char* text;
        int r, g, b, a;
    };
    // Out-of-range channels are clamped ("rgb(300, -5, 20)" gives 255, 0, 20), 50% gives 127.5
    // rounded to 128, hues may be given in deg or turn, and keywords are matched in any case and
    // with surrounding spaces.
    const Case cases[] = {
        {"#f00", 255, 0, 0, 255},
        {"#F008", 255, 0, 0, 136},
        {"#12ab34", 0x12, 0xAB, 0x34, 255},
        {"#12ab3480", 0x12, 0xAB, 0x34, 128},
        {"rgb(10, 20, 30)", 10, 20, 30, 255},
        {"RGBA(10,20,30,0.5)", 10, 20, 30, 128},
        {"rgb(10 20 30 / 25%)", 10, 20, 30, 64},
        {"rgb(100%, 0%, 50%)", 255, 0, 128, 255},
        {"rgb(300, -5, 20)", 255, 0, 20, 255},
        {"hsl(120, 100%, 50%)", 0, 255, 0, 255},
        {"hsla(240deg 100% 25% / 0.5)", 0, 0, 128, 128},
        {"hsl(0.5turn, 100%, 50%)", 0, 255, 255, 255},
        {"hsl(0, 0%, 100%)", 255, 255, 255, 255},
        {"  Transparent ", 0, 0, 0, 0},
        {"RebeccaPurple", 0x66, 0x33, 0x99, 255},
        {"aliceblue", 0xF0, 0xF8, 0xFF, 255},
        {"yellowgreen", 0x9A, 0xCD, 0x32, 255},
        {"lightgoldenrodyellow", 0xFA, 0xFA, 0xD2, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto color = ParseCssColor(c.text);
        ASSERT_TRUE(color);
        EXPECT_EQ(color->red, c.r);
        EXPECT_EQ(color->green, c.g);
        EXPECT_EQ(color->blue, c.b);
        EXPECT_EQ(color->alpha, c.a);
        // A colour given by value never carries the current flag, which only currentColor sets.
        EXPECT_FALSE(color->current);
    }
    auto current = ParseCssColor("currentColor");
    ASSERT_TRUE(current);
    EXPECT_TRUE(current->current);
    // currentColor has no channels of its own, so its layout text is the lowercase keyword.
    EXPECT_EQ(current->ToLayoutText(), "currentcolor");
}

TEST(CssColorTest, WhatIsNotAColourIsRefused)
{
    // Wrong hex lengths, missing or extra channels, units where none belong, trailing text, and
    // functions such as var() and calc() all make the whole value fail.
    for (const char* text : {"", "#", "#12", "#12345", "#1234567", "#ggg", "rgb(1,2)", "rgb(1,2,3,4,5)", "rgb(1,,3)",
                             "rgb(1 2 3", "hsl(10px, 5%, 5%)", "rgb(1%, 2, x)", "rgb(1,2,3)/", "notacolor", "red blue",
                             "var(--x)", "calc(1)", "rgb(1, 2, 3 / 4)", "url(x.png)"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseCssColor(text));
    }
}

TEST(CssColorTest, LayoutTextKeepsAlphaOnlyWhenItIsNeeded)
{
    // An opaque colour is written as six-digit hex.
    EXPECT_EQ(ParseCssColor("#ff8000")->ToLayoutText(), "#ff8000");
    // A colour with alpha below 255 is written as rgba() with alpha to four places: 128 / 255 =
    // 0.50196 gives 0.5020.
    EXPECT_EQ(ParseCssColor("#ff800080")->ToLayoutText(), "rgba(255,128,0,0.5020)");
    EXPECT_EQ(ParseCssColor("transparent")->ToLayoutText(), "rgba(0,0,0,0.0000)");
}

} // namespace
