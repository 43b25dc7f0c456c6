/*
 * Scans CSS text as far as the value layer needs. Primitives find where identifiers, numbers,
 * strings, unquoted url()s and bracketed or commented spans end. SplitCssComponents drives them
 * left to right to cut a value into its top-level components. Nested content is not parsed: a
 * function or block keeps its inner text as `body`, for the caller to split again one level down.
 * Every string_view in a component points into the text passed in, so that text must outlive the
 * components.
 */
#include "os/browser/CssSyntax.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace os::browser {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Every byte at or above 0x80 counts, so each byte of a UTF-8 encoded character passes and the
// whole character stays inside the identifier.
bool IsNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

bool IsNameChar(char c)
{
    return IsNameStart(c) || IsDigit(c) || c == '-';
}

char Closer(char open)
{
    return open == '(' ? ')' : open == '[' ? ']' : '}';
}

} // namespace

bool IsCssSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// An identifier starts with a letter, '_', a non-ASCII byte or an escape, after at most one or two hyphens
// ("-moz-x", "--custom").
bool StartsCssIdent(std::string_view text, std::size_t at)
{
    auto starts = [&](std::size_t i) {
        return i < text.size() && (IsNameStart(text[i]) || (text[i] == '\\' && i + 1 < text.size()));
    };
    // A leading '-' must be followed by a name start or an escape ("-moz-x"), or by a second '-'
    // ("--custom", and "--" alone); "-5" and "- x" do not start identifiers.
    if (at < text.size() && text[at] == '-')
        return starts(at + 1) || (at + 1 < text.size() && text[at + 1] == '-');
    return starts(at);
}

std::size_t CssIdentEnd(std::string_view text, std::size_t at)
{
    while (at < text.size()) {
        if (text[at] == '\\' && at + 1 < text.size())
            at += 2;
        else if (IsNameChar(text[at]))
            ++at;
        else
            break;
    }
    return at;
}

bool StartsCssNumber(std::string_view text, std::size_t at)
{
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    if (at < text.size() && IsDigit(text[at]))
        return true;
    return at + 1 < text.size() && text[at] == '.' && IsDigit(text[at + 1]);
}

std::size_t ReadCssNumber(std::string_view text, std::size_t at, double& value)
{
    bool negative = false;
    if (text[at] == '+' || text[at] == '-')
        negative = text[at++] == '-';
    // The sign is handled here, and only the text from `digits` on is parsed, because
    // std::from_chars does not accept a leading '+'.
    std::size_t digits = at;
    while (at < text.size() && IsDigit(text[at]))
        ++at;
    // A '.' belongs to the number only when a digit follows it, so in "1." the number is 1 and the
    // '.' is left for the caller.
    if (at + 1 < text.size() && text[at] == '.' && IsDigit(text[at + 1])) {
        at += 2;
        while (at < text.size() && IsDigit(text[at]))
            ++at;
    }
    // The exponent is taken only when a digit follows the 'e', with an optional sign between.
    // "1e3" is 1000, but in "2em" scanning stops at the 'e', so "em" becomes the unit.
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        std::size_t exponent = at + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-'))
            ++exponent;
        if (exponent < text.size() && IsDigit(text[exponent])) {
            at = exponent;
            while (at < text.size() && IsDigit(text[at]))
                ++at;
        }
    }
    // from_chars leaves `value` untouched when the digits overflow a double, as in "1e999", so it
    // stays at this 0. "-1.5e2px" reads as -150 and returns the index of the 'p'.
    value = 0;
    std::from_chars(text.data() + digits, text.data() + at, value);
    if (!std::isfinite(value))
        value = 0;
    if (negative)
        value = -value;
    return at;
}

namespace {

// A backslash skips the next character, so an escaped quote does not close the string. An
// unescaped newline, or reaching the end, leaves the string unterminated and gives npos.
std::size_t StringEnd(std::string_view text, std::size_t at)
{
    char quote = text[at];
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == quote)
            return i;
        else if (text[i] == '\n')
            return std::string_view::npos;
    }
    return std::string_view::npos;
}

// The end of an unquoted url() whose contents start at `at`: its ')' or npos.
std::size_t UrlEnd(std::string_view text, std::size_t at)
{
    // A quote or '(' makes an unquoted url() invalid. White space before the ')' stays in the span
    // and is trimmed by SplitCssComponents.
    for (std::size_t i = at; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\')
            ++i;
        else if (c == ')')
            return i;
        else if (c == '"' || c == '\'' || c == '(')
            return std::string_view::npos;
    }
    return std::string_view::npos;
}

} // namespace

std::size_t CssBlockEnd(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        return std::string_view::npos;
    char first = text[at];
    if (first == '"' || first == '\'')
        return StringEnd(text, at);
    if (first == '/') {
        std::size_t end = text.find("*/", at + 2);
        return end == std::string_view::npos ? end : end + 1;
    }
    // `expected` is a stack of the closers still owed, at most kMaxCssNesting deep including the
    // opener. A closer of the wrong kind, such as the ')' in "(a[b)]", gives npos instead of being
    // skipped.
    char expected[kMaxCssNesting];
    int depth = 0;
    expected[depth++] = Closer(first);
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"' || c == '\'') {
            i = StringEnd(text, i);
            if (i == std::string_view::npos)
                return i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            i = text.find("*/", i + 2);
            if (i == std::string_view::npos)
                return i;
            ++i;
        } else if (c == '\\') {
            ++i;
        } else if (c == '(' || c == '[' || c == '{') {
            if (depth == kMaxCssNesting)
                return std::string_view::npos;
            expected[depth++] = Closer(c);
        } else if (c == ')' || c == ']' || c == '}') {
            if (c != expected[depth - 1])
                return std::string_view::npos;
            if (--depth == 0)
                return i;
        }
    }
    return std::string_view::npos;
}

