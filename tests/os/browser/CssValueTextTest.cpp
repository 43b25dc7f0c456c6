// Taking CSS values apart: lists and words outside parentheses and quotes, lengths in their units, and
// positions of one to four words.
#include <gtest/gtest.h>

#include "os/browser/CssValueText.h"

using namespace os::browser;

namespace {

// Tests the CSS value text helpers directly, without loading a page. The first test splits comma
// lists and space-separated words and reads url() arguments. The second turns lengths into pixels
// against a CssLengthBase, or keeps a percentage as its number with a flag set. The third reads
// background-style positions of one to four words into x and y parts that are resolved only once a
// room size is given. Each table also lists text that must be rejected.
TEST(CssValueTextTest, ListsAndWordsSplitOutsideParenthesesAndQuotes)
{
    // Commas inside linear-gradient(...) and inside the quoted url argument do not split. The
    // spaces around the last comma are trimmed, so the second layer has no trailing blank.
    auto layers = SplitCssList("linear-gradient(red, blue), url('a,b.png') , none");
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0], "linear-gradient(red, blue)");
    EXPECT_EQ(layers[1], "url('a,b.png')");
    EXPECT_EQ(layers[2], "none");
    // Spaces and a tab both separate words, and leading or trailing blanks produce no empty words.
    // That gives four: "0", "2px", the whole rgba(...) with its inner commas and spaces, and
    // "inset".
    auto words = SplitCssWords("  0 2px\trgba(0, 0, 0, .5)  inset ");
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[2], "rgba(0, 0, 0, .5)");
    // The blanks inside the parentheses are dropped, the quotes come off, and the backslash escape
    // yields a plain quote.
    EXPECT_EQ(*ParseCssUrl("url( \"a\\\"b.png\" )"), "a\"b.png");
    // An unquoted argument keeps its colons, semicolons and commas as written.
    EXPECT_EQ(*ParseCssUrl("url(data:image/png;base64,AA==)"), "data:image/png;base64,AA==");
}

TEST(CssValueTextTest, LengthsBecomePixels)
{
    // The cases show the order: 1.5em gives 15, so the first value is the element's font size
    // (10), and 2rem gives 32, so the second is the root's (16).
    CssLengthBase base{10, 16};
    struct Case {
        const char* text;
        double pixels;
        bool percent;
    };
    // A percentage stays 50 with the flag set rather than becoming pixels. 1in is 96px, and unit
    // case and a leading '+' are accepted.
    const Case cases[] = {{"12px", 12, false}, {"1.5em", 15, false}, {"2rem", 32, false}, {"0", 0, false},
                          {"50%", 50, true},   {"-3px", -3, false}, {"1in", 96, false},  {"+.5PX", 0.5, false}};
    for (const Case& c : cases) {
        auto length = ParseCssLength(c.text, base);
        ASSERT_TRUE(length) << c.text;
        EXPECT_DOUBLE_EQ(length->value, c.pixels) << c.text;
        EXPECT_EQ(length->percent, c.percent) << c.text;
    }
    // Rejected: a non-zero number without a unit, a unit without a number, a number overflowing to
    // infinity, nan, a blank between number and unit, and an unsupported unit.
    for (const char* bad : {"12", "px", "1e999px", "nan", "3 px", "10vmax"})
        EXPECT_FALSE(ParseCssLength(bad, base)) << bad;
}

TEST(CssValueTextTest, PositionsOfOneToFourWords)
{
    CssLengthBase base;
    struct Case {
        const char* text;
        double x, y; // resolved in a 200 x 100 room
    };
    // Worked: "30% 10px" gives x 0.3 × 200 = 60 and y 10. "right 10px bottom 20%" counts from the
    // far edges, so x 200 − 10 = 190 and y 100 − 20 = 80. A lone "10px" or "left" leaves y centred
    // at 50, and a lone "top" leaves x at 100.
    const Case cases[] = {
        {"center", 100, 50},         {"left", 0, 50},           {"top", 100, 0},
        {"bottom right", 200, 100},  {"30% 10px", 60, 10},      {"10px", 10, 50},
        {"right 10px bottom 20%", 190, 80}, {"left 5px top", 5, 0},
    };
    for (const Case& c : cases) {
        auto words = SplitCssWords(c.text);
        auto position = ParseCssPosition(words, base);
        ASSERT_TRUE(position) << c.text;
        EXPECT_DOUBLE_EQ(position->x.Resolve(200), c.x) << c.text;
        EXPECT_DOUBLE_EQ(position->y.Resolve(100), c.y) << c.text;
    }
    // Rejected: two horizontal keywords, an axis named twice, an unknown word, three lengths, and
    // centre twice with an offset between.
    for (const char* bad : {"left right", "top 10px top", "middle", "1px 2px 3px", "center 10px center"}) {
        auto words = SplitCssWords(bad);
        EXPECT_FALSE(ParseCssPosition(words, base)) << bad;
    }
}

} // namespace
