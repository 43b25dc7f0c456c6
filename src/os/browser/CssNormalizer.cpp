/*
 * Rewrites CSS text (whole style sheets, declaration lists or single declarations) into a form
 * litehtml can read, and drops what does not read. NormalizeCssStyleSheet walks the rules with
 * AppendRules, which hands each rule's block to AppendDeclarations; that splits the block at
 * top-level ';' and passes each piece to AppendDeclaration. AppendDeclaration strips comments and
 * `!important`, then calls NormalizeCssDeclaration, which keeps custom properties, defers var()
 * values, spreads global keywords over longhands, or expands by the property's grammar through
 * Expand. Values that can only be computed later are wrapped in calc() or framed as pending
 * shorthands, which ReadPendingShorthand reads back. NeedsComputedCss then tells which stored
 * values must wait for computed time.
 */
#include "os/browser/CssNormalizer.h"

#include <cstring>

#include "os/browser/CssCalc.h"
#include "os/browser/CssColor.h"
#include "os/browser/CssProperties.h"
#include "os/browser/CssSyntax.h"
#include "os/browser/CssVariables.h"

namespace os::browser {

namespace {

using Components = std::vector<CssComponent>;
using Kind = CssComponent::Kind;

// Frames a pending shorthand as marker, shorthand name, marker, value. SafeValue refuses any input
// value that holds this character, so no value taken from a page can pass for a pending one.
constexpr char kPendingMarker = '\x1f';
// Semicolon-separated keyword lists, looked up with CssKeyword.
constexpr std::string_view kBorderStyles = "none;hidden;dotted;dashed;solid;double;groove;ridge;inset;outset";
constexpr std::string_view kBorderWidths = "thin;medium;thick";

bool IsMathFunction(std::string_view name)
{
    // Compares exactly, so callers lower-case the name first.
    return name == "calc" || name == "min" || name == "max" || name == "clamp" || name == "-webkit-calc";
}

bool IsLengthUnit(std::string_view unit)
{
    // All lower case; callers pass units through LowerAscii. Percentages are not units here.
    static constexpr std::string_view kUnits[] = {"px", "em",   "rem",  "ex", "ch", "vw", "vh", "vmin",
                                                  "vmax", "pt", "pc", "in", "cm", "mm", "q"};
    for (std::string_view known : kUnits) {
        if (unit == known)
            return true;
    }
    return false;
}

// Whether a length in `unit` is handed on as calc() for computed time instead of as written: litehtml
// cannot convert rem (it crashes on it), ex, ch and q; and properties it does not read get px.
bool ResolvedLater(std::string_view unit, unsigned flags)
{
    // px is always kept as written, even under kCssOwnUnits. Examples: "2rem" with no flags gives
    // true, so it becomes calc(2rem); "3vw" gives true only with kCssViewportUnits; any other unit
    // gives true under kCssOwnUnits.
    if (unit == "px")
        return false;
    if (flags & kCssOwnUnits)
        return true;
    if (unit == "rem" || unit == "ex" || unit == "ch" || unit == "q")
        return true;
    // front() needs a non-empty unit. Both callers check IsLengthUnit first, and every unit in its
    // list has letters.
    return (flags & kCssViewportUnits) && unit.front() == 'v';
}

// The number of a number, percentage or dimension as written, without exponent (litehtml misreads those).
std::string NumberText(const CssComponent& c)
{
    // The token's text holds the number and its unit, so the unit's length (or the '%') is cut
    // from the end. For example "12.50px" gives "12.50", kept exactly as written.
    std::string_view text = c.text;
    if (c.kind == Kind::Dimension)
        text.remove_suffix(c.name.size());
    else if (c.kind == Kind::Percentage)
        text.remove_suffix(1);
    // Any exponent, as in "1e2%", makes the text be rebuilt from the parsed number instead.
    if (text.find_first_of("eE") != std::string_view::npos)
        return FormatCssNumber(c.number);
    return std::string(text);
}

// The text with the names of its functions in lower case (var(), calc() and colour functions are then
// found by a plain search); strings are left alone.
std::string LowerFunctionNames(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        // A quoted string is copied whole, escapes included; an unterminated one takes the rest of
        // the text.
        if (c == '"' || c == '\'') {
            std::size_t end = CssBlockEnd(text, i);
            end = end == std::string_view::npos ? text.size() : end + 1;
            out.append(text.substr(i, end - i));
            i = end;
        } else if (StartsCssIdent(text, i)) {
            std::size_t end = CssIdentEnd(text, i);
            std::string_view name = text.substr(i, end - i);
            // Only an identifier followed directly by '(' is a function name. For example
            // "VAR(--X)" becomes "var(--X)", and the custom property's name keeps its case.
            if (end < text.size() && text[end] == '(')
                out += LowerAscii(name);
            else
                out.append(name);
            i = end;
        } else {
            // Everything else is copied one character at a time.
            out += c;
            ++i;
        }
    }
    return out;
}

std::optional<std::string> ColorText(const CssComponent& c)
{
    // Only idents, hashes and functions can be colours; numbers, strings and blocks are never
    // taken for one.
    if (c.kind != Kind::Ident && c.kind != Kind::Hash && c.kind != Kind::Function)
        return std::nullopt;
    auto color = ParseCssColor(c.text);
    if (!color)
        return std::nullopt;
    return color->ToLayoutText();
}

// A math function checked as it will be computed, in the form the value layer computes: calc(...).
std::optional<std::string> MathText(const CssComponent& c, unsigned flags, bool& isLength)
{
    std::string name = LowerAscii(c.name);
    // Text longer than kMaxCalcText is refused before any evaluation.
    if (c.kind != Kind::Function || !IsMathFunction(name) || c.text.size() > kMaxCalcText)
        return std::nullopt;
    // Inner function names are lowered so that nested calc(), min() and var() are recognised
    // however they were written.
    std::string text = LowerFunctionNames(c.text);
    // The trial context only checks that the expression reads and finds its kind. Its value is
    // thrown away, so the percent base and viewport size are arbitrary nonzero sizes.
    CalcContext trial;
    trial.percentBase = 100;
    trial.viewportWidth = 1000;
    trial.viewportHeight = 1000;
    CalcResult result = EvaluateCalc(text, trial);
    // Refused when evaluation does not finish, or when the expression uses a percentage the
    // caller's flags do not allow.
    if (result.outcome != CalcResult::Outcome::Done || (result.usedPercent && !(flags & kCssPercent)))
        return std::nullopt;
    isLength = result.isLength;
    // Drops the eight-character "-webkit-" prefix, so the result is a plain calc(...).
    if (name == "-webkit-calc")
        return text.substr(8);
    // min(), max() and clamp() are wrapped: "max(1px,2em)" becomes "calc(max(1px,2em))".
    if (name != "calc")
        return "calc(" + text + ")";
    return text;
}

std::optional<std::string> KeywordText(const CssComponent& c, std::string_view keywords)
{
    if (c.kind != Kind::Ident)
        return std::nullopt;
    // An empty result means the word is not in the list. Otherwise the list's own spelling is
    // returned, not the page's.
    std::string_view keyword = CssKeyword(keywords, LowerAscii(c.name));
    if (keyword.empty())
        return std::nullopt;
    return std::string(keyword);
}

std::optional<std::string> LengthText(const CssComponent& c, unsigned flags, std::string_view keywords)
{
    // The sign only matters when negative values are not allowed. For example "-2px" without
    // kCssNegative is refused.
    bool negative = c.number < 0 && !(flags & kCssNegative);
    switch (c.kind) {
    case Kind::Ident:
        return KeywordText(c, keywords);
    case Kind::Number:
        // Zero needs no unit and is accepted for every length, whatever the flags.
        if (c.number == 0)
            return std::string("0");
        if (!(flags & kCssUnitless) || negative)
            return std::nullopt;
        return NumberText(c);
    case Kind::Percentage:
        if (!(flags & kCssPercent) || negative)
            return std::nullopt;
        return NumberText(c) + "%";
    case Kind::Dimension: {
        std::string unit = LowerAscii(c.name);
        // Non-length units such as deg or s are refused here.
        if (!IsLengthUnit(unit) || negative)
            return std::nullopt;
        // "2REM" becomes "calc(2rem)", while "2PX" becomes "2px".
        std::string text = NumberText(c) + unit;
        if (ResolvedLater(unit, flags))
            return "calc(" + text + ")";
        return text;
    }
    case Kind::Function: {
        bool isLength = false;
        auto text = MathText(c, flags, isLength);
        // A math function that yields a bare number passes only where unitless numbers do.
        if (!text || (!isLength && !(flags & kCssUnitless)))
            return std::nullopt;
        return text;
    }
    default:
        return std::nullopt;
    }
}

std::optional<std::string> NumberValueText(const CssComponent& c, unsigned flags, std::string_view keywords)
{
    switch (c.kind) {
    case Kind::Ident:
        return KeywordText(c, keywords);
    case Kind::Number:
        // The cast to long catches fractions: "2.5" is refused under kCssInteger, while "3" and
        // "3.0" pass.
        if ((c.number < 0 && !(flags & kCssNegative)) || ((flags & kCssInteger) && c.number != static_cast<long>(c.number)))
            return std::nullopt;
        return NumberText(c);
    case Kind::Percentage:
        // A percentage is stored as a fraction: "50%" is turned into the number 0.5. Negative
        // percentages are refused even under kCssNegative.
        if (!(flags & kCssPercent) || c.number < 0)
            return std::nullopt;
        return FormatCssNumber(c.number / 100);
    case Kind::Function: {
        bool isLength = false;
        // Flags of 0 refuse any percentage inside the expression. A result that is a length is
        // refused too.
        auto text = MathText(c, 0, isLength);
        if (!text || isLength)
            return std::nullopt;
        return text;
    }
    default:
        return std::nullopt;
    }
}

// Flag for Rewrite: math functions are passed on unchecked (a custom property's value is only tokens).
constexpr unsigned kUncheckedMath = 1u << 31;

// A value litehtml does not check (unknown properties, box-shadow, gradients ...) with its colours in the form
// litehtml reads, its units resolved where the property says so, and its math functions checked.
bool Rewrite(std::string_view text, unsigned flags, std::string& out)
{
    // If the value cannot be split into components, the whole value fails.
    auto components = SplitCssComponents(text);
    if (!components)
        return false;
    for (const CssComponent& c : *components) {
        // Whitespace between components comes back as exactly one space.
        if (c.spaced)
            out += ' ';
        // The colour check comes first, so rgb() and similar functions are replaced whole and
        // never reach the function case.
        std::optional<std::string> color = (flags & kCssColors) ? ColorText(c) : std::nullopt;
        if (color) {
            out += *color;
            continue;
        }
        switch (c.kind) {
        case Kind::Function: {
            std::string name = LowerAscii(c.name);
            if (IsMathFunction(name) && !(flags & kUncheckedMath)) {
                bool isLength = false;
                // Percentages and unitless results are allowed here, because the property itself
                // is not checked. Any math function that fails makes the whole value fail.
                auto math = MathText(c, flags | kCssPercent | kCssUnitless, isLength);
                if (!math)
                    return false;
                out += *math;
                break;
            }
            // Other functions keep their lowered name, and their arguments are rewritten
            // recursively with the same flags, including kUncheckedMath.
            out += name;
            out += '(';
            if (!Rewrite(c.body, flags, out))
                return false;
            out += ')';
            break;
        }
        case Kind::Dimension: {
            std::string unit = LowerAscii(c.name);
            std::string number = NumberText(c) + unit;
            // Non-length dimensions are kept, only with their exponent rewritten; length units are
            // wrapped exactly as in LengthText.
            out += IsLengthUnit(unit) && ResolvedLater(unit, flags) ? "calc(" + number + ")" : number;
            break;
        }
        case Kind::Number:
            out += NumberText(c);
            break;
        case Kind::Percentage:
            out += NumberText(c) + "%";
            break;
        case Kind::Url:
            // litehtml splits declarations at every ';', even inside an unquoted data: address.
            if (c.body.find(';') != std::string_view::npos)
                out += "url(\"" + std::string(c.body) + "\")";
            else
                out.append(c.text);
            break;
        // A bracketed block keeps its own opening and closing characters around its rewritten
        // body.
        case Kind::Block:
            out += c.text.front();
            if (!Rewrite(c.body, flags, out))
                return false;
            out += c.text.back();
            break;
        default:
            // Strings, delimiters and other tokens are copied as written.
            out.append(c.text);
            break;
        }
    }
    return true;
}

using Declarations = std::vector<CssDeclaration>;

// Values for top, right, bottom and left from one to four given ones.
bool FourSides(const Components& components, const std::function<std::optional<std::string>(const CssComponent&)>& read,
               std::string_view longhands, Declarations& out)
{
    // One to four values are allowed; anything else fails without adding a declaration.
    if (components.empty() || components.size() > 4)
        return false;
    std::vector<std::string> values;
    for (const CssComponent& c : components) {
        auto value = read(c);
        if (!value)
            return false;
        values.push_back(*value);
    }
    // Each row, chosen by the value count, picks a given value for top, right, bottom and left.
    // For example "1px 2px 3px" uses row {0,1,2,1}: top 1px, right 2px, bottom 3px, and left
    // repeats right as 2px.
    static constexpr int kPick[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
    for (int side = 0; side < 4; ++side)
        out.push_back({std::string(CssListItem(longhands, side)), values[kPick[values.size() - 1][side]]});
    return true;
}

bool Border(const Components& components, const CssProperty& property, Declarations& out)
{
    // A border shorthand has at most three parts, one width, one style and one colour.
    if (components.empty() || components.size() > 3)
        return false;
    std::optional<std::string> width, style, color;
    // Each part is tried as a style, then as a width, then as a colour, and takes the first slot
    // that fits and is still empty. A repeated part such as "solid solid" fails, because the
    // second "solid" fits no free slot.
    for (const CssComponent& c : components) {
        if (auto s = KeywordText(c, kBorderStyles); s && !style)
            style = s;
        else if (auto w = LengthText(c, 0, kBorderWidths); w && !width)
            width = w;
        else if (auto col = ColorText(c); col && !color)
            color = col;
        else
            return false;
    }
    // What the shorthand leaves out takes its initial value.
    const std::string values[3] = {width.value_or("medium"), style.value_or("none"), color.value_or("currentcolor")};
    // The longhands are taken in width, style, colour groups, so i % 3 gives every group the same
    // three values.
    for (int i = 0;; ++i) {
        std::string_view longhand = CssListItem(property.longhands, i);
        if (longhand.empty())
            break;
        out.push_back({std::string(longhand), values[i % 3]});
    }
    return true;
}

bool Radius(const Components& components, Declarations& out)
{
    // Components before the '/' are the horizontal radii, those after it the vertical ones.
    Components horizontal, vertical;
    bool slash = false;
    for (const CssComponent& c : components) {
        if (c.kind == Kind::Delim && c.text == "/") {
            if (slash)
                return false;
            slash = true;
        } else {
            (slash ? vertical : horizontal).push_back(c);
        }
    }
    // A trailing '/' with nothing after it fails; so does a second '/'. A value with nothing
    // before the '/' fails later, in FourSides.
    if (slash && vertical.empty())
        return false;
    auto read = [](const CssComponent& c) { return LengthText(c, kCssPercent, ""); };
    static constexpr std::string_view kX =
        "border-top-left-radius-x;border-top-right-radius-x;border-bottom-right-radius-x;border-bottom-left-radius-x";
    static constexpr std::string_view kY =
        "border-top-left-radius-y;border-top-right-radius-y;border-bottom-right-radius-y;border-bottom-left-radius-y";
    // Without a slash the vertical radii repeat the horizontal ones. For example "10px / 5px" sets
    // every -x longhand to 10px and every -y longhand to 5px.
    return FourSides(horizontal, read, kX, out) && FourSides(slash ? vertical : horizontal, read, kY, out);
}

// One or two values: the first for both longhands, or one each.
bool Pair(const Components& components, const std::function<std::optional<std::string>(const CssComponent&)>& read,
          std::string_view longhands, Declarations& out)
{
    // With one component, front and back are the same, so both longhands get that one value.
    if (components.empty() || components.size() > 2)
        return false;
    auto first = read(components.front());
    auto second = read(components.back());
    if (!first || !second)
        return false;
    out.push_back({std::string(CssListItem(longhands, 0)), *first});
    out.push_back({std::string(CssListItem(longhands, 1)), *second});
    return true;
}

bool Font(std::string_view value, const Components& components, Declarations& out)
{
    // Whatever the shorthand leaves out is emitted as normal.
    std::string style = "normal", variant = "normal", weight = "normal", lineHeight = "normal";
    static constexpr std::string_view kStretch = "ultra-condensed;extra-condensed;condensed;semi-condensed;"
                                                 "semi-expanded;expanded;extra-expanded;ultra-expanded";
    std::size_t i = 0;
    // At most four leading components are read as style, variant, weight or stretch before the
    // size.
    for (; i < components.size() && i < 4; ++i) {
        const CssComponent& c = components[i];
        // A number is a weight only when something follows it. It must be an integer from 1 to
        // 1000. A number in last place falls through to be read as the size.
        if (c.kind == Kind::Number && i + 1 < components.size()) {
            auto w = NumberValueText(c, kCssInteger, "");
            if (!w || c.number < 1 || c.number > 1000)
                return false;
            weight = *w;
            continue;
        }
        if (c.kind != Kind::Ident)
            break;
        std::string word = LowerAscii(c.name);
        // "normal" and the stretch keywords are accepted, but nothing is emitted for them.
        if (word == "normal" || !CssKeyword(kStretch, word).empty())
            continue;
        if (word == "italic" || word == "oblique")
            style = "italic";
        else if (word == "small-caps")
            variant = word;
        else if (word == "bold" || word == "bolder" || word == "lighter")
            weight = word;
        else
            break;
    }
    const CssProperty* fontSize = FindCssProperty("font-size");
    const CssProperty* lineHeightProperty = FindCssProperty("line-height");
    // A size is required; a font with nothing after its prefix fails.
    if (i >= components.size())
        return false;
    auto size = LengthText(components[i++], fontSize->flags, fontSize->keywords);
    if (!size)
        return false;
    // A '/' after the size brings a line-height, read by that property's own rules.
    if (i < components.size() && components[i].kind == Kind::Delim && components[i].text == "/") {
        if (i + 1 >= components.size())
            return false;
        auto height = LengthText(components[i + 1], lineHeightProperty->flags, lineHeightProperty->keywords);
        if (!height)
            return false;
        lineHeight = *height;
        i += 2;
    }
    if (i >= components.size())
        return false;
    // The family is the rest of the original text, starting at the family's first component, so
    // commas and quotes stay as written. This needs the components to point into `value`, which
    // holds because Expand splits that same text. For example "italic bold 12px/20px Arial,
    // sans-serif" gives family "Arial, sans-serif".
    std::string_view family = TrimCss(value.substr(static_cast<std::size_t>(components[i].text.data() - value.data())));
    // All six longhands are always written out, so any part left unsaid is reset.
    out.push_back({"font-style", style});
    out.push_back({"font-variant", variant});
    out.push_back({"font-weight", weight});
    out.push_back({"font-size", *size});
    out.push_back({"line-height", lineHeight});
    out.push_back({"font-family", std::string(family)});
    return true;
}

// Whether each part of a background (or of its layers) is something a background holds: a colour, an image,
// a position or size, a repeat, attachment or box keyword. litehtml would take anything else for a colour and
// paint black.
bool BackgroundParts(const Components& components)
{
    static constexpr std::string_view kKeywords =
        "none;left;right;top;bottom;center;repeat;repeat-x;repeat-y;no-repeat;space;round;scroll;fixed;local;"
        "border-box;padding-box;content-box;text;auto;cover;contain";
    for (const CssComponent& c : components) {
        switch (c.kind) {
        case Kind::Ident:
            // An identifier must be a background keyword or a colour name.
            if (CssKeyword(kKeywords, LowerAscii(c.name)).empty() && !ColorText(c))
                return false;
            break;
        case Kind::Hash:
            if (!ColorText(c))
                return false;
            break;
        case Kind::Function: {
            std::string name = LowerAscii(c.name);
            // Any function with "gradient" in its name counts as an image, so the linear, radial
            // and repeating forms pass without their arguments being read.
            bool image = name == "url" || name == "image" || name == "image-set" || name == "cross-fade" ||
                         name.find("gradient") != std::string::npos;
            bool isLength = false;
            // A math function passes only if it reads, with percentages allowed.
            if (!image && !ColorText(c) && !(IsMathFunction(name) && MathText(c, kCssPercent, isLength)))
                return false;
            break;
        }
        case Kind::Dimension:
            if (!IsLengthUnit(LowerAscii(c.name)))
                return false;
            break;
        case Kind::Delim:
            // '/' separates position from size, and ',' separates layers.
            if (c.text != "/" && c.text != ",")
                return false;
            break;
        case Kind::Url:
        case Kind::Number:
        case Kind::Percentage:
            break;
        // Strings and any other token make the whole background fail.
        default:
            return false;
        }
    }
    return true;
}

void PendingLonghands(const CssProperty& property, std::string_view text, Declarations& out)
{
    // Every longhand gets the same marker-framed text, holding the shorthand's name and its full
    // value, so it can be split once it has been computed.
    for (int i = 0;; ++i) {
        std::string_view longhand = CssListItem(property.longhands, i);
        if (longhand.empty())
            return;
        out.push_back({std::string(longhand), PendingShorthand(property.name, text)});
    }
}

bool Expand(const CssProperty& property, const std::string& name, std::string_view value, const Components& components,
            Declarations& out)
{
    // A property's flags and keyword list are passed on to each reader below.
    unsigned flags = property.flags;
    std::string_view keywords = property.keywords;
    auto single = [&](std::optional<std::string> text) {
        // Single-value grammars refuse more than one component.
        if (components.size() != 1 || !text)
            return false;
        out.push_back({name, *text});
        return true;
    };
    switch (property.grammar) {
    case CssGrammar::Color:
        return single(ColorText(components.front()));
    case CssGrammar::Length:
        if (flags & kCssTwoValues) {
            // Two-value lengths are joined with one space: "1px 2px" stays "1px 2px". Each half
            // must read on its own.
            if (components.size() > 2)
                return false;
            std::string text;
            for (const CssComponent& c : components) {
                auto length = LengthText(c, flags, keywords);
                if (!length)
                    return false;
                text += text.empty() ? *length : " " + *length;
            }
            out.push_back({name, text});
            return true;
        }
        return single(LengthText(components.front(), flags, keywords));
    case CssGrammar::Number:
        return single(NumberValueText(components.front(), flags, keywords));
    case CssGrammar::Keyword:
        // With two keywords the second must be valid, but only the first is stored.
        if ((flags & kCssTwoValues) && components.size() == 2 && !KeywordText(components.back(), keywords))
            return false;
        if (components.size() == 2 && (flags & kCssTwoValues)) {
            // An empty value here means the first component was no keyword, and the declaration
            // fails.
            out.push_back({name, KeywordText(components.front(), keywords).value_or("")});
            return !out.back().value.empty();
        }
        return single(KeywordText(components.front(), keywords));
    case CssGrammar::Family:
        // The family list is kept as written, without being checked.
        out.push_back({name, std::string(value)});
        return true;
    case CssGrammar::Box:
        return FourSides(components, [&](const CssComponent& c) { return LengthText(c, flags, keywords); },
                         property.longhands, out);
    case CssGrammar::BoxStyle:
        return FourSides(components, [&](const CssComponent& c) { return KeywordText(c, keywords); },
                         property.longhands, out);
    case CssGrammar::BoxColor:
        // ColorText has the reader's signature, so it is passed directly.
        return FourSides(components, ColorText, property.longhands, out);
    case CssGrammar::Border:
    case CssGrammar::BorderSide:
        return Border(components, property, out);
    case CssGrammar::Radius:
        return Radius(components, out);
    case CssGrammar::CornerRadius:
        return Pair(components, [](const CssComponent& c) { return LengthText(c, kCssPercent, ""); },
                    property.longhands, out);
    case CssGrammar::Spacing:
        return Pair(components, [](const CssComponent& c) { return LengthText(c, 0, ""); }, property.longhands, out);
    case CssGrammar::Font:
        return Font(value, components, out);
    case CssGrammar::Expanded:
    case CssGrammar::Other: {
        // A background is checked part by part first, because litehtml takes anything it does not
        // know for a colour.
        if (name == "background" && !BackgroundParts(components))
            return false;
        std::string text;
        if (!Rewrite(value, flags, text))
            return false;
        // litehtml expands these shorthands by splitting the text: a math function must be computed first.
        if (property.grammar == CssGrammar::Expanded && text.find("calc(") != std::string::npos)
            PendingLonghands(property, text, out);
        else
            out.push_back({name, text});
        return true;
    }
    }
    // A grammar with no case here fails.
    return false;
}

bool IsGlobalKeyword(std::string_view word)
{
    // Callers pass the word lower-cased.
    return word == "inherit" || word == "initial" || word == "unset" || word == "revert" || word == "revert-layer";
}

// Characters that would change how litehtml splits the declaration text it is given, outside strings (and
// unquoted url()s, which are given to litehtml quoted).
bool SafeValue(std::string_view value)
{
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        // An unquoted url( is skipped to its first ')', so a ';' inside a data address is allowed.
        // The i + 4 bound makes sure the character after "url(" exists. A url( that never closes
        // fails.
        if ((c == 'u' || c == 'U') && i + 4 < value.size() && EqualsIgnoringCase(value.substr(i, 4), "url(") &&
            value[i + 4] != '"' && value[i + 4] != '\'') {
            i = value.find(')', i);
            if (i == std::string_view::npos)
                return false;
        } else if (c == '"' || c == '\'') {
            // Quoted strings are skipped; an unterminated one fails.
            i = CssBlockEnd(value, i);
            if (i == std::string_view::npos)
                return false;
        } else if (c == '!' || c == ';' || c == '{' || c == '}' || c == kPendingMarker) {
            return false;
        }
    }
    return true;
}

// The index of the first character of `text` at or after `at` that is one of `stops` outside strings,
// comments and round or square brackets (npos when there is none). Brackets are only counted here, to any
// depth: a value nested too deep to read must not take the declarations after it along when it is dropped.
std::size_t FindTopLevel(std::string_view text, std::size_t at, std::string_view stops)
{
    std::size_t depth = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
        char c = text[i];
        // Stops are only looked for at depth 0, before the bracket checks. A closing bracket at
        // depth 0 is ignored rather than counted below zero. For example, in "a(b;c);d" with stops
        // ";" the result is 6.
        if (depth == 0 && stops.find(c) != std::string_view::npos)
            return i;
        // Strings and comments are jumped over. An unterminated one ends the search with npos.
        if (c == '"' || c == '\'' || (c == '/' && i + 1 < text.size() && text[i + 1] == '*')) {
            i = CssBlockEnd(text, i);
            if (i == std::string_view::npos)
                return i;
        } else if (c == '\\') {
            ++i;
        } else if (c == '(' || c == '[') {
            ++depth;
        } else if ((c == ')' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return std::string_view::npos;
}

// Where the bracket that opens at `at` closes, brackets of every kind counted to any depth (strings and
// comments skipped); npos when it does not close.
std::size_t CountedBlockEnd(std::string_view text, std::size_t at)
{
    std::size_t depth = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"' || c == '\'' || (c == '/' && i + 1 < text.size() && text[i + 1] == '*')) {
            i = CssBlockEnd(text, i);
            if (i == std::string_view::npos)
                return i;
        } else if (c == '\\') {
            ++i;
        } else if (c == '(' || c == '[' || c == '{') {
            // All three bracket kinds are counted as one depth and are not paired by kind. `at` is
            // expected to be on an opening bracket. For example "{a(b)}" from 0 returns 5.
            ++depth;
        } else if ((c == ')' || c == ']' || c == '}') && --depth == 0) {
            return i;
        }
    }
    return std::string_view::npos;
}

std::string StripComments(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"' || c == '\'') {
            std::size_t end = CssBlockEnd(text, i);
            // An unterminated string is copied through to the end of the text.
            end = end == std::string_view::npos ? text.size() - 1 : end;
            out.append(text.substr(i, end + 1 - i));
            i = end;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            std::size_t end = text.find("*/", i + 2);
            // A comment that never closes drops everything after it.
            if (end == std::string_view::npos)
                break;
            i = end + 1;
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

void AppendDeclaration(std::string_view text, std::string& out)
{
    std::string stripped;
    // Comments are stripped only when the text has any, which saves a copy for most declarations.
    if (text.find("/*") != std::string_view::npos) {
        stripped = StripComments(text);
        text = stripped;
    }
    // The first colon splits name from value; later colons, such as one in a url, stay in the
    // value.
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return;
    std::string_view name = text.substr(0, colon);
    std::string_view value = text.substr(colon + 1);
    bool important = false;
    // A top-level '!' must be followed by nothing but "important" (any case, spaces trimmed).
    // Otherwise the whole declaration is dropped.
    if (std::size_t bang = FindTopLevel(value, 0, "!"); bang != std::string_view::npos) {
        if (!EqualsIgnoringCase(TrimCss(value.substr(bang + 1)), "important"))
            return;
        important = true;
        value = value.substr(0, bang);
    }
    auto declarations = NormalizeCssDeclaration(name, value);
    if (!declarations)
        return;
    // A shorthand may give several declarations; each is written as name:value; and each carries
    // the !important.
    for (const CssDeclaration& declaration : *declarations) {
        out += declaration.name;
        out += ':';
        out += declaration.value;
        if (important)
            out += " !important";
        out += ';';
    }
}

void AppendDeclarations(std::string_view block, std::string& out)
{
    std::size_t i = 0;
    while (i < block.size()) {
        // A piece ends at a top-level ';', or at a '{' that opens a nested rule.
        std::size_t end = FindTopLevel(block, i, ";{");
        if (end == std::string_view::npos) {
            // A bracket that does not close: the rest is one declaration, which will not read.
            AppendDeclaration(block.substr(i), out);
            return;
        }
        if (block[end] == '{') {
            // A nested rule: litehtml has no use for it, and what precedes it is its selector.
            std::size_t close = CountedBlockEnd(block, end);
            if (close == std::string_view::npos)
                return;
            i = close + 1;
            continue;
        }
        AppendDeclaration(block.substr(i, end - i), out);
        i = end + 1;
    }
}

std::string_view AtKeyword(std::string_view prelude)
{
    // The prelude starts with '@', so the name runs from index 1 to the end of the identifier:
    // "@media screen" gives "media".
    std::size_t end = CssIdentEnd(prelude, 1);
    return prelude.substr(1, end - 1);
}

void AppendRules(std::string_view sheet, std::string& out, int depth)
{
    std::size_t i = 0;
    while (i < sheet.size()) {
        char c = sheet[i];
        // Stray spaces, ';' and '}' between rules are skipped one at a time.
        if (IsCssSpace(c) || c == ';' || c == '}') {
            ++i;
            continue;
        }
        if (sheet.compare(i, 2, "/*") == 0) {
            std::size_t end = sheet.find("*/", i + 2);
            i = end == std::string_view::npos ? sheet.size() : end + 2;
            continue;
        }
        // HTML comment markers at rule level are skipped.
        if (sheet.compare(i, 4, "<!--") == 0 || sheet.compare(i, 3, "-->") == 0) {
            i += sheet[i] == '<' ? 4 : 3;
            continue;
        }
        // A prelude ends at a top-level '{', ';' or '}'. With none of these, the rest of the sheet
        // is dropped.
        std::size_t end = FindTopLevel(sheet, i, "{;}");
        if (end == std::string_view::npos)
            return;
        std::string prelude = StripComments(TrimCss(sheet.substr(i, end - i)));
        // A lone "@" does not count as an at-rule.
        bool atRule = prelude.size() > 1 && prelude.front() == '@';
        // A statement without a block is kept only if it is an at-rule ending in ';', with its
        // prelude normalized like a media query; any other statement is dropped.
        if (sheet[end] != '{') {
            if (atRule && sheet[end] == ';')
                out += NormalizeCssMediaQuery(prelude) + ";";
            i = end + 1;
            continue;
        }
        // The closing brace is found by counting, so brackets inside the block's values cannot end
        // it early.
        std::size_t close = CountedBlockEnd(sheet, end);
        if (close == std::string_view::npos) {
            // A block left open at the end of the sheet ends there (only a rule's declarations are read).
            if (!atRule) {
                out += prelude + "{";
                AppendDeclarations(sheet.substr(end + 1), out);
                out += "}";
            }
            return;
        }
        std::string_view body = sheet.substr(end + 1, close - end - 1);
        if (!atRule) {
            out += prelude + "{";
            AppendDeclarations(body, out);
            out += "}";
        } else if (std::string keyword = LowerAscii(AtKeyword(prelude)); keyword == "media" && depth < kMaxCssNesting) {
            out += NormalizeCssMediaQuery(prelude) + "{";
            AppendRules(body, out, depth + 1);
            out += "}";
        } else if (keyword == "layer" && depth < kMaxCssNesting) {
            // Layers order the cascade; their rules apply all the same.
            AppendRules(body, out, depth + 1);
        } else {
            // Any other at-rule, and any @media or @layer past the nesting limit, is copied
            // exactly as it appears in the sheet, comments included.
            out.append(sheet.substr(i, close + 1 - i));
        }
        i = close + 1;
    }
}

} // namespace

std::string NormalizeCssStyleSheet(std::string_view sheet)
{
    // A fixed three-byte prefix is removed before the rules are read.
    if (sheet.substr(0, 3) == "\xEF\xBB\xBF")
        sheet.remove_prefix(3);
    std::string out;
    // Normalizing can lengthen the text, through calc() wrapping and expanded longhands, so a
    // quarter more room is reserved.
    out.reserve(sheet.size() + sheet.size() / 4);
    AppendRules(sheet, out, 0);
    return out;
}

std::string NormalizeCssDeclarations(std::string_view declarations)
{
    std::string out;
    // Reads a bare declaration list, with no selectors or rules around it.
    out.reserve(declarations.size() + 16);
    AppendDeclarations(declarations, out);
    return out;
}

std::optional<std::vector<CssDeclaration>> NormalizeCssDeclaration(std::string_view rawName, std::string_view rawValue)
{
    std::string_view name = TrimCss(rawName);
    std::string_view value = TrimCss(rawValue);
    // The name must be exactly one identifier, and both parts must be non-empty once trimmed. The
    // value must pass SafeValue.
    if (name.empty() || value.empty() || !StartsCssIdent(name, 0) || CssIdentEnd(name, 0) != name.size() ||
        !SafeValue(value))
        return std::nullopt;
    std::string lowerName = LowerAscii(name);
    auto components = SplitCssComponents(value);
    if (!components || components->empty())
        return std::nullopt;
    Declarations out;
    // Custom properties get only unit rewriting. The flags hold nothing but kUncheckedMath, so
    // colours stay as written and only rem, ex, ch and q lengths are wrapped.
    if (lowerName.compare(0, 2, "--") == 0) {
        // Kept as written but for the units litehtml cannot convert: ::before and ::after boxes substitute
        // custom properties themselves.
        std::string text;
        if (!Rewrite(value, kUncheckedMath, text))
            return std::nullopt;
        out.push_back({lowerName, text});
        return out;
    }
    const CssProperty* property = FindCssProperty(lowerName);
    bool shorthand = property && !property->longhands.empty();
    // A var() value cannot be checked until it is substituted. It is kept with its function names
    // lowered, and a shorthand becomes pending longhands.
    if (HasCssVariable(value)) {
        std::string text = LowerFunctionNames(value);
        if (shorthand)
            PendingLonghands(*property, text, out);
        else
            out.push_back({lowerName, text});
        return out;
    }
    // A global keyword standing alone goes to each longhand of a shorthand, or to the property
    // itself, with revert-layer treated as revert.
    if (components->size() == 1 && components->front().kind == Kind::Ident) {
        std::string word = LowerAscii(components->front().name);
        if (IsGlobalKeyword(word)) {
            if (word == "revert-layer")
                word = "revert";
            for (int i = 0; shorthand && !CssListItem(property->longhands, i).empty(); ++i)
                out.push_back({std::string(CssListItem(property->longhands, i)), word});
            if (!shorthand)
                out.push_back({lowerName, word});
            return out;
        }
    }
    // Unknown properties are rewritten under the Other grammar with kCssOwnUnits, so every non-px
    // length among them becomes calc().
    static constexpr CssProperty kUnknown{"", CssGrammar::Other, kCssOwnUnits, "", ""};
    if (!Expand(property ? *property : kUnknown, lowerName, value, *components, out))
        return std::nullopt;
    return out;
}

std::string NormalizeCssMediaQuery(std::string_view query)
{
    // Relative lengths in media queries refer to the initial font.
    CalcContext initial;
    // Lengths in the query are computed against a default CalcContext.
    return CalcInPixels(query, initial);
}

std::string PendingShorthand(std::string_view shorthand, std::string_view value)
{
    std::string text;
    text.reserve(shorthand.size() + value.size() + 2);
    // For example, shorthand "margin" with value "calc(1px) 2px" gives marker, "margin", marker,
    // "calc(1px) 2px". ReadPendingShorthand splits it back into those two parts.
    text += kPendingMarker;
    text.append(shorthand);
    text += kPendingMarker;
    text.append(value);
    return text;
}

bool ReadPendingShorthand(std::string_view value, std::string_view& shorthand, std::string_view& text)
{
    // A value without the leading marker is an ordinary value.
    if (value.empty() || value.front() != kPendingMarker)
        return false;
    std::size_t second = value.find(kPendingMarker, 1);
    if (second == std::string_view::npos)
        return false;
    // Both outputs point into `value`, so they are only valid while it lives.
    shorthand = value.substr(1, second - 1);
    text = value.substr(second + 1);
    return true;
}

bool NeedsComputedCss(const char* value)
{
    // A null or empty value never needs computing.
    if (!value || !*value)
        return false;
    switch (value[0]) {
    // Pending shorthands always wait for computed time.
    case kPendingMarker:
        return true;
    case 'i':
        // Only an exact match counts; "initialize" does not.
        if (std::strcmp(value, "initial") == 0)
            return true;
        break;
    case 'u':
        if (std::strcmp(value, "unset") == 0)
            return true;
        break;
    case 'r':
        if (std::strcmp(value, "revert") == 0)
            return true;
        break;
    default:
        break;
    }
    for (const char* p = value; *p; ++p) {
        // Finds var( and calc( anywhere, case-sensitively; the normalizer has already lowered
        // function names. A -webkit-calc( also matches, since it ends in calc(.
        if (*p == '(') {
            std::size_t before = static_cast<std::size_t>(p - value);
            if ((before >= 3 && std::memcmp(p - 3, "var", 3) == 0) || (before >= 4 && std::memcmp(p - 4, "calc", 4) == 0))
                return true;
        } else if (*p == 'c' && std::strncmp(p, "currentcolor", 12) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace os::browser
