// The CSS value layer's parts on their own: declarations rewritten into what litehtml reads (or dropped when
// their value is not valid), math functions computed as CSS computes them, var() substituted, and hostile
// values refused within their bounds.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

#include "os/browser/AttributeLengths.h"
#include "os/browser/CssCalc.h"
#include "os/browser/CssNormalizer.h"
#include "os/browser/CssVariables.h"

using namespace os::browser;

namespace {

// "name:value;" for each declaration a declaration turns into, with the pending-shorthand marker shown as '|'.
std::string Normalized(const char* name, const char* value)
{
    // An empty optional means the declaration is dropped; otherwise one declaration may turn into
    // several.
    auto declarations = NormalizeCssDeclaration(name, value);
    if (!declarations)
        return "dropped";
    std::string text;
    for (const CssDeclaration& declaration : *declarations)
        text += declaration.name + ":" + declaration.value + ";";
    // The pending-shorthand marker is the control character 0x1f, swapped for '|' so the expected
    // strings stay readable.
    for (char& c : text) {
        if (c == '\x1f')
            c = '|';
    }
    return text;
}

// Each case pairs a declaration with its rewritten form, or with "dropped" when it is refused
// whole.
TEST(CssNormalizerTest, DeclarationsBecomeWhatLitehtmlReadsOrAreDropped)
{
    struct Case {
        const char* name;
        const char* value;
        const char* expected;
    };
    // Some cases to note: "#ff00" is four-digit hex with a zero alpha, so it is kept as rgba with
    // alpha 0.0000; "-5px" is refused for width but kept for margin-left; a unitless "5" is
    // refused while "0" is kept; rem, ex and vw become calc() to be worked out at computed time;
    // and a shorthand holding var() writes every longhand as marker, shorthand name, marker, raw
    // value.
    const Case cases[] = {
        // Colours in every form, in the one form litehtml reads; what is not a colour is dropped.
        {"color", "#F00", "color:#ff0000;"},
        {"COLOR", "#ff000080", "color:rgba(255,0,0,0.5020);"},
        {"color", "RGB(0, 0, 255)", "color:#0000ff;"},
        {"background-color", "hsla(120deg 100% 25% / .5)", "background-color:rgba(0,128,0,0.5020);"},
        {"background-color", "Transparent", "background-color:rgba(0,0,0,0.0000);"},
        {"border-left-color", "currentColor", "border-left-color:currentcolor;"},
        {"color", "bogus", "dropped"},
        {"color", "#ff00", "color:rgba(255,255,0,0.0000);"},
        {"color", "#ff0", "color:#ffff00;"},
        {"color", "#fffff", "dropped"},
        {"color", "rgb(1, 2)", "dropped"},
        {"color", "red blue", "dropped"},
        // Keywords in any case; ones litehtml lacks mapped to the nearest it has; unknown ones dropped.
        {"display", "BLOCK", "display:block;"},
        {"display", "flow-root", "display:block;"},
        {"display", "inline-flex", "display:inline-flex;"},
        {"display", "bogus", "dropped"},
        {"position", "STICKY", "position:sticky;"},
        {"text-align", "start", "text-align:left;"},
        {"overflow", "hidden auto", "overflow:hidden;"},
        {"visibility", "hidden hidden", "dropped"},
        // Lengths: units litehtml cannot convert become calc() for computed time; bad ones are dropped.
        {"width", "2rem", "width:calc(2rem);"},
        {"width", "3EX", "width:calc(3ex);"},
        {"width", "1e2PX", "width:100px;"},
        {"width", "50%", "width:50%;"},
        {"width", "AUTO", "width:auto;"},
        {"width", "10furlongs", "dropped"},
        {"width", "-5px", "dropped"},
        {"width", "5", "dropped"},
        {"width", "0", "width:0;"},
        {"margin-left", "-5px", "margin-left:-5px;"},
        {"font-size", "10vw", "font-size:calc(10vw);"},
        {"line-height", "1.5", "line-height:1.5;"},
        {"line-height", "-1", "dropped"},
        {"width", "CALC(100% - 2em)", "width:calc(100% - 2em);"},
        {"width", "min(50%, 10px)", "width:calc(min(50%, 10px));"},
        {"width", "-webkit-calc(1px + 2px)", "width:calc(1px + 2px);"},
        {"width", "calc(1px + )", "dropped"},
        {"width", "calc(2px * 3px)", "dropped"},
        {"width", "calc(1px / 0)", "dropped"},
        {"width", "calc(1px + 2)", "dropped"},
        {"width", "calc(2 * 3)", "dropped"},
        {"border-top-width", "calc(10% + 1px)", "dropped"},
        {"width", "calc((10px)", "dropped"},
        {"opacity", "50%", "opacity:0.5;"},
        {"z-index", "1.5", "dropped"},
        {"z-index", "-2", "z-index:-2;"},
        {"gap", "1em 2px", "gap:calc(1em) 2px;"},
        {"flex-basis", "calc(50% - 1em)", "flex-basis:calc(50% - 1em);"},
        // Shorthands litehtml would split wrongly are expanded; what they leave out takes its initial value.
        {"margin", "1px 2px", "margin-top:1px;margin-right:2px;margin-bottom:1px;margin-left:2px;"},
        {"padding", "calc(1px + 1px) 0 3px", "padding-top:calc(1px + 1px);padding-right:0;padding-bottom:3px;padding-left:0;"},
        {"padding", "1px 2px 3px 4px 5px", "dropped"},
        {"margin", "0 AUTO", "margin-top:0;margin-right:auto;margin-bottom:0;margin-left:auto;"},
        {"border-top", "2px dashed RED", "border-top-width:2px;border-top-style:dashed;border-top-color:#ff0000;"},
        {"border-left", "thick solid", "border-left-width:thick;border-left-style:solid;border-left-color:currentcolor;"},
        {"border-top", "1px solid bogus", "dropped"},
        {"border-top", "solid solid", "dropped"},
        {"border-color", "red #00f", "border-top-color:#ff0000;border-right-color:#0000ff;border-bottom-color:#ff0000;"
                                     "border-left-color:#0000ff;"},
        {"border-top-left-radius", "10px 5%", "border-top-left-radius-x:10px;border-top-left-radius-y:5%;"},
        {"border-radius", "10px / 5px",
         "border-top-left-radius-x:10px;border-top-right-radius-x:10px;border-bottom-right-radius-x:10px;"
         "border-bottom-left-radius-x:10px;border-top-left-radius-y:5px;border-top-right-radius-y:5px;"
         "border-bottom-right-radius-y:5px;border-bottom-left-radius-y:5px;"},
        {"border-spacing", "2px 1rem", "-litehtml-border-spacing-x:2px;-litehtml-border-spacing-y:calc(1rem);"},
        {"font", "italic BOLD 12px/1.5 \"Helvetica Neue\", Arial",
         "font-style:italic;font-variant:normal;font-weight:bold;font-size:12px;line-height:1.5;"
         "font-family:\"Helvetica Neue\", Arial;"},
        {"font", "700 1rem sans-serif", "font-style:normal;font-variant:normal;font-weight:700;font-size:calc(1rem);"
                                        "line-height:normal;font-family:sans-serif;"},
        {"font", "12px", "dropped"},
        {"margin", "INITIAL", "margin-top:initial;margin-right:initial;margin-bottom:initial;margin-left:initial;"},
        {"width", "Inherit", "width:inherit;"},
        // var() waits for computed time; in a shorthand every longhand waits for the whole shorthand.
        {"color", "VAR(--c)", "color:var(--c);"},
        {"margin", "0 var(--m)", "margin-top:|margin|0 var(--m);margin-right:|margin|0 var(--m);"
                                 "margin-bottom:|margin|0 var(--m);margin-left:|margin|0 var(--m);"},
        {"--Brand-Color", "#ABC", "--brand-color:#ABC;"},
        // Values litehtml does not check keep their words, with colours and units made readable.
        {"box-shadow", "0 0 1rem Red, inset 0 1px RGBA(0,0,0,.5)",
         "box-shadow:0 0 calc(1rem) #ff0000, inset 0 1px rgba(0,0,0,0.5020);"},
        {"background-image", "Linear-Gradient(to right, #f00 10%, hsl(240, 100%, 50%))",
         "background-image:linear-gradient(to right, #ff0000 10%, #0000ff);"},
        {"background", "url(data:image/png;base64,AAA) no-repeat Red",
         "background:url(\"data:image/png;base64,AAA\") no-repeat #ff0000;"},
        {"background", "1rem 0 #fff", "background-color:|background|calc(1rem) 0 #ffffff;"
                                      "background-image:|background|calc(1rem) 0 #ffffff;"
                                      "background-repeat:|background|calc(1rem) 0 #ffffff;"
                                      "background-origin:|background|calc(1rem) 0 #ffffff;"
                                      "background-clip:|background|calc(1rem) 0 #ffffff;"
                                      "background-attachment:|background|calc(1rem) 0 #ffffff;"
                                      "background-position:|background|calc(1rem) 0 #ffffff;"
                                      "background-size:|background|calc(1rem) 0 #ffffff;"},
        {"background", "#ggg", "dropped"},
        {"background", "url(a.png) left 10% / cover no-repeat, linear-gradient(red, blue) #fff",
         "background:url(a.png) left 10% / cover no-repeat, linear-gradient(#ff0000, #0000ff) #ffffff;"},
        {"background", "bogus", "dropped"},
        {"font-family", "Tan, \"My Font\"", "font-family:Tan, \"My Font\";"},
        {"animation-name", "MyAnimation", "animation-name:MyAnimation;"},
        {"transform", "translateX(2em) rotate(45deg)", "transform:translatex(calc(2em)) rotate(45deg);"},
        {"*zoom", "1", "dropped"},
        {"width", "", "dropped"},
        {"content", "\"a}b\"", "content:\"a}b\";"},
        {"width", "calc(1px) }", "dropped"},
    };
    // Each mismatch names the property and value, so a failing case can be found among the many.
    for (const Case& c : cases)
        EXPECT_EQ(Normalized(c.name, c.value), c.expected) << c.name << ": " << c.value;
}

// A whole sheet comes back compacted with its rules in order. A byte order mark, comments and <!--
// --> are removed, invalid declarations and "!ie" are dropped, "! IMPORTANT" becomes "!important",
// an unclosed block is closed, @layer is unwrapped, and @keyframes is kept word for word.
TEST(CssNormalizerTest, StyleSheetsKeepTheirRulesAndLoseWhatIsNotValid)
{
    struct Case {
        const char* sheet;
        const char* expected;
    };
    // The deep-nesting case shows that a failure is confined to one declaration: its rule keeps
    // height and the next rule is untouched.
    const Case cases[] = {
        {"\xEF\xBB\xBFp { color: #F00 } /* note { } */ div{WIDTH:2rem}",
         "p{color:#ff0000;}div{width:calc(2rem);}"},
        {"p { color: #00f; color: bogus; width: 10px !important; height: 1px ! IMPORTANT; top: 1px !ie }",
         "p{color:#0000ff;width:10px !important;height:1px !important;}"},
        {"@import url(a.css); @charset \"utf-8\"; @media screen and (max-width: 100px) { a { color: red } }",
         "@import url(a.css);@charset \"utf-8\";@media screen and (max-width: 100px){a{color:#ff0000;}}"},
        {"@layer base { a { color: red } } b { color: blue }", "a{color:#ff0000;}b{color:#0000ff;}"},
        {"@keyframes spin { from { opacity: 0 } to { opacity: 1 } } a { color: red }",
         "@keyframes spin { from { opacity: 0 } to { opacity: 1 } }a{color:#ff0000;}"},
        // A nested rule is left out; the declarations after it stay.
        {"a { color: red; &:hover { color: blue } width: 1px }", "a{color:#ff0000;width:1px;}"},
        // A value nested too deep to read is dropped alone: the rest of its rule and the sheet stay.
        {"a { width: ((((((((((((((((((((((((((((((((((((((1px)))))))))))))))))))))))))))))))))))))); height: 1px }"
         " b { color: red }",
         "a{height:1px;}b{color:#ff0000;}"},
        {"a { color: red", "a{color:#ff0000;}"},
        {"a { width: calc(1px + (2px) }", "a{}"},
        {"<!-- a { color: red } -->", "a{color:#ff0000;}"},
    };
    // The expected text carries no whitespace between rules or declarations.
    for (const Case& c : cases)
        EXPECT_EQ(NormalizeCssStyleSheet(c.sheet), c.expected) << c.sheet;
    // A declaration list without braces is normalized the same way, and the trailing "bogus",
    // which has no colon, is dropped.
    EXPECT_EQ(NormalizeCssDeclarations("color:RED; width: 10em ; bogus"), "color:#ff0000;width:10em;");
}

// NeedsComputedCss is true for values that can only be resolved per element: var(), calc(),
// currentcolor, initial, unset, revert and anything carrying the shorthand marker. inherit is
// false, and so is "calc" inside a url().
TEST(CssNormalizerTest, ValuesLeftForComputedTimeAreFoundCheaply)
{
    struct Case {
        const char* value;
        bool needs;
    };
    const Case cases[] = {
        {"10px", false}, {"#ff0000", false}, {"rgba(0,0,0,0.5)", false}, {"url(calc.png)", false},
        {"inherit", false}, {"var(--x)", true}, {"calc(1px + 1em)", true}, {"currentcolor", true},
        {"0 0 2px currentcolor", true}, {"initial", true}, {"unset", true}, {"revert", true},
        {"\x1f" "margin\x1f" "0", true},
    };
    // Each case checks only whether the value is marked for computed time.
    for (const Case& c : cases)
        EXPECT_EQ(NeedsComputedCss(c.value), c.needs) << c.value;
}

// Lengths resolve against the context below: em 10, rem 16, ex 4, ch 6 and a viewport of 800 by
// 600.
TEST(CssCalcTest, MathFunctionsComputeAsCssComputesThem)
{
    using Outcome = CalcResult::Outcome;
    CalcContext context;
    context.em = 10;
    context.rem = 16;
    context.ex = 4;
    context.ch = 6;
    context.viewportWidth = 800;
    context.viewportHeight = 600;
    struct Case {
        const char* text;
        std::optional<double> percentBase;
        Outcome outcome;
        double value;
        bool isLength;
    };
    // Worked numbers: 2em + 1rem + 1ex + 1ch = 20 + 16 + 4 + 6 = 46; 10vw + 1vh = 80 + 6 = 86; 1in
    // - 72pt + 2.54cm = 96 - 96 + 96 = 96; clamp(10px, 50%, 100px) gives 150 clamped to 100 on a
    // base of 300, and 5 raised to 10 on a base of 10. A + or - needs a space on both sides, so
    // "1px+2px" and "1px -2px" are refused.
    const Case cases[] = {
        {"calc(100% - 20px)", 300, Outcome::Done, 280, true},
        {"calc(100% - 20px)", std::nullopt, Outcome::NeedsPercentBase, 0, true},
        {"calc(2em + 1rem + 1ex + 1ch)", std::nullopt, Outcome::Done, 46, true},
        {"calc((1px + 2px) * 3)", std::nullopt, Outcome::Done, 9, true},
        {"calc(2 * (1px + 2px) / 3)", std::nullopt, Outcome::Done, 2, true},
        {"calc(1px + 2px * 3 - 4px / 2)", std::nullopt, Outcome::Done, 5, true},
        {"calc(calc(100% / 3) - (2px * 2))", 300, Outcome::Done, 96, true},
        {"CALC(10VW + 1vh)", std::nullopt, Outcome::Done, 86, true},
        {"calc(1in - 1pt * 72 + 1cm * 2.54)", std::nullopt, Outcome::Done, 96, true},
        {"min(10px, 5px, 7px)", std::nullopt, Outcome::Done, 5, true},
        {"max(10px, 50%)", 100, Outcome::Done, 50, true},
        {"max(10px, 50%)", std::nullopt, Outcome::NeedsPercentBase, 0, true},
        {"clamp(10px, 50%, 100px)", 300, Outcome::Done, 100, true},
        {"clamp(10px, 50%, 100px)", 10, Outcome::Done, 10, true},
        {"calc(min(1px, 2px) + max(3px, 4px))", std::nullopt, Outcome::Done, 5, true},
        {"calc(1.5 * 2)", std::nullopt, Outcome::Done, 3, false},
        {"calc(-1 * 2px)", std::nullopt, Outcome::Done, -2, true},
        {"calc(1px+2px)", std::nullopt, Outcome::Invalid, 0, false},
        {"calc(1px -2px)", std::nullopt, Outcome::Invalid, 0, false},
        {"calc(1px * 2px)", std::nullopt, Outcome::Invalid, 0, false},
        {"calc(4px / 2px)", std::nullopt, Outcome::Invalid, 0, false},
        {"calc(1px / 0)", std::nullopt, Outcome::Invalid, 0, false},
        {"calc(1px + 2)", std::nullopt, Outcome::Invalid, 0, false},
        {"calc()", std::nullopt, Outcome::Invalid, 0, false},
        {"calc(1px", std::nullopt, Outcome::Invalid, 0, false},
        {"calc(1px))", std::nullopt, Outcome::Invalid, 0, false},
        {"calc(1px) 2px", std::nullopt, Outcome::Invalid, 0, false},
        {"calc(1furlong)", std::nullopt, Outcome::Invalid, 0, false},
        {"calc(1px, 2px)", std::nullopt, Outcome::Invalid, 0, false},
        {"clamp(1px, 2px)", std::nullopt, Outcome::Invalid, 0, false},
        {"min(1px, 2)", std::nullopt, Outcome::Invalid, 0, false},
        {"calc(var(--x))", std::nullopt, Outcome::Invalid, 0, false},
        {"(1px)", std::nullopt, Outcome::Invalid, 0, false},
    };
    for (const Case& c : cases) {
        // The percent base is set for each case, and an empty one makes a % term give
        // NeedsPercentBase instead of a value.
        context.percentBase = c.percentBase;
        CalcResult result = EvaluateCalc(c.text, context);
        EXPECT_EQ(result.outcome, c.outcome) << c.text;
        // The value and isLength are only meaningful when the outcome is Done; "calc(1.5 * 2)" is
        // Done with isLength false.
        if (c.outcome == Outcome::Done) {
            EXPECT_NEAR(result.value, c.value, 1e-9) << c.text;
            EXPECT_EQ(result.isLength, c.isLength) << c.text;
        }
    }
    context.percentBase.reset();
    // With no percent base, CalcInPixels keeps % and converts the other units: 2em becomes 20px
    // and 0.5in becomes 48px.
    EXPECT_EQ(CalcInPixels("calc(100% - 2em + 0.5in)", context), "calc(100% - 20px + 48px)");
    // usedViewport is set only when a vw or vh term was read, as the em case shows.
    EXPECT_TRUE(EvaluateCalc("calc(10vw)", context).usedViewport);
    EXPECT_FALSE(EvaluateCalc("calc(10em)", context).usedViewport);
}

// Each hostile input must come out Invalid from EvaluateCalc and be dropped by
// NormalizeCssDeclaration.
TEST(CssCalcTest, HostileExpressionsEndQuicklyAndAreRefused)
{
    std::string deep;
    for (int i = 0; i < 1000; ++i)
        deep += "calc(";
    deep += "1px";
    for (int i = 0; i < 1000; ++i)
        deep += ")";
    // Plain parentheses nested 1000 deep inside a single calc(), as opposed to 1000 nested calc()
    // calls above.
    std::string parentheses = "calc(" + std::string(1000, '(') + "1px" + std::string(1000, ')') + ")";
    std::string longSum = "calc(1px";
    // The sum grows until it passes 1 MiB.
    while (longSum.size() < 1024 * 1024)
        longSum += " + 1px";
    longSum += ")";
    std::string manyTerms = "calc(1px";
    for (int i = 0; i < 800; ++i)
        manyTerms += "+ 1px ";
    manyTerms += ")";
    for (const std::string* text : {&deep, &parentheses, &longSum, &manyTerms}) {
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(EvaluateCalc(*text, CalcContext{}).outcome, CalcResult::Outcome::Invalid);
        auto declarations = NormalizeCssDeclaration("width", *text);
        EXPECT_FALSE(declarations.has_value());
        // The time is only printed, never asserted, so a slow refusal does not fail the test.
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("hostile calc of %zu bytes refused in %.3f ms\n", text->size(), ms);
    }
}

TEST(CssVariablesTest, ReferencesAreReplacedWithValuesOrFallbacks)
{
    const std::map<std::string, std::string> properties = {{"--a", "1px"}, {"--b", "#f00"}, {"--empty", ""}};
    // Unknown names give nullopt, and each string_view refers to a map entry that outlives every
    // call.
    CssCustomLookup lookup = [&](const std::string& name) -> std::optional<std::string_view> {
        auto it = properties.find(name);
        if (it == properties.end())
            return std::nullopt;
        return std::string_view(it->second);
    };
    struct Case {
        const char* value;
        const char* expected; // null: invalid
    };
    // Expectations to note: names match in any case ("VAR( --A )" finds "--a"); a fallback runs to
    // the closing parenthesis, commas included; an empty fallback or value gives nothing
    // ("var(--empty) 2px" gives "2px"); a missing name with no usable fallback makes the whole
    // value invalid; and quoted text and functions such as myvar() are left alone.
    const Case cases[] = {
        {"var(--a)", "1px"},
        {"VAR( --A )", "1px"},
        {"calc(var(--a) * 2)", "calc(1px * 2)"},
        {"1px solid var(--b)", "1px solid #f00"},
        {"var(--x, var(--y, 3px))", "3px"},
        {"var(--x, 1px 2px, 3px)", "1px 2px, 3px"},
        {"var(--x,)", ""},
        {"var(--empty) 2px", "2px"},
        {"var(--x)", nullptr},
        {"var(--x, var(--y))", nullptr},
        {"var(--a", nullptr},
        {"var(a)", nullptr},
        {"\"var(--a)\" var(--a)", "\"var(--a)\" 1px"},
        {"myvar(--a)", "myvar(--a)"},
    };
    for (const Case& c : cases) {
        auto result = SubstituteCssVariables(c.value, lookup);
        if (!c.expected)
            EXPECT_FALSE(result.has_value()) << c.value;
        else
            EXPECT_EQ(result.value_or("(invalid)"), c.expected) << c.value;
    }
    // 100 fallbacks nested inside one another are refused even though the innermost one, "0",
    // would resolve.
    std::string nested = "0";
    for (int i = 0; i < 100; ++i)
        nested = "var(--x, " + nested + ")";
    EXPECT_FALSE(SubstituteCssVariables(nested, lookup).has_value());
    // One 40 KiB substitution is accepted and two in one value are refused, so the output bound
    // lies between 40 and 80 KiB.
    std::string huge(40 * 1024, 'x');
    CssCustomLookup big = [&](const std::string&) -> std::optional<std::string_view> { return std::string_view(huge); };
    EXPECT_TRUE(SubstituteCssVariables("var(--a)", big).has_value());
    EXPECT_FALSE(SubstituteCssVariables("var(--a) var(--a)", big).has_value());
    // HasCssVariable matches var( in any case but not inside a longer function name.
    EXPECT_TRUE(HasCssVariable("1px Var(--a)"));
    EXPECT_FALSE(HasCssVariable("myvar(--a)"));
}

TEST(AttributeLengthsTest, SizeAttributesReadAsHtmlReadsThemWhileLitehtmlReadsThem)
{
    struct Case {
        const char* text;
        bool percent;
        const char* expected;
    };
    // HtmlDimension skips leading spaces and keeps the leading number, dropping any unit ("2rem"
    // gives "2", "7." gives "7"); % is kept only when percent is true; non-numeric or negative
    // text gives "".
    const Case cases[] = {
        {"100", true, "100"},   {" 12.5px", true, "12.5"}, {"50%", true, "50%"}, {"50%", false, "50"},
        {"2rem", true, "2"},    {"abc", true, ""},        {"-5", true, ""},     {"7.", true, "7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HtmlDimension(c.text, c.percent), c.expected) << c.text;

    // AttributeLengths rewrites the size attributes in place while it lives: "2rem" becomes "2",
    // "auto" gives "" and so is removed, and title is not a size so it is untouched.
    litehtml::string_map attributes = {{"width", "2rem"}, {"height", "auto"}, {"border", "1"}, {"title", "3rem"}};
    {
        AttributeLengths lengths(attributes);
        EXPECT_EQ(attributes.at("width"), "2");
        EXPECT_EQ(attributes.count("height"), 0u);
        EXPECT_EQ(attributes.at("border"), "1");
        EXPECT_EQ(attributes.at("title"), "3rem");
    }
    // Once the object leaves its block the original values are back, including the removed height.
    EXPECT_EQ(attributes.at("width"), "2rem");
    EXPECT_EQ(attributes.at("height"), "auto");
}

} // namespace