std::optional<std::vector<CssComponent>> SplitCssComponents(std::string_view text)
{
    std::vector<CssComponent> components;
    bool spaced = false;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (IsCssSpace(c)) {
            spaced = true;
            ++i;
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            std::size_t end = text.find("*/", i + 2);
            // An unclosed comment swallows the rest of the text without making the value
            // unreadable, unlike an unclosed string.
            i = end == std::string_view::npos ? text.size() : end + 2;
            spaced = true;
            continue;
        }
        CssComponent component;
        // White space or a comment is reported only once a component exists, so leading space
        // marks nothing.
        component.spaced = spaced && !components.empty();
        spaced = false;
        std::size_t start = i;
        if (c == '"' || c == '\'') {
            std::size_t end = StringEnd(text, i);
            if (end == std::string_view::npos)
                return std::nullopt;
            component.kind = CssComponent::Kind::String;
            component.body = text.substr(i + 1, end - i - 1);
            i = end + 1;
        } else if (StartsCssNumber(text, i)) {
            i = ReadCssNumber(text, i, component.number);
            if (i < text.size() && text[i] == '%') {
                component.kind = CssComponent::Kind::Percentage;
                ++i;
            } else if (StartsCssIdent(text, i)) {
                std::size_t unit = i;
                i = CssIdentEnd(text, i);
                component.kind = CssComponent::Kind::Dimension;
                component.name = text.substr(unit, i - unit);
            } else {
                component.kind = CssComponent::Kind::Number;
            }
        } else if (c == '#' && i + 1 < text.size() && IsNameChar(text[i + 1])) {
            i = CssIdentEnd(text, i + 1);
            component.kind = CssComponent::Kind::Hash;
            component.name = text.substr(start + 1, i - start - 1);
        } else if (StartsCssIdent(text, i)) {
            i = CssIdentEnd(text, i);
            component.name = text.substr(start, i - start);
            if (i < text.size() && text[i] == '(') {
                std::size_t open = i;
                std::size_t inner = open + 1;
                while (inner < text.size() && IsCssSpace(text[inner]))
                    ++inner;
                // Only a url( followed, after any white space, by neither quote is read as Url:
                // "url( a.png )" gives body "a.png". url("a.png") stays a Function whose body
                // keeps the quotes.
                bool unquotedUrl = EqualsIgnoringCase(component.name, "url") && inner < text.size() &&
                                   text[inner] != '"' && text[inner] != '\'';
                std::size_t end = unquotedUrl ? UrlEnd(text, inner) : CssBlockEnd(text, open);
                if (end == std::string_view::npos)
                    return std::nullopt;
                component.kind = unquotedUrl ? CssComponent::Kind::Url : CssComponent::Kind::Function;
                component.body = unquotedUrl ? TrimCss(text.substr(inner, end - inner)) : text.substr(open + 1, end - open - 1);
                i = end + 1;
            } else {
                component.kind = CssComponent::Kind::Ident;
            }
        } else if (c == '(' || c == '[' || c == '{') {
            std::size_t end = CssBlockEnd(text, i);
            if (end == std::string_view::npos)
                return std::nullopt;
            component.kind = CssComponent::Kind::Block;
            component.body = text.substr(i + 1, end - i - 1);
            i = end + 1;
        } else if (c == ')' || c == ']' || c == '}') {
            return std::nullopt;
        } else {
            component.kind = CssComponent::Kind::Delim;
            // A backslash delimiter takes the escaped character with it, so "\;" is one component.
            i += c == '\\' && i + 1 < text.size() ? 2 : 1;
        }
        component.text = text.substr(start, i - start);
        components.push_back(component);
    }
    return components;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only ASCII 'A' to 'Z' fold, by adding 32; other bytes, UTF-8 included, must match
        // exactly.
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
        if (x != y)
            return false;
    }
    return true;
}

std::string LowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    return out;
}

std::string_view TrimCss(std::string_view text)
{
    while (!text.empty() && IsCssSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsCssSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string FormatCssNumber(double value)
{
    if (!std::isfinite(value))
        value = 0;
    // Beyond any size a page lays out; keeps the text short and free of exponents.
    value = std::fmax(-1e7, std::fmin(1e7, value));
    // Clamping to ±1e7 keeps "%.4f" well within the buffer: the longest output, "-10000000.0000",
    // is 14 characters.
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    std::string out = text;
    // "%.4f" always prints a '.', so stripping zeros stops there at the latest and never eats
    // zeros of the whole part. 10 prints "10.0000", becomes "10." and then "10"; 1.5 becomes
    // "1.5".
    while (out.back() == '0')
        out.pop_back();
    if (out.back() == '.')
        out.pop_back();
    // A small negative such as -0.00001 prints "-0.0000" and strips to "-0", which is given back
    // as "0".
    if (out == "-0")
        out = "0";
    return out;
}

} // namespace os::browser
