#include "os/browser/LayoutStyle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "os/browser/FlexBox.h"
#include "os/browser/TagAccess.h"

namespace os::browser {

namespace {

// Lengths beyond this many pixels (or ems) are held at it: nothing a page shows is that large, and it keeps
// every sum of sizes within an int.
constexpr double kLargestLength = 1 << 24;

bool IsOneOf(const char* value, std::initializer_list<const char*> words)
{
    std::string text = value ? value : "";
    text.erase(0, text.find_first_not_of(" \t\r\n"));
    text.erase(text.find_last_not_of(" \t\r\n") + 1);
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return std::any_of(words.begin(), words.end(), [&](const char* word) { return text == word; });
}

int XHeight(const litehtml::html_tag& box)
{
    int xHeight = TagAccess::FontMetrics(box).x_height;
    return xHeight > 0 ? xHeight : std::max(1, TagAccess::FontSize(box) / 2);
}

// Makes a length in ex a length in pixels of the box's font.
void ExToPixels(litehtml::css_length& length, int xHeight)
{
    if (!length.is_predefined() && length.units() == litehtml::css_units_ex)
        length.set_value(static_cast<float>(std::clamp(static_cast<double>(length.val()) * xHeight, -kLargestLength,
                                                       kLargestLength)),
                         litehtml::css_units_px);
}

bool HasEx(const litehtml::css_length& length)
{
    return !length.is_predefined() && length.units() == litehtml::css_units_ex;
}

} // namespace

int LengthInPixels(const litehtml::css_length& length, const litehtml::html_tag& box, int percentBase)
{
    if (length.is_predefined())
        return 0;
    double value = length.val();
    if (!std::isfinite(value))
        return 0;
    value = std::clamp(value, -kLargestLength, kLargestLength);
    double pixels = 0;
    switch (length.units()) {
    case litehtml::css_units_percentage:
        pixels = value * percentBase / 100.0;
        break;
    case litehtml::css_units_ex:
        pixels = value * XHeight(box);
        break;
    case litehtml::css_units_px:
    case litehtml::css_units_none:
        pixels = value;
        break;
    default: {
        litehtml::css_length copy;
        copy.set_value(static_cast<float>(value), length.units());
        auto document = box.get_document();
        pixels = document ? document->cvt_units(copy, TagAccess::FontSize(box), percentBase) : value;
        break;
    }
    }
    return static_cast<int>(std::lround(std::clamp(pixels, -kLargestLength, kLargestLength)));
}

void CompleteLayoutStyle(litehtml::html_tag& box)
{
    // litehtml makes any position it does not know fixed, which stacks such boxes at the view's corner (table
    // headers made sticky all land on one spot). Sticky boxes stay where the flow puts them, since nothing
    // scrolls: they are relative boxes whose offsets do not move them (they still hold their absolutely
    // positioned descendants and their z-index). Other unknown positions are static.
    const char* position = box.get_style_property("position", false, "static");
    if (!IsOneOf(position, {"static", "relative", "absolute", "fixed"}) &&
        TagAccess::Position(box) == litehtml::element_position_fixed) {
        if (IsOneOf(position, {"sticky"})) {
            TagAccess::Position(box) = litehtml::element_position_relative;
            litehtml::css_offsets& offsets = TagAccess::CssOffsets(box);
            for (litehtml::css_length* offset : {&offsets.left, &offsets.top, &offsets.right, &offsets.bottom})
                offset->predef(0);
        } else {
            TagAccess::Position(box) = litehtml::element_position_static;
            TagAccess::ZIndex(box) = 0;
        }
        // litehtml made the box a block for being fixed; it takes the display its style gives it again.
        const char* display = box.get_style_property("display", false, "inline");
        auto index = static_cast<litehtml::style_display>(
            litehtml::value_index(display ? display : "", style_display_strings, litehtml::display_inline));
        if (TagAccess::Float(box) != litehtml::float_none && index != litehtml::display_none)
            index = litehtml::display_block;
        TagAccess::Display(box) = index;
    }

    // litehtml takes a length in ex for that many pixels.
    litehtml::css_length* lengths[] = {
        &TagAccess::CssWidth(box),
        &TagAccess::CssHeight(box),
        &TagAccess::CssMinWidth(box),
        &TagAccess::CssMinHeight(box),
        &TagAccess::CssMaxWidth(box),
        &TagAccess::CssMaxHeight(box),
        &TagAccess::CssMargins(box).left,
        &TagAccess::CssMargins(box).right,
        &TagAccess::CssMargins(box).top,
        &TagAccess::CssMargins(box).bottom,
        &TagAccess::CssPadding(box).left,
        &TagAccess::CssPadding(box).right,
        &TagAccess::CssPadding(box).top,
        &TagAccess::CssPadding(box).bottom,
        &TagAccess::CssBorders(box).left.width,
        &TagAccess::CssBorders(box).right.width,
        &TagAccess::CssBorders(box).top.width,
        &TagAccess::CssBorders(box).bottom.width,
        &TagAccess::CssOffsets(box).left,
        &TagAccess::CssOffsets(box).right,
        &TagAccess::CssOffsets(box).top,
        &TagAccess::CssOffsets(box).bottom,
        &TagAccess::CssTextIndent(box),
    };
    bool anyEx = std::any_of(std::begin(lengths), std::end(lengths), [](const auto* length) { return HasEx(*length); });
    const char* lineHeight = box.get_style_property("line-height", true, "normal");
    std::size_t lineHeightLength = lineHeight ? std::strlen(lineHeight) : 0;
    bool lineHeightEx = lineHeightLength > 2 && std::strcmp(lineHeight + lineHeightLength - 2, "ex") == 0;
    if (!anyEx && !lineHeightEx)
        return;
    int xHeight = XHeight(box);
    for (litehtml::css_length* length : lengths)
        ExToPixels(*length, xHeight);
    const litehtml::css_borders& borders = TagAccess::CssBorders(box);
    // Vertical borders are resolved when styled; the other outlines each time the box is laid out.
    if (borders.top.style > litehtml::border_style_hidden)
        TagAccess::Borders(box).top = static_cast<int>(borders.top.width.val());
    if (borders.bottom.style > litehtml::border_style_hidden)
        TagAccess::Borders(box).bottom = static_cast<int>(borders.bottom.width.val());
    if (lineHeightEx) {
        litehtml::css_length length;
        length.fromString(lineHeight);
        TagAccess::LineHeight(box) = std::max(0, LengthInPixels(length, box, TagAccess::FontSize(box)));
        TagAccess::LineHeightIsNormal(box) = false;
    }
}

void CompleteFont(litehtml::html_tag& box)
{
    // litehtml reads the weights it lists by name (100 ... 700) as "normal"; other numbers as they are.
    const char* weight = box.get_style_property("font-weight", true, "normal");
    if (!IsOneOf(weight, {"100", "200", "300", "500", "600", "700"}))
        return;
    auto document = box.get_document();
    if (!document)
        return;
    // A leading plus keeps the number out of litehtml's list of names while reading as the same number.
    std::string number = std::string("+") + std::to_string(std::atoi(weight));
    TagAccess::Font(box) = document->get_font(box.get_style_property("font-family", true, "inherit"),
                                              TagAccess::FontSize(box), number.c_str(),
                                              box.get_style_property("font-style", true, "normal"),
                                              box.get_style_property("text-decoration", true, "none"),
                                              &TagAccess::FontMetrics(box));
}

bool ContentBoxHeight(const litehtml::html_tag& box, bool definite, int& height)
{
    if (!definite || TagAccess::BoxSizing(box) != litehtml::box_sizing_border_box)
        return definite;
    // Tables take their css height for their border box already.
    litehtml::style_display display = box.get_display();
    if (display == litehtml::display_table || display == litehtml::display_inline_table)
        return definite;
    height = std::max(0, height - box.padding_top() - box.padding_bottom() - box.border_top() - box.border_bottom());
    return definite;
}

int CssHeightForContent(const litehtml::html_tag& box, int height)
{
    litehtml::style_display display = box.get_display();
    if (!dynamic_cast<const FlexBox*>(&box) || TagAccess::BoxSizing(box) != litehtml::box_sizing_border_box ||
        display == litehtml::display_table || display == litehtml::display_inline_table)
        return height;
    return height + box.padding_top() + box.padding_bottom() + box.border_top() + box.border_bottom();
}

} // namespace os::browser
