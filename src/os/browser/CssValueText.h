// CssValueText: what the painting code needs to take CSS property values apart: lists and words outside
// parentheses and quotes, functions, lengths and numbers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/browser/CssSyntax.h"

namespace os::browser {

// The value split at `separator` (',' or '/') where it stands outside parentheses and quotes; the parts are
// trimmed. An empty value gives no parts.
std::vector<std::string_view> SplitCssList(std::string_view value, char separator = ',');
// The value split at blanks outside parentheses and quotes.
std::vector<std::string_view> SplitCssWords(std::string_view value);

// "name(arguments)": the lower-case name and the text between the parentheses.
struct CssFunction {
    std::string name;
    std::string_view arguments;
};
std::optional<CssFunction> ParseCssFunction(std::string_view text);

// What lengths in em and rem are relative to.
struct CssLengthBase {
    double fontSize = 16;
    double rootFontSize = 16;
};

// A length or a percentage ("12px", "1.5em", "0", "50%"): percentages stay a fraction of what they will
// be taken of, everything else becomes pixels.
struct CssLength {
    double value = 0;
    bool percent = false;

    double Resolve(double whole) const { return percent ? value * whole / 100 : value; }
};
std::optional<CssLength> ParseCssLength(std::string_view text, const CssLengthBase& base);
std::optional<double> ParseCssNumber(std::string_view text);
// A place along one axis of a box: a percentage of the room there is plus pixels ("right 10px" is 100%
// less 10 pixels).
struct CssOffset {
    double percent = 0;
    double pixels = 0;

    double Resolve(double room) const { return percent * room / 100 + pixels; }
};
struct CssPosition {
    CssOffset x{50, 0};
    CssOffset y{50, 0};
};
// A <position> of one to four words ("center", "left top", "30% 10px", "right 10px bottom 20%").
std::optional<CssPosition> ParseCssPosition(const std::vector<std::string_view>& words, const CssLengthBase& base);

// An angle in degrees ("90deg", "0.25turn", "1.57rad", "100grad", "0").
std::optional<double> ParseCssAngle(std::string_view text);

// The URL of a url(...) token (quoted or not), or nothing when the token is not one.
std::optional<std::string> ParseCssUrl(std::string_view text);

} // namespace os::browser
