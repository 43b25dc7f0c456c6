/*
 * Parses the text of CSS property values without a tokenizer. ScanTopLevel walks a value while
 * tracking parenthesis depth and quotes, and SplitCssList and SplitCssWords cut only where both
 * are clear. LeadingNumber reads the number at the front of a token and hands back what follows
 * it, which ParseCssNumber, ParseCssLength and ParseCssAngle then check as a unit. Lengths become
 * pixels through kUnits or the font sizes in CssLengthBase, while percentages are kept as they
 * are. ParseCssPosition builds on ParseCssLength and the position keywords, and ParseCssUrl builds
 * on ParseCssFunction.
 */
#include "os/browser/CssValueText.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

namespace os::browser {

namespace {

char LowerChar(char c)
{
    // The cast to unsigned char keeps bytes above 127 from reaching std::tolower as negative
    // values, which it does not accept.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Calls `cut(i)` at each position of the value where `at(c)` holds outside parentheses and quotes.
template <typename At, typename Cut>
void ScanTopLevel(std::string_view value, At at, Cut cut)
{
    // Depth counts open parentheses, and quote holds the open quote character, or 0 outside a
    // string. A ')' with no open '(' is ignored rather than driving depth negative.
    int depth = 0;
    char quote = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (quote) {
            // Inside a string a backslash skips the next character, so an escaped quote does not
            // end it. An unclosed string takes the rest of the value, and no cut is made there.
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '"' || c == '\'')
            quote = c;
        else if (c == '(')
            ++depth;
        else if (c == ')' && depth > 0)
            --depth;
        else if (depth == 0 && at(c))
            cut(i);
    }
}

// The number at the start of `text` and the rest after it.
std::optional<double> LeadingNumber(std::string_view text, std::string_view& rest)
{
    std::size_t start = 0;
    // std::from_chars takes a leading '-' but not a '+', so a '+' is stepped over by hand: "+2px"
    // reads 2 with rest "px".
    if (!text.empty() && text[0] == '+')
        start = 1;
    double value = 0;
    auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan", which the finiteness check turns away, along with
    // text that does not start with a number.
    if (error != std::errc() || !std::isfinite(value))
        return std::nullopt;
    // rest is whatever follows the digits: empty for "0", "%" for "50%", "px" for "12px".
    rest = text.substr(static_cast<std::size_t>(end - text.data()));
    return value;
}

// One absolute unit: its lower-case name and how many CSS pixels one of it is. For example, pt is
// 96/72, so 12pt is 16 pixels.
struct Unit {
    const char* name;
    double pixels;
};

// Absolute units in CSS pixels (96 per inch).
constexpr Unit kUnits[] = {{"px", 1.0},       {"pt", 96.0 / 72},   {"pc", 16.0},
                           {"in", 96.0},      {"cm", 96.0 / 2.54}, {"mm", 96.0 / 25.4},
                           {"q", 96.0 / 101.6}};

} // namespace

std::vector<std::string_view> SplitCssList(std::string_view value, char separator)
{
    std::vector<std::string_view> parts;
    // The whole value is trimmed first, so a blank value gives no parts. Empty parts between two
    // separators are still kept: "a,,b" gives "a", "", "b".
    value = TrimCss(value);
    if (value.empty())
        return parts;
    std::size_t start = 0;
    ScanTopLevel(value, [separator](char c) { return c == separator; },
                 [&](std::size_t i) {
                     parts.push_back(TrimCss(value.substr(start, i - start)));
                     start = i + 1;
                 });
    // The part after the last separator, or the whole value when there is none, is added once the
    // scan is done.
    parts.push_back(TrimCss(value.substr(start)));
    return parts;
}

std::vector<std::string_view> SplitCssWords(std::string_view value)
{
    std::vector<std::string_view> words;
    std::size_t start = 0;
    // add ends a word at end and starts the next just after it. The end > start check drops the
    // empty words that runs of blanks, or blanks at either end, would make.
    auto add = [&](std::size_t end) {
        if (end > start)
            words.push_back(value.substr(start, end - start));
        start = end + 1;
    };
    ScanTopLevel(value, IsCssSpace, add);
    // The end of the value closes the last word.
    add(value.size());
    return words;
}

std::optional<CssFunction> ParseCssFunction(std::string_view text)
{
    text = TrimCss(text);
    std::size_t open = text.find('(');
    // The name runs up to the first '(' and must not be empty, and the text must end in ')'. An
    // empty text stops at the find, before back() is read.
    if (open == std::string_view::npos || open == 0 || text.back() != ')')
        return std::nullopt;
    CssFunction function;
    for (char c : text.substr(0, open)) {
        // Only letters, digits, '-' and '_' may make up the name, which is stored lower-cased:
        // "URL(a)" gives name "url".
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            return std::nullopt;
        function.name += LowerChar(c);
    }
    // The arguments are everything between the first '(' and the final ')', untrimmed; for "rgb(
    // 1, 2 )" that is " 1, 2 ".
    function.arguments = text.substr(open + 1, text.size() - open - 2);
    return function;
}

std::optional<double> ParseCssNumber(std::string_view text)
{
    text = TrimCss(text);
    std::string_view rest;
    auto number = LeadingNumber(text, rest);
    // Any text left after the number, such as a unit, makes it not a plain number.
    if (!number || !rest.empty())
        return std::nullopt;
    return number;
}

std::optional<CssLength> ParseCssLength(std::string_view text, const CssLengthBase& base)
{
    text = TrimCss(text);
    std::string_view unit;
    auto number = LeadingNumber(text, unit);
    if (!number)
        return std::nullopt;
    if (unit.empty()) {
        // Only zero may go without a unit.
        if (*number != 0)
            return std::nullopt;
        return CssLength{0, false};
    }
    // A percentage is kept as its number with percent set, and CssLength::Resolve takes it of the
    // whole later: "50%" of 300 becomes 150.
    if (unit == "%")
        return CssLength{*number, true};
    // Font-relative units use the base: with fontSize 16, "1.5em" is 24 pixels.
    if (EqualsIgnoringCase(unit, "em"))
        return CssLength{*number * base.fontSize, false};
    if (EqualsIgnoringCase(unit, "rem"))
        return CssLength{*number * base.rootFontSize, false};
    // ex and ch are both taken as half the font size, so "2ch" with fontSize 16 is 16 pixels.
    if (EqualsIgnoringCase(unit, "ex") || EqualsIgnoringCase(unit, "ch"))
        return CssLength{*number * base.fontSize / 2, false};
    // Other units are looked up in kUnits case-insensitively, so "2IN" gives 192 pixels. A unit
    // found nowhere makes the length invalid.
    for (const Unit& known : kUnits) {
        if (EqualsIgnoringCase(unit, known.name))
            return CssLength{*number * known.pixels, false};
    }
    return std::nullopt;
}

std::optional<double> ParseCssAngle(std::string_view text)
{
    text = TrimCss(text);
    std::string_view unit;
    auto number = LeadingNumber(text, unit);
    if (!number)
        return std::nullopt;
    // A unitless angle is accepted only when it is zero.
    if (unit.empty())
        return *number == 0 ? std::optional<double>(0.0) : std::nullopt;
    if (EqualsIgnoringCase(unit, "deg"))
        return *number;
    // Each unit is turned into degrees: 0.25turn is 90, 100grad is 90, and 1.57rad is about 89.95.
    if (EqualsIgnoringCase(unit, "turn"))
        return *number * 360;
    if (EqualsIgnoringCase(unit, "rad"))
        return *number * 180 / M_PI;
    if (EqualsIgnoringCase(unit, "grad"))
        return *number * 0.9;
    return std::nullopt;
}

namespace {

enum class Axis { None, X, Y };

// A position keyword: its axis and the percentage it stands for.
std::optional<std::pair<Axis, double>> PositionKeyword(std::string_view word)
{
    // Horizontal keywords map to the X axis and vertical ones to Y. center has no axis of its own
    // and becomes whichever one is left.
    if (EqualsIgnoringCase(word, "left"))
        return std::make_pair(Axis::X, 0.0);
    if (EqualsIgnoringCase(word, "right"))
        return std::make_pair(Axis::X, 100.0);
    if (EqualsIgnoringCase(word, "top"))
        return std::make_pair(Axis::Y, 0.0);
    if (EqualsIgnoringCase(word, "bottom"))
        return std::make_pair(Axis::Y, 100.0);
    if (EqualsIgnoringCase(word, "center"))
        return std::make_pair(Axis::None, 50.0);
    return std::nullopt;
}

CssOffset FromLength(const CssLength& length)
{
    // A percentage goes into the percent part and anything else, already in pixels, into the pixel
    // part. So "10px" is {0, 10} and "30%" is {30, 0}.
    return length.percent ? CssOffset{length.value, 0} : CssOffset{0, length.value};
}

} // namespace

std::optional<CssPosition> ParseCssPosition(const std::vector<std::string_view>& words, const CssLengthBase& base)
{
    // Both axes start at 50%, so a single value leaves the other axis centred: "top" gives x 50%,
    // y 0%.
    CssPosition position;
    if (words.empty() || words.size() > 4)
        return std::nullopt;
    if (words.size() <= 2) {
        // One or two values: keywords or lengths, horizontal first unless the keywords say otherwise.
        std::vector<std::pair<Axis, CssOffset>> values;
        for (std::string_view word : words) {
            // Keywords carry their axis, while lengths have none and take their place from the
            // order.
            if (auto keyword = PositionKeyword(word))
                values.emplace_back(keyword->first, CssOffset{keyword->second, 0});
            else if (auto length = ParseCssLength(word, base))
                values.emplace_back(Axis::None, FromLength(*length));
            else
                return std::nullopt;
        }
        if (values.size() == 1) {
            if (values[0].first == Axis::Y)
                position.y = values[0].second;
            else
                position.x = values[0].second;
            return position;
        }
        // Swap when the first value is vertical or the second is horizontal: "top left" becomes
        // left, top, and "top center" becomes center, top.
        if (values[0].first == Axis::Y || values[1].first == Axis::X)
            std::swap(values[0], values[1]);
        // After the swap, the same test catches two values on one axis. For example, "left right"
        // is swapped to right, left and then turned away.
        if (values[0].first == Axis::Y || values[1].first == Axis::X)
            return std::nullopt;
        position.x = values[0].second;
        position.y = values[1].second;
        return position;
    }
    // Three or four values: edges, each optionally followed by an offset from it.
    bool haveX = false, haveY = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        auto keyword = PositionKeyword(words[i]);
        if (!keyword)
            return std::nullopt;
        CssOffset offset{keyword->second, 0};
        // A non-keyword after a keyword is its offset, and center cannot take one. The offset
        // counts inward from the edge, so from right or bottom it is subtracted: "right 10px" is
        // {100, -10} and "bottom 20%" is {80, 0}.
        if (i + 1 < words.size() && !PositionKeyword(words[i + 1])) {
            auto length = ParseCssLength(words[++i], base);
            if (!length || keyword->first == Axis::None)
                return std::nullopt;
            CssOffset by = FromLength(*length);
            double sign = keyword->second == 100 ? -1 : 1;
            offset.percent += sign * by.percent;
            offset.pixels += sign * by.pixels;
        }
        Axis axis = keyword->first;
        // center without an offset takes X unless X is already set. A second word for an axis
        // already filled makes the position invalid.
        if (axis == Axis::None)
            axis = haveX ? Axis::Y : Axis::X;
        if ((axis == Axis::X && haveX) || (axis == Axis::Y && haveY))
            return std::nullopt;
        (axis == Axis::X ? position.x : position.y) = offset;
        (axis == Axis::X ? haveX : haveY) = true;
    }
    return position;
}

std::optional<std::string> ParseCssUrl(std::string_view text)
{
    auto function = ParseCssFunction(text);
    // Only a url(...) token counts. The plain comparison with "url" works because ParseCssFunction
    // lower-cases the name.
    if (!function || function->name != "url")
        return std::nullopt;
    std::string_view inside = TrimCss(function->arguments);
    // Matching quotes around the argument are dropped. An argument that opens with a quote but
    // does not end in the same one is kept whole.
    if (inside.size() >= 2 && (inside.front() == '"' || inside.front() == '\'') && inside.back() == inside.front())
        inside = inside.substr(1, inside.size() - 2);
    std::string url;
    for (std::size_t i = 0; i < inside.size(); ++i) {
        // A backslash escapes the next character (a quote or a parenthesis inside the URL).
        if (inside[i] == '\\' && i + 1 < inside.size())
            ++i;
        url += inside[i];
    }
    return url;
}

} // namespace os::browser
