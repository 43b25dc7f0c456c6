// CssProperties: what the page's value layer knows of each CSS property: the grammar its value must follow,
// what litehtml needs it rewritten into, and the longhands a shorthand sets.
#pragma once

#include <string_view>

namespace os::browser {

enum class CssGrammar {
    Color,        // one colour
    Length,       // one length or percentage, or one of the property's keywords
    Number,       // one number, or one of the property's keywords
    Keyword,      // one of the property's keywords
    Family,       // font families, kept as written
    Box,          // one to four lengths for top, right, bottom, left (margin, padding, inset, border-width)
    BoxStyle,     // one to four border styles
    BoxColor,     // one to four colours
    Border,       // width, style and colour for all four sides
    BorderSide,   // width, style and colour for one side
    Radius,       // border-radius: one to four corners, optionally "/" and one to four more
    CornerRadius, // one corner's radius: one or two lengths
    Spacing,      // border-spacing: one or two lengths
    Font,         // the font shorthand
    Expanded,     // a shorthand litehtml expands itself (background, list-style)
    Other,        // anything else, passed on with its colours and units made readable
};

// What a property's value may hold and how it is passed on.
enum CssPropertyFlag : unsigned {
    kCssPercent = 1u << 0,  // percentages
    kCssNegative = 1u << 1, // negative values
    kCssUnitless = 1u << 2, // plain numbers besides lengths (line-height)
    kCssColors = 1u << 3,   // colour words within the value are colours (box-shadow, background)
    // Lengths are read by someone other than litehtml: every unit but px and % is resolved to px.
    kCssOwnUnits = 1u << 4,
    // Viewport units are resolved to px once per style instead of being left to layout (font sizes).
    kCssViewportUnits = 1u << 5,
    kCssTwoValues = 1u << 6, // one or two values (gap; overflow keeps its first)
    kCssInteger = 1u << 7,   // whole numbers only
    kCssLayout = 1u << 8,    // a length whose percentages refer to the containing block, resolved at layout
};

struct CssProperty {
    std::string_view name;
    CssGrammar grammar;
    unsigned flags;
    // The keywords the value may be, ';' separated; "a=b" accepts a and passes b on to litehtml.
    std::string_view keywords;
    // For shorthands: the longhands it sets, ';' separated (for Box grammars: top, right, bottom, left).
    std::string_view longhands;
};

// The property of that (lower case) name, or null for one the layer passes on unchecked.
const CssProperty* FindCssProperty(std::string_view name);

// The nth entry of a ';' separated list (empty past its end).
std::string_view CssListItem(std::string_view list, int index);
// What keyword `word` (lower case) stands for in a keyword list, or empty when the list lacks it.
std::string_view CssKeyword(std::string_view keywords, std::string_view word);

} // namespace os::browser
