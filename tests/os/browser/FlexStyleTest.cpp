// Flex properties read from the text of their declarations: every form of the flex shorthand, the container's
// keywords and gaps, longhands given beside shorthands, and values that are not valid leaving initial values.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "os/browser/FlexStyle.h"

using namespace os::browser;

namespace {

using Declarations = std::map<std::string, std::string>;

// Wraps the map in the callback the parsers take: each property name is looked up in the map, and
// a name with no declaration yields nullptr. The lambda holds the map by reference, so the map
// must outlive every call; each test passes the result straight into a parse call while its map is
// still in scope.
StyleLookup Lookup(const Declarations& declarations)
{
    return [&declarations](const char* name) -> const char* {
        auto found = declarations.find(name);
        return found == declarations.end() ? nullptr : found->second.c_str();
    };
}

// "auto", "content", or the number and unit of a length ("0%", "100px", "2em").
std::string Describe(const litehtml::css_length& length)
{
    // A predefined length is a keyword rather than a number: only the flex-basis content keyword
    // prints as "content", and any other keyword prints as "auto".
    if (length.is_predefined())
        return length.predef() == kFlexBasisContent ? "content" : "auto";
    // Indexed by the length's unit enum value, so the order of these names must follow litehtml's
    // unit enumeration exactly, with the unitless entry first.
    static const char* const kUnits[] = {"",   "%",  "in", "cm", "mm",   "em",   "ex",  "pt", "pc",
                                         "px", "dpi", "dpcm", "vw", "vh", "vmin", "vmax", "rem"};
    char number[32];
    // %g prints the shortest form, so a basis of 0 prints "0" and 33.333 prints "33.333". That is
    // why "1" expects "0%" while "1 1 0" expects "0px".
    std::snprintf(number, sizeof number, "%g", static_cast<double>(length.val()));
    return number + std::string(kUnits[length.units()]);
}

// The math function of a length that keeps one (a percentage in it), else the length as above.
std::string Describe(const FlexLength& length)
{
    // A non-empty math string means the function's text was kept for layout to resolve, so it is
    // compared as written rather than as a number and unit.
    return length.math.empty() ? Describe(length.length) : length.math;
}

TEST(FlexStyleTest, TheFlexShorthandInEachOfItsForms)
{
    struct Case {
        const char* flex;
        double grow;
        double shrink;
        const char* basis;
    };
    // A lone length such as "100px" still sets grow and shrink to 1, and a lone number leaves the
    // basis at 0%. Every invalid form expects exactly the initial 0 1 auto.
    const Case cases[] = {
        {"none", 0, 0, "auto"},
        {"auto", 1, 1, "auto"},
        {"initial", 0, 1, "auto"},
        {"1", 1, 1, "0%"},
        {"2 3", 2, 3, "0%"},
        {"1 100px", 1, 1, "100px"},
        {"100px", 1, 1, "100px"},
        {"2 0 50%", 2, 0, "50%"},
        {"0", 0, 1, "0%"},
        {"1 1 0", 1, 1, "0px"},
        {"30px 2", 2, 1, "30px"},
        {"content", 1, 1, "content"},
        {"  3   1.5  2em ", 3, 1.5, "2em"},
        {"AUTO", 1, 1, "auto"},
        // Math functions: one with a percentage waits for layout, one without is worked out at once.
        {"1 1 calc(33.333% - 16px)", 1, 1, "calc(33.333% - 16px)"},
        {"0 0 max(10%, 20px)", 0, 0, "max(10%, 20px)"},
        {"2 calc(10px + 5px)", 2, 1, "15px"},
        // Not valid: the declaration is dropped and the initial 0 1 auto stays.
        {"-1", 0, 1, "auto"},
        {"1 2 3 4", 0, 1, "auto"},
        {"nan", 0, 1, "auto"},
        {"1e999", 0, 1, "auto"},
        {"banana", 0, 1, "auto"},
        {"1 auto 2", 0, 1, "auto"},
        {"10px 20px", 0, 1, "auto"},
        {"1 calc(2 + 3)", 0, 1, "auto"},
        {"1 calc(10px +)", 0, 1, "auto"},
        {"1 sin(10px)", 0, 1, "auto"},
        {"1 -5px", 0, 1, "auto"},
        {"", 0, 1, "auto"},
    };
    for (const Case& c : cases) {
        // A fresh map on each pass holds only this case's flex declaration, so nothing carries
        // over between cases.
        Declarations declarations{{"flex", c.flex}};
        FlexItemStyle item = ParseFlexItemStyle(Lookup(declarations));
        // Flex factors are compared exactly as doubles; values like 1.5 and 3 are exactly
        // representable, so the check is exact.
        EXPECT_EQ(item.grow, c.grow) << "flex: " << c.flex;
        EXPECT_EQ(item.shrink, c.shrink) << "flex: " << c.flex;
        EXPECT_EQ(Describe(item.basis), c.basis) << "flex: " << c.flex;
    }
}

TEST(FlexStyleTest, LonghandsWinOverTheShorthandAndBadOnesAreDropped)
{
    // The shorthand "1" would give 1 1 0%. Here flex-grow and flex-basis replace its grow and
    // basis, and the invalid flex-shrink leaves its shrink in place.
    Declarations declarations{{"flex", "1"},        {"flex-grow", "4"},   {"flex-basis", "25%"}, {"order", "-3"},
                              {"align-self", "center"}, {"flex-shrink", "-2"}};
    FlexItemStyle item = ParseFlexItemStyle(Lookup(declarations));
    EXPECT_EQ(item.grow, 4);
    EXPECT_EQ(item.shrink, 1); // the shorthand's: -2 is not a flex factor
    EXPECT_EQ(Describe(item.basis), "25%");
    EXPECT_EQ(item.order, -3);
    EXPECT_EQ(item.alignSelf, FlexAlign::Center);

    Declarations bad{{"order", "99999999999999999999"}, {"align-self", "banana"}, {"flex-grow", "1e400"}};
    item = ParseFlexItemStyle(Lookup(bad));
    // Only an upper bound is checked: a twenty-digit order must come back as some bounded integer,
    // whichever one the parser chooses.
    EXPECT_LE(item.order, 1000000); // held within bounds rather than overflowing
    EXPECT_EQ(item.alignSelf, FlexAlign::Auto);
    EXPECT_EQ(item.grow, 0);
    // A non-integer order falls back to 0, and a negative basis falls back to auto.
    bad = {{"order", "2.5"}, {"flex-basis", "-10px"}};
    item = ParseFlexItemStyle(Lookup(bad));
    EXPECT_EQ(item.order, 0);
    EXPECT_EQ(Describe(item.basis), "auto");
}

TEST(FlexStyleTest, ContainerKeywordsAndGaps)
{
    struct Case {
        Declarations declarations;
        FlexDirection direction;
        FlexWrap wrap;
        FlexJustify justify;
        FlexAlign alignItems;
        FlexAlign alignContent;
        const char* rowGap;
        const char* columnGap;
    };
    // The first case has no declarations and fixes the initial container values. In the third case
    // flex-flow's column is replaced by flex-direction, and gap's 10% column gap by column-gap's
    // 3px.
    const Case cases[] = {
        {{}, FlexDirection::Row, FlexWrap::NoWrap, FlexJustify::Start, FlexAlign::Stretch, FlexAlign::Stretch, "0px", "0px"},
        {{{"flex-flow", "column-reverse wrap"}, {"justify-content", "space-between"}, {"gap", "8px"}},
         FlexDirection::ColumnReverse, FlexWrap::Wrap, FlexJustify::SpaceBetween, FlexAlign::Stretch, FlexAlign::Stretch,
         "8px", "8px"},
        {{{"flex-flow", "column"}, {"flex-direction", "row-reverse"}, {"flex-wrap", "wrap-reverse"}, {"gap", "1em 10%"},
          {"column-gap", "3px"}},
         FlexDirection::RowReverse, FlexWrap::WrapReverse, FlexJustify::Start, FlexAlign::Stretch, FlexAlign::Stretch,
         "1em", "3px"},
        {{{"justify-content", "safe center"}, {"align-items", "first baseline"}, {"align-content", "space-evenly"}},
         FlexDirection::Row, FlexWrap::NoWrap, FlexJustify::Center, FlexAlign::Baseline, FlexAlign::SpaceEvenly, "0px", "0px"},
        {{{"justify-content", "end"}, {"align-items", "flex-end"}, {"align-content", "start"}, {"row-gap", "normal"}},
         FlexDirection::Row, FlexWrap::NoWrap, FlexJustify::End, FlexAlign::End, FlexAlign::Start, "0px", "0px"},
        {{{"justify-content", "space-around"}, {"align-items", "center"}, {"align-content", "space-around"}},
         FlexDirection::Row, FlexWrap::NoWrap, FlexJustify::SpaceAround, FlexAlign::Center, FlexAlign::SpaceAround, "0px",
         "0px"},
        // Not valid: initial values stay.
        {{{"flex-direction", "sideways"}, {"flex-wrap", "wrap wrap"}, {"justify-content", "banana"},
          {"align-items", "auto"}, {"align-content", "baseline"}, {"gap", "-5px"}, {"row-gap", "5"}},
         FlexDirection::Row, FlexWrap::NoWrap, FlexJustify::Start, FlexAlign::Stretch, FlexAlign::Start, "0px", "0px"},
        {{{"gap", "1e999px"}, {"column-gap", "nan"}}, FlexDirection::Row, FlexWrap::NoWrap, FlexJustify::Start,
         FlexAlign::Stretch, FlexAlign::Stretch, "0px", "0px"},
        {{{"gap", "calc(2% + 4px) min(8px, 1%)"}}, FlexDirection::Row, FlexWrap::NoWrap, FlexJustify::Start,
         FlexAlign::Stretch, FlexAlign::Stretch, "calc(2% + 4px)", "min(8px, 1%)"},
        {{{"gap", "calc(4px * 2)"}, {"row-gap", "calc(1% * 1%)"}}, FlexDirection::Row, FlexWrap::NoWrap,
         FlexJustify::Start, FlexAlign::Stretch, FlexAlign::Stretch, "8px", "8px"},
    };
    // Cases are walked by index so that each failure message names the case number.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        FlexContainerStyle style = ParseFlexContainerStyle(Lookup(c.declarations));
        EXPECT_EQ(style.direction, c.direction) << "case " << i;
        EXPECT_EQ(style.wrap, c.wrap) << "case " << i;
        EXPECT_EQ(style.justify, c.justify) << "case " << i;
        EXPECT_EQ(style.alignItems, c.alignItems) << "case " << i;
        EXPECT_EQ(style.alignContent, c.alignContent) << "case " << i;
        EXPECT_EQ(Describe(style.rowGap), c.rowGap) << "case " << i;
        EXPECT_EQ(Describe(style.columnGap), c.columnGap) << "case " << i;
    }
}

} // namespace
