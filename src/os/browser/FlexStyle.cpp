/*
 * Turns the text of a box's flex declarations into FlexContainerStyle and FlexItemStyle values.
 * Each property's text is lower-cased and split into words by Tokens, which keeps a math function
 * as one word. Small parsers then accept one keyword, factor or length per word. They write their
 * output only on success, so a value they reject leaves the field as it was. The readers look up
 * shorthands before longhands, and grid-prefixed names before the standard ones, so when both are
 * valid the later lookup wins.
 */
#include "os/browser/FlexStyle.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "os/browser/CssCalc.h"

namespace os::browser {

namespace {

// Flex factors and orders beyond these bounds change nothing a page can show and could only overflow sums.
constexpr double kMaximumFactor = 1e9;
// Orders are clamped to plus or minus this before being narrowed to int, so any long that strtol
// returns fits.
constexpr long kMaximumOrder = 1000000;

// A null text gives an empty string; the readers below rely on this when they pass a lookup that
// found nothing straight to Tokens.
std::string Lower(const char* text)
{
    std::string lower = text ? text : "";
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The words of a value, split at blanks outside parentheses (a math function is one word).
std::vector<std::string> Tokens(const char* text)
{
    std::vector<std::string> tokens;
    std::string token;
    // Counts open parentheses so that blanks inside a function stay in its word: "calc(50% - 8px)
    // 1" gives "calc(50% - 8px)" and "1". A stray ')' at depth zero is kept as a character and
    // does not make the depth negative.
    int depth = 0;
    for (char c : Lower(text)) {
        if (depth == 0 && std::isspace(static_cast<unsigned char>(c))) {
            // Runs of blanks produce no empty words, because an empty token is never pushed.
            if (!token.empty())
                tokens.push_back(std::move(token));
            token.clear();
            continue;
        }
        if (c == '(')
            ++depth;
        else if (c == ')' && depth > 0)
            --depth;
        token += c;
    }
    if (!token.empty())
        tokens.push_back(std::move(token));
    return tokens;
}

// A plain non-negative number ("1", "0.5", "2e1"); false for anything else, including NaN and infinities.
bool ParseFactor(const std::string& token, double& value)
{
    // The first-character test turns away signs, keywords and words strtod would read as
    // infinities or NaN ("-1", "auto", "inf") before parsing.
    if (token.empty() || !(std::isdigit(static_cast<unsigned char>(token[0])) || token[0] == '.' || token[0] == '+'))
        return false;
    char* end = nullptr;
    double number = std::strtod(token.c_str(), &end);
    // The whole word must be the number, so "1px" fails here and is left for ParseBasis; "2e1"
    // gives 20.
    if (end != token.c_str() + token.size() || !std::isfinite(number) || number < 0)
        return false;
    value = std::min(number, kMaximumFactor);
    return true;
}

// A length or a percentage: a finite number with a CSS unit, or a bare zero.
bool ParseLength(const std::string& token, litehtml::css_length& length, bool allowNegative)
{
    if (token.empty())
        return false;
    char* end = nullptr;
    double number = std::strtod(token.c_str(), &end);
    // An end equal to the start means no number was read at all.
    if (end == token.c_str() || !std::isfinite(number) || (!allowNegative && number < 0))
        return false;
    std::string unit(end);
    // Without a unit, only zero is a length: "0" becomes 0px, while "5" fails.
    if (unit.empty()) {
        if (number != 0)
            return false;
        length.set_value(0, litehtml::css_units_px);
        return true;
    }
    // value_index gives -1 for a unit that is not in css_units_strings, so unknown units fail here
    // along with none; dpi and dpcm are resolutions, not lengths. "50%" gives 50 percent.
    int index = litehtml::value_index(unit.c_str(), css_units_strings, -1);
    if (index <= litehtml::css_units_none || index == litehtml::css_units_dpi || index == litehtml::css_units_dpcm)
        return false;
    length.set_value(static_cast<float>(number), static_cast<litehtml::css_units>(index));
    return true;
}

// A non-negative length or percentage, or a math function giving one. A math function without a percentage is
// worked out at once; one with a percentage is kept for layout. (Negative results are clamped there: CSS
// clamps what a math function gives to the range its property allows.)
bool ParseFlexLength(const std::string& token, FlexLength& length)
{
    std::size_t open = token.find('(');
    if (open == std::string::npos) {
        litehtml::css_length plain;
        if (!ParseLength(token, plain, false))
            return false;
        length = FlexLength{plain, {}};
        return true;
    }
    // Only the four math function names are accepted; any other function-like word fails.
    std::string name = token.substr(0, open);
    if (name != "calc" && name != "min" && name != "max" && name != "clamp")
        return false;
    // With no percentage base, a function that has a percentage in it reports NeedsPercentBase
    // instead of a value.
    CalcResult result = EvaluateCalc(token, CalcContext{});
    // Trying again with a base of 100 only checks that the function yields a length. The text is
    // then kept, because its value depends on the container: "calc(50% - 8px)" is stored as math.
    if (result.outcome == CalcResult::Outcome::NeedsPercentBase) {
        CalcContext sized;
        sized.percentBase = 100;
        if (!EvaluateCalc(token, sized).isLength)
            return false;
        length = FlexLength{{}, token};
        return true;
    }
    // Anything else that did not finish, or whose result is not a length, is rejected.
    if (result.outcome != CalcResult::Outcome::Done || !result.isLength)
        return false;
    litehtml::css_length pixels;
    // A negative result is clamped to zero here: "calc(10px - 20px)" becomes 0px.
    pixels.set_value(static_cast<float>(std::max(0.0, result.value)), litehtml::css_units_px);
    length = FlexLength{pixels, {}};
    return true;
}

bool ParseBasis(const std::string& token, FlexLength& basis)
{
    // auto and content are stored as predefined lengths carrying the FlexBasisKeyword values that
    // FlexLength::IsKeyword and layout test for.
    if (token == "auto" || token == "content") {
        basis = FlexLength{};
        basis.length.predef(token == "auto" ? kFlexBasisAuto : kFlexBasisContent);
        return true;
    }
    return ParseFlexLength(token, basis);
}

// The keyword of an alignment value, without the overflow-safety and baseline-position words CSS allows.
std::string AlignmentWord(const char* text)
{
    std::string word;
    // Keeps the last word that is not a modifier: "safe center" gives "center", and "last
    // baseline" gives "baseline".
    for (const std::string& token : Tokens(text)) {
        if (token != "safe" && token != "unsafe" && token != "first" && token != "last")
            word = token;
    }
    return word;
}

// forContent selects align-content's set of values: the space-* values are accepted, baseline
// falls back to Start, and auto is rejected. For items, auto is accepted and the space-* values
// are rejected. On false, `align` is left unchanged.
bool ParseAlign(const char* text, FlexAlign& align, bool forContent)
{
    std::string word = AlignmentWord(text);
    if (word == "flex-start" || word == "start" || word == "self-start")
        align = FlexAlign::Start;
    else if (word == "flex-end" || word == "end" || word == "self-end")
        align = FlexAlign::End;
    else if (word == "center")
        align = FlexAlign::Center;
    else if (word == "stretch" || word == "normal")
        align = FlexAlign::Stretch;
    else if (word == "baseline")
        align = forContent ? FlexAlign::Start : FlexAlign::Baseline;
    else if (forContent && word == "space-between")
        align = FlexAlign::SpaceBetween;
    else if (forContent && word == "space-around")
        align = FlexAlign::SpaceAround;
    else if (forContent && word == "space-evenly")
        align = FlexAlign::SpaceEvenly;
    else if (!forContent && word == "auto")
        align = FlexAlign::Auto;
    else
        return false;
    return true;
}

bool ParseJustify(const char* text, FlexJustify& justify)
{
    std::string word = AlignmentWord(text);
    // normal and stretch both justify like start, since a flex line has nothing to stretch along
    // its main axis; left and right map to start and end.
    if (word == "flex-start" || word == "start" || word == "left" || word == "normal" || word == "stretch")
        justify = FlexJustify::Start;
    else if (word == "flex-end" || word == "end" || word == "right")
        justify = FlexJustify::End;
    else if (word == "center")
        justify = FlexJustify::Center;
    else if (word == "space-between")
        justify = FlexJustify::SpaceBetween;
    else if (word == "space-around")
        justify = FlexJustify::SpaceAround;
    else if (word == "space-evenly")
        justify = FlexJustify::SpaceEvenly;
    else
        return false;
    return true;
}

bool ParseDirection(const std::string& word, FlexDirection& direction)
{
    // Only the four direction keywords are accepted; any other word returns false with `direction`
    // unchanged.
    if (word == "row")
        direction = FlexDirection::Row;
    else if (word == "row-reverse")
        direction = FlexDirection::RowReverse;
    else if (word == "column")
        direction = FlexDirection::Column;
    else if (word == "column-reverse")
        direction = FlexDirection::ColumnReverse;
    else
        return false;
    return true;
}

bool ParseWrap(const std::string& word, FlexWrap& wrap)
{
    // Only the three wrap keywords are accepted; any other word returns false with `wrap`
    // unchanged.
    if (word == "nowrap")
        wrap = FlexWrap::NoWrap;
    else if (word == "wrap")
        wrap = FlexWrap::Wrap;
    else if (word == "wrap-reverse")
        wrap = FlexWrap::WrapReverse;
    else
        return false;
    return true;
}

bool ParseGap(const std::string& token, FlexLength& gap)
{
    // normal means no gap, stored as 0px; anything else must be a non-negative length, percentage
    // or math function.
    if (token == "normal") {
        gap = FlexLength{};
        gap.length.set_value(0, litehtml::css_units_px);
        return true;
    }
    return ParseFlexLength(token, gap);
}

// The flex shorthand: none | auto | initial | [<grow> <shrink>?] || <basis>. Leaves `item` alone when the text is
// not a valid value.
void ParseFlexShorthand(const char* text, FlexItemStyle& item)
{
    std::vector<std::string> tokens = Tokens(text);
    // A valid value has at most three words: grow, shrink and basis.
    if (tokens.empty() || tokens.size() > 3)
        return;
    // The keywords set all three parts: none gives 0 0 auto, auto gives 1 1 auto, and initial
    // gives 0 1 auto.
    if (tokens.size() == 1 && (tokens[0] == "none" || tokens[0] == "auto" || tokens[0] == "initial")) {
        item.grow = tokens[0] == "auto" ? 1 : 0;
        item.shrink = tokens[0] == "none" ? 0 : 1;
        item.basis = FlexLength{};
        item.basis.length.predef(kFlexBasisAuto);
        return;
    }
    std::vector<double> factors;
    FlexLength basis;
    bool haveBasis = false;
    bool factorsEnded = false;
    for (const std::string& token : tokens) {
        double factor = 0;
        // A bare zero is a flex factor unless two factors came already.
        if (!factorsEnded && factors.size() < 2 && ParseFactor(token, factor)) {
            factors.push_back(factor);
            continue;
        }
        // A second basis, or a word that is neither a factor nor a basis, makes the whole value
        // invalid. Nothing is written until the loop ends, so `item` stays untouched.
        if (haveBasis || !ParseBasis(token, basis))
            return;
        haveBasis = true;
        // Once a basis follows the factors, no further factor may come: "1 10px 2" fails on "2".
        // "10px 1 2" is accepted, because the basis came first and factorsEnded stays false.
        factorsEnded = !factors.empty();
    }
    if (factors.empty() && !haveBasis)
        return;
    // A basis given alone still gets grow 1 and shrink 1: "10px" gives 1 1 10px.
    item.grow = factors.empty() ? 1 : factors[0];
    item.shrink = factors.size() > 1 ? factors[1] : 1;
    if (haveBasis) {
        item.basis = basis;
        return;
    }
    // Factors without a basis take a basis of 0%: "2" gives grow 2, shrink 1, basis 0%.
    item.basis = FlexLength{};
    item.basis.length.set_value(0, litehtml::css_units_percentage);
}

} // namespace

FlexContainerStyle ParseFlexContainerStyle(const StyleLookup& lookup)
{
    FlexContainerStyle style;
    // Gaps start as 0px so that a missing or invalid gap declaration leaves a usable length.
    style.rowGap.length.set_value(0, litehtml::css_units_px);
    style.columnGap.length.set_value(0, litehtml::css_units_px);
    if (const char* flow = lookup("flex-flow")) {
        // Each word is tried as a direction and then as a wrap; a word that is neither is skipped
        // rather than voiding the whole value. The longhands read next override it.
        for (const std::string& word : Tokens(flow)) {
            if (!ParseDirection(word, style.direction))
                ParseWrap(word, style.wrap);
        }
    }
    if (const char* direction = lookup("flex-direction")) {
        std::vector<std::string> words = Tokens(direction);
        if (words.size() == 1)
            ParseDirection(words[0], style.direction);
    }
    if (const char* wrap = lookup("flex-wrap")) {
        std::vector<std::string> words = Tokens(wrap);
        if (words.size() == 1)
            ParseWrap(words[0], style.wrap);
    }
    if (const char* justify = lookup("justify-content"))
        ParseJustify(justify, style.justify);
    if (const char* align = lookup("align-items"))
        ParseAlign(align, style.alignItems, false);
    // auto is valid only for align-self, but ParseAlign with forContent false accepts it, so it is
    // turned back into Stretch here.
    if (style.alignItems == FlexAlign::Auto)
        style.alignItems = FlexAlign::Stretch;
    if (const char* align = lookup("align-content"))
        ParseAlign(align, style.alignContent, true);
    for (const char* name : {"grid-gap", "gap"}) {
        std::vector<std::string> words = Tokens(lookup(name));
        FlexLength row;
        FlexLength column;
        // One word sets both gaps; two words set the row gap and then the column gap. Both must
        // parse, or neither gap changes.
        if ((words.size() == 1 || words.size() == 2) && ParseGap(words[0], row) && ParseGap(words.back(), column)) {
            style.rowGap = row;
            style.columnGap = column;
        }
    }
    // The longhands come after the gap shorthands so that a valid longhand overrides them.
    for (const char* name : {"grid-row-gap", "row-gap"}) {
        std::vector<std::string> words = Tokens(lookup(name));
        if (words.size() == 1)
            ParseGap(words[0], style.rowGap);
    }
    for (const char* name : {"grid-column-gap", "column-gap"}) {
        std::vector<std::string> words = Tokens(lookup(name));
        if (words.size() == 1)
            ParseGap(words[0], style.columnGap);
    }
    return style;
}

FlexItemStyle ParseFlexItemStyle(const StyleLookup& lookup)
{
    FlexItemStyle item;
    if (const char* flex = lookup("flex"))
        ParseFlexShorthand(flex, item);
    // The longhands are read after the flex shorthand so that each one overrides the part it
    // names.
    std::vector<std::string> words = Tokens(lookup("flex-grow"));
    if (words.size() == 1)
        ParseFactor(words[0], item.grow);
    words = Tokens(lookup("flex-shrink"));
    if (words.size() == 1)
        ParseFactor(words[0], item.shrink);
    words = Tokens(lookup("flex-basis"));
    if (words.size() == 1)
        ParseBasis(words[0], item.basis);
    words = Tokens(lookup("order"));
    if (words.size() == 1) {
        char* end = nullptr;
        // The word must be an integer in base ten, consumed whole and not empty: "3.5" and "x" are
        // ignored.
        long order = std::strtol(words[0].c_str(), &end, 10);
        if (end == words[0].c_str() + words[0].size() && end != words[0].c_str())
            item.order = static_cast<int>(std::clamp(order, -kMaximumOrder, kMaximumOrder));
    }
    // Auto stays as parsed here; it is resolved against the container's align-items at layout.
    if (const char* align = lookup("align-self"))
        ParseAlign(align, item.alignSelf, false);
    return item;
}

} // namespace os::browser
