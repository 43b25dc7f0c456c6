/*
 * Holds the property table the value layer consults and the helpers that read its ';' separated
 * fields. FindCssProperty binary-searches the sorted kProperties array and returns a pointer into
 * it, which stays valid for the program's lifetime because the array is static. CssKeyword walks a
 * property's keyword list through CssListItem. It matches the written word against the part before
 * any '=' and returns the keyword litehtml should be given instead. The table's order is checked
 * at compile time, so a misplaced entry stops the build instead of making lookups miss.
 */
#include "os/browser/CssProperties.h"

#include <algorithm>
#include <iterator>

namespace os::browser {

namespace {

// Sorted by name for binary search.
constexpr CssProperty kProperties[] = {
    {"-webkit-box-shadow", CssGrammar::Other, kCssColors | kCssOwnUnits, "", ""},
    {"accent-color", CssGrammar::Color, 0, "", ""},
    {"background", CssGrammar::Expanded, kCssColors, "", "background-color;background-image;background-repeat;background-origin;background-clip;background-attachment;background-position;background-size"},
    {"background-attachment", CssGrammar::Keyword, 0, "scroll;fixed;local", ""},
    {"background-color", CssGrammar::Color, 0, "", ""},
    {"background-image", CssGrammar::Other, kCssColors | kCssOwnUnits, "", ""},
    {"border", CssGrammar::Border, 0, "", "border-top-width;border-top-style;border-top-color;border-right-width;border-right-style;border-right-color;border-bottom-width;border-bottom-style;border-bottom-color;border-left-width;border-left-style;border-left-color"},
    {"border-bottom", CssGrammar::BorderSide, 0, "", "border-bottom-width;border-bottom-style;border-bottom-color"},
    {"border-bottom-color", CssGrammar::Color, 0, "", ""},
    {"border-bottom-left-radius", CssGrammar::CornerRadius, kCssPercent, "", "border-bottom-left-radius-x;border-bottom-left-radius-y"},
    {"border-bottom-right-radius", CssGrammar::CornerRadius, kCssPercent, "", "border-bottom-right-radius-x;border-bottom-right-radius-y"},
    {"border-bottom-style", CssGrammar::Keyword, 0, "none;hidden;dotted;dashed;solid;double;groove;ridge;inset;outset", ""},
    {"border-bottom-width", CssGrammar::Length, 0, "thin;medium;thick", ""},
    {"border-collapse", CssGrammar::Keyword, 0, "collapse;separate", ""},
    {"border-color", CssGrammar::BoxColor, 0, "", "border-top-color;border-right-color;border-bottom-color;border-left-color"},
    {"border-image", CssGrammar::Other, kCssColors | kCssOwnUnits, "", ""},
    {"border-left", CssGrammar::BorderSide, 0, "", "border-left-width;border-left-style;border-left-color"},
    {"border-left-color", CssGrammar::Color, 0, "", ""},
    {"border-left-style", CssGrammar::Keyword, 0, "none;hidden;dotted;dashed;solid;double;groove;ridge;inset;outset", ""},
    {"border-left-width", CssGrammar::Length, 0, "thin;medium;thick", ""},
    {"border-radius", CssGrammar::Radius, kCssPercent, "", "border-top-left-radius-x;border-top-right-radius-x;border-bottom-right-radius-x;border-bottom-left-radius-x;border-top-left-radius-y;border-top-right-radius-y;border-bottom-right-radius-y;border-bottom-left-radius-y"},
    {"border-right", CssGrammar::BorderSide, 0, "", "border-right-width;border-right-style;border-right-color"},
    {"border-right-color", CssGrammar::Color, 0, "", ""},
    {"border-right-style", CssGrammar::Keyword, 0, "none;hidden;dotted;dashed;solid;double;groove;ridge;inset;outset", ""},
    {"border-right-width", CssGrammar::Length, 0, "thin;medium;thick", ""},
    {"border-spacing", CssGrammar::Spacing, 0, "", "-litehtml-border-spacing-x;-litehtml-border-spacing-y"},
    {"border-style", CssGrammar::BoxStyle, 0, "none;hidden;dotted;dashed;solid;double;groove;ridge;inset;outset", "border-top-style;border-right-style;border-bottom-style;border-left-style"},
    {"border-top", CssGrammar::BorderSide, 0, "", "border-top-width;border-top-style;border-top-color"},
    {"border-top-color", CssGrammar::Color, 0, "", ""},
    {"border-top-left-radius", CssGrammar::CornerRadius, kCssPercent, "", "border-top-left-radius-x;border-top-left-radius-y"},
    {"border-top-right-radius", CssGrammar::CornerRadius, kCssPercent, "", "border-top-right-radius-x;border-top-right-radius-y"},
    {"border-top-style", CssGrammar::Keyword, 0, "none;hidden;dotted;dashed;solid;double;groove;ridge;inset;outset", ""},
    {"border-top-width", CssGrammar::Length, 0, "thin;medium;thick", ""},
    {"border-width", CssGrammar::Box, 0, "thin;medium;thick", "border-top-width;border-right-width;border-bottom-width;border-left-width"},
    {"bottom", CssGrammar::Length, kCssPercent | kCssNegative | kCssLayout, "auto", ""},
    {"box-shadow", CssGrammar::Other, kCssColors | kCssOwnUnits, "", ""},
    {"box-sizing", CssGrammar::Keyword, 0, "content-box;border-box", ""},
    {"caret-color", CssGrammar::Color, 0, "", ""},
    {"clear", CssGrammar::Keyword, 0, "none;left;right;both;inline-start=left;inline-end=right", ""},
    {"color", CssGrammar::Color, 0, "", ""},
    {"column-gap", CssGrammar::Length, kCssPercent | kCssOwnUnits, "normal", ""},
    {"column-rule", CssGrammar::Other, kCssColors | kCssOwnUnits, "", ""},
    {"column-rule-color", CssGrammar::Color, 0, "", ""},
    {"direction", CssGrammar::Keyword, 0, "ltr;rtl", ""},
    {"display", CssGrammar::Keyword, 0, "none;block;inline;inline-block;inline-table;list-item;table;table-caption;table-cell;table-column;table-column-group;table-footer-group;table-header-group;table-row;table-row-group;flex;inline-flex;grid=block;inline-grid=inline-block;flow-root=block;contents;run-in=block", ""},
    {"fill", CssGrammar::Other, kCssColors | kCssOwnUnits, "", ""},
    {"filter", CssGrammar::Other, kCssColors | kCssOwnUnits, "", ""},
    {"flex-basis", CssGrammar::Length, kCssPercent | kCssOwnUnits, "auto;content;min-content;max-content;fit-content", ""},
    {"flex-grow", CssGrammar::Number, 0, "", ""},
    {"flex-shrink", CssGrammar::Number, 0, "", ""},
    {"float", CssGrammar::Keyword, 0, "none;left;right;inline-start=left;inline-end=right", ""},
    {"font", CssGrammar::Font, 0, "", "font-style;font-variant;font-weight;font-size;line-height;font-family"},
    {"font-family", CssGrammar::Family, 0, "", ""},
    {"font-size", CssGrammar::Length, kCssPercent | kCssViewportUnits, "xx-small;x-small;small;medium;large;x-large;xx-large;xxx-large;smaller;larger", ""},
    {"font-style", CssGrammar::Keyword, 0, "normal;italic;oblique=italic", ""},
    {"font-weight", CssGrammar::Number, kCssInteger, "normal;bold;bolder;lighter", ""},
    {"gap", CssGrammar::Length, kCssPercent | kCssOwnUnits | kCssTwoValues, "normal", ""},
    {"height", CssGrammar::Length, kCssPercent | kCssLayout, "auto;min-content;max-content;fit-content", ""},
    {"inset", CssGrammar::Box, kCssPercent | kCssNegative | kCssLayout, "auto", "top;right;bottom;left"},
    {"left", CssGrammar::Length, kCssPercent | kCssNegative | kCssLayout, "auto", ""},
    {"letter-spacing", CssGrammar::Length, kCssNegative | kCssOwnUnits, "normal", ""},
    {"line-height", CssGrammar::Length, kCssPercent | kCssUnitless | kCssViewportUnits, "normal", ""},
    {"list-style", CssGrammar::Expanded, 0, "", "list-style-type;list-style-position;list-style-image"},
    {"list-style-position", CssGrammar::Keyword, 0, "inside;outside", ""},
    {"margin", CssGrammar::Box, kCssPercent | kCssNegative | kCssLayout, "auto", "margin-top;margin-right;margin-bottom;margin-left"},
    {"margin-bottom", CssGrammar::Length, kCssPercent | kCssNegative | kCssLayout, "auto", ""},
    {"margin-left", CssGrammar::Length, kCssPercent | kCssNegative | kCssLayout, "auto", ""},
    {"margin-right", CssGrammar::Length, kCssPercent | kCssNegative | kCssLayout, "auto", ""},
    {"margin-top", CssGrammar::Length, kCssPercent | kCssNegative | kCssLayout, "auto", ""},
    {"max-height", CssGrammar::Length, kCssPercent | kCssLayout, "none;min-content;max-content;fit-content", ""},
    {"max-width", CssGrammar::Length, kCssPercent | kCssLayout, "none;min-content;max-content;fit-content", ""},
    {"min-height", CssGrammar::Length, kCssPercent | kCssLayout, "auto;min-content;max-content;fit-content", ""},
    {"min-width", CssGrammar::Length, kCssPercent | kCssLayout, "auto;min-content;max-content;fit-content", ""},
    {"opacity", CssGrammar::Number, kCssPercent, "", ""},
    {"order", CssGrammar::Number, kCssNegative | kCssInteger, "", ""},
    {"outline", CssGrammar::Other, kCssColors | kCssOwnUnits, "", ""},
    {"outline-color", CssGrammar::Color, 0, "", ""},
    {"outline-offset", CssGrammar::Length, kCssNegative | kCssOwnUnits, "", ""},
    {"outline-width", CssGrammar::Length, kCssOwnUnits, "thin;medium;thick", ""},
    {"overflow", CssGrammar::Keyword, kCssTwoValues, "visible;hidden;scroll;auto;clip=hidden;overlay=auto", ""},
    {"overflow-x", CssGrammar::Keyword, 0, "visible;hidden;scroll;auto;clip=hidden;overlay=auto", ""},
    {"overflow-y", CssGrammar::Keyword, 0, "visible;hidden;scroll;auto;clip=hidden;overlay=auto", ""},
    {"padding", CssGrammar::Box, kCssPercent | kCssLayout, "", "padding-top;padding-right;padding-bottom;padding-left"},
    {"padding-bottom", CssGrammar::Length, kCssPercent | kCssLayout, "", ""},
    {"padding-left", CssGrammar::Length, kCssPercent | kCssLayout, "", ""},
    {"padding-right", CssGrammar::Length, kCssPercent | kCssLayout, "", ""},
    {"padding-top", CssGrammar::Length, kCssPercent | kCssLayout, "", ""},
    {"position", CssGrammar::Keyword, 0, "static;relative;absolute;fixed;sticky", ""},
    {"right", CssGrammar::Length, kCssPercent | kCssNegative | kCssLayout, "auto", ""},
    {"row-gap", CssGrammar::Length, kCssPercent | kCssOwnUnits, "normal", ""},
    {"scrollbar-color", CssGrammar::Other, kCssColors | kCssOwnUnits, "", ""},
    {"stroke", CssGrammar::Other, kCssColors | kCssOwnUnits, "", ""},
    {"table-layout", CssGrammar::Keyword, 0, "auto;fixed", ""},
    {"text-align", CssGrammar::Keyword, 0, "left;right;center;justify;start=left;end=right;match-parent=left;-webkit-center=center;-moz-center=center;-webkit-left=left;-webkit-right=right;-moz-left=left;-moz-right=right", ""},
    {"text-decoration", CssGrammar::Other, kCssColors | kCssOwnUnits, "", ""},
    {"text-decoration-color", CssGrammar::Color, 0, "", ""},
    {"text-indent", CssGrammar::Length, kCssPercent | kCssNegative | kCssLayout, "", ""},
    {"text-shadow", CssGrammar::Other, kCssColors | kCssOwnUnits, "", ""},
    {"text-transform", CssGrammar::Keyword, 0, "none;capitalize;uppercase;lowercase;full-width;full-size-kana", ""},
    {"top", CssGrammar::Length, kCssPercent | kCssNegative | kCssLayout, "auto", ""},
    {"vertical-align", CssGrammar::Length, kCssPercent | kCssNegative, "baseline;sub;super;top;text-top;middle;bottom;text-bottom", ""},
    {"visibility", CssGrammar::Keyword, 0, "visible;hidden;collapse", ""},
    {"white-space", CssGrammar::Keyword, 0, "normal;nowrap;pre;pre-line;pre-wrap;break-spaces=pre-wrap", ""},
    {"width", CssGrammar::Length, kCssPercent | kCssLayout, "auto;min-content;max-content;fit-content", ""},
    {"word-spacing", CssGrammar::Length, kCssNegative | kCssOwnUnits, "normal", ""},
    {"z-index", CssGrammar::Number, kCssNegative | kCssInteger, "auto", ""},
};

// The order is string_view's byte-wise comparison, the same one FindCssProperty's lower_bound
// uses, so the two always agree. '-' (0x2D) sorts before any letter, which puts
// "-webkit-box-shadow" first. A name sorts before every longer name it begins, so "border"
// precedes "border-bottom" and "margin" precedes "margin-bottom". A new entry placed anywhere else
// fails this assertion when compiling.
static_assert(std::is_sorted(std::begin(kProperties), std::end(kProperties),
                             [](const CssProperty& a, const CssProperty& b) { return a.name < b.name; }));

} // namespace

// Lookup is case-sensitive. "Color" compares above "-webkit-box-shadow" but below "accent-color",
// because uppercase letters precede lowercase ones. It lands there, fails the equality test and
// gives null, so callers must lower-case the name first.
const CssProperty* FindCssProperty(std::string_view name)
{
    // lower_bound, with a property-versus-key comparator, yields the first entry whose name is not
    // below `name`. For "border-b" that is "border-bottom", a near miss the next line rejects.
    auto it = std::lower_bound(std::begin(kProperties), std::end(kProperties), name,
                               [](const CssProperty& property, std::string_view key) { return property.name < key; });
    // The end check covers names above the last entry, such as "zoom" (after "z-index"), for which
    // lower_bound returns the end iterator. The equality check turns an insertion point that is
    // not an exact match into null.
    return it != std::end(kProperties) && it->name == name ? it : nullptr;
}

// Each pass drops one item and its ';'. Running out of separators before `index` reaches zero
// means the list is shorter, so empty comes back. With "scroll;fixed;local", index 1 drops
// "scroll;" and yields "fixed". Index 3 drops two items, finds no ';' in "local" and yields empty.
// A zero or negative index yields the first item.
std::string_view CssListItem(std::string_view list, int index)
{
    for (; index > 0; --index) {
        std::size_t separator = list.find(';');
        if (separator == std::string_view::npos)
            return {};
        list.remove_prefix(separator + 1);
    }
    // find gives npos for the last item, and substr(0, npos) keeps the rest, so the final item
    // needs no trailing ';'. An empty list, or an empty item between ";;", also comes back empty,
    // which a caller cannot tell from the end of the list.
    return list.substr(0, list.find(';'));
}

// Matching is exact, so `word` must already be lower case, and only the part before '=' is
// accepted. For display, "grid" is accepted and returns "block", while "block" matches its own
// entry.
std::string_view CssKeyword(std::string_view keywords, std::string_view word)
{
    // Each index restarts CssListItem from the head of the list, so a lookup costs about n²/2
    // separator searches for n keywords. display's 22 keywords make the longest list here.
    for (int i = 0;; ++i) {
        std::string_view item = CssListItem(keywords, i);
        // An empty item ends the walk: past the last keyword, or at once for a property with no
        // keywords. A list must therefore hold no empty item, or the keywords after it could never
        // match.
        if (item.empty())
            return {};
        std::size_t equals = item.find('=');
        // equals is npos for a plain keyword, and substr(0, npos) is then the whole item. In
        // clear's list, "inline-start=left" has its '=' at 12, its first 12 characters equal
        // "inline-start", and so "left" is returned. "both" has no '=', matches whole and is
        // returned as it stands.
        if (item.substr(0, equals) == word)
            return equals == std::string_view::npos ? item : item.substr(equals + 1);
    }
}

} // namespace os::browser
