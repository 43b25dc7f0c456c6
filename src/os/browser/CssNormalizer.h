// CssNormalizer: CSS as page authors write it today, rewritten where it enters litehtml into the CSS litehtml
// reads: colours in the one form it reads exactly, keywords and functions in lower case, shorthands expanded
// where litehtml would split them wrongly, lengths it cannot convert (rem, ex, ch) and math functions as calc()
// for computed time, var() kept for computed time, and declarations whose value is not valid for their
// property dropped, so that an earlier valid declaration of the property stays.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os::browser {

struct CssDeclaration {
    std::string name;
    std::string value;
};

// A whole stylesheet: rules and @media kept in place, each declaration normalized.
std::string NormalizeCssStyleSheet(std::string_view sheet);

// Declarations as a style attribute holds them.
std::string NormalizeCssDeclarations(std::string_view declarations);

// One declaration (the name in any case, the value without "!important"): what litehtml is given for it
// (a shorthand gives its longhands), or nothing when the value is not valid for the property.
std::optional<std::vector<CssDeclaration>> NormalizeCssDeclaration(std::string_view name, std::string_view value);

// A media query (or an at-rule holding one) with its lengths in px: litehtml cannot convert rem in them.
std::string NormalizeCssMediaQuery(std::string_view query);

// A longhand of a shorthand whose value can only be read at computed time (it holds var(), or a math function
// litehtml's own expansion would split) is given this: the shorthand and its value behind a marker.
std::string PendingShorthand(std::string_view shorthand, std::string_view value);
// The shorthand and value of a pending longhand, or false when `value` is not one.
bool ReadPendingShorthand(std::string_view value, std::string_view& shorthand, std::string_view& text);

// Whether a declared value (as the normalizer wrote it) still needs work at computed time: var(), calc(),
// currentcolor, a pending shorthand, or one of the CSS-wide keywords litehtml does not know.
bool NeedsComputedCss(const char* value);

} // namespace os::browser
