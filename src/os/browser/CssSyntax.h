// CssSyntax: the parts of CSS syntax the page's value layer reads: a value split into its top-level
// components (identifiers, numbers with their units, strings, url()s, functions and bracketed blocks with
// what they hold), comments left out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os::browser {

struct CssComponent {
    enum class Kind { Ident, Function, Hash, String, Url, Number, Percentage, Dimension, Delim, Block };
    Kind kind = Kind::Delim;
    // The component as written, whole: a function or block with its brackets and everything between them.
    std::string_view text;
    // The identifier, the function's name, the name after '#', or the unit of a dimension.
    std::string_view name;
    // What a function or block holds between its brackets; the address inside an unquoted url().
    std::string_view body;
    // The number of a number, percentage or dimension.
    double number = 0;
    // White space or a comment came before it.
    bool spaced = false;
};

// Brackets nested deeper than this make a value unreadable; it bounds the work and the stack of everything
// that reads values (a value is read again one level down at most this many times).
inline constexpr int kMaxCssNesting = 32;

// The top-level components of `text`, or nothing when the text is not well formed: a bracket closed that was
// not open or left open, a string or url() not ended, or brackets nested deeper than kMaxCssNesting.
std::optional<std::vector<CssComponent>> SplitCssComponents(std::string_view text);

// Where the bracket, quote or comment that opens at `at` ends (the index of its last character), or npos when
// it does not end within `text` or nests too deep. Brackets of the three kinds must pair up.
std::size_t CssBlockEnd(std::string_view text, std::size_t at);

// Scanning primitives: whether an identifier or a number starts at `at`, and where it ends.
bool StartsCssIdent(std::string_view text, std::size_t at);
std::size_t CssIdentEnd(std::string_view text, std::size_t at);
bool StartsCssNumber(std::string_view text, std::size_t at);
// Reads the number at `at` (StartsCssNumber holds) into `value`; returns where it ends.
std::size_t ReadCssNumber(std::string_view text, std::size_t at, double& value);
bool IsCssSpace(char c);

bool EqualsIgnoringCase(std::string_view a, std::string_view b);
std::string LowerAscii(std::string_view text);
std::string_view TrimCss(std::string_view text);
// A number as litehtml reads it: plain decimals, at most four after the point, no exponent.
std::string FormatCssNumber(double value);

} // namespace os::browser
