/*
 * Replaces var() references in a CSS value by copying it into a string step by step. VarAt
 * recognises where a reference starts, CssBlockEnd finds where it or a quoted string ends, and
 * TopLevelComma splits the name from its fallback. Substitute calls itself on fallbacks one level
 * deeper and stops past kMaxCssNesting. The whole value fails when the output grows past
 * kMaxSubstitutedCss.
 */
#include "os/browser/CssVariables.h"

#include "os/browser/CssSyntax.h"

namespace os::browser {

namespace {

// Whether a var( reference starts at `at`: the letters in any case, not inside a longer name.
bool VarAt(std::string_view text, std::size_t at)
{
    // The at + 4 bound makes sure the '(' after the three letters lies inside the text before it
    // is read.
    if (at + 4 > text.size() || text[at + 3] != '(' || !EqualsIgnoringCase(text.substr(at, 3), "var"))
        return false;
    return at == 0 || !(StartsCssIdent(text, at - 1) || (text[at - 1] >= '0' && text[at - 1] <= '9'));
}

// Where the top-level comma of a var()'s contents is, or npos.
std::size_t TopLevelComma(std::string_view inner)
{
    for (std::size_t i = 0; i < inner.size(); ++i) {
        char c = inner[i];
        if (c == ',')
            return i;
        if (c == '"' || c == '\'' || c == '(' || c == '[' || c == '{') {
            // Strings and bracketed blocks are skipped whole, so in "--a, f(1, 2)" only the first
            // comma counts. An unclosed block gives npos, which the caller treats as no fallback.
            i = CssBlockEnd(inner, i);
            if (i == std::string_view::npos)
                return i;
        }
    }
    return std::string_view::npos;
}

bool Substitute(std::string_view text, const CssCustomLookup& lookup, std::string& out, int depth)
{
    if (depth > kMaxCssNesting)
        return false;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        // Quoted strings are copied as they stand, so a var( inside them is left alone.
        if (c == '"' || c == '\'') {
            std::size_t end = CssBlockEnd(text, i);
            if (end == std::string_view::npos)
                return false;
            out.append(text.substr(i, end + 1 - i));
            i = end + 1;
        } else if (VarAt(text, i)) {
            std::size_t close = CssBlockEnd(text, i + 3);
            if (close == std::string_view::npos)
                return false;
            std::string_view inner = text.substr(i + 4, close - i - 4);
            std::size_t comma = TopLevelComma(inner);
            std::string_view name = TrimCss(inner.substr(0, comma));
            // The name must be "--" followed by at least one more identifier character, and
            // nothing else.
            if (name.size() < 3 || name.substr(0, 2) != "--" || CssIdentEnd(name, 0) != name.size())
                return false;
            // A found value is appended as it is, without being scanned for var() again. Only when
            // no value is found does the fallback apply, and it is substituted in turn. So
            // "var(--a, 4px)" with no --a gives "4px", and "var(--a,)" gives nothing.
            if (auto value = lookup(LowerAscii(name)))
                out.append(*value);
            else if (comma == std::string_view::npos || !Substitute(TrimCss(inner.substr(comma + 1)), lookup, out, depth + 1))
                return false;
            i = close + 1;
        } else {
            out += c;
            ++i;
        }
        // Checked after every step, so lookups that keep multiplying the text stop soon after
        // passing the limit.
        if (out.size() > kMaxSubstitutedCss)
            return false;
    }
    return true;
}

} // namespace

bool HasCssVariable(std::string_view value)
{
    // Each '(' in the value is tested for "var" directly before it.
    for (std::size_t at = value.find('('); at != std::string_view::npos; at = value.find('(', at + 1)) {
        if (at >= 3 && VarAt(value, at - 3))
            return true;
    }
    return false;
}

std::optional<std::string> SubstituteCssVariables(std::string_view value, const CssCustomLookup& lookup)
{
    std::string out;
    if (!Substitute(value, lookup, out, 0))
        return std::nullopt;
    return std::string(TrimCss(out));
}

} // namespace os::browser
