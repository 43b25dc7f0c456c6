#include "os/browser/TableAttributes.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/browser/TagAccess.h"

namespace os::browser {

namespace {

// Columns beyond this many are not given widths: a table that wide is a page's attempt to spend time.
constexpr long kMaximumSpan = 1000;

bool IsTag(const litehtml::element& element, const char* tag)
{
    const char* name = element.get_tagName();
    return name && std::strcmp(name, tag) == 0;
}

// The width of a table's border attribute: an empty or unreadable value counts as 1 (border is present).
long BorderWidth(const char* value)
{
    char* end = nullptr;
    long width = std::strtol(value, &end, 10);
    if (end == value)
        return 1;
    return std::clamp(width, 0L, 100L);
}

// An attribute length as CSS: digits alone are pixels, a percentage stays one; anything else is dropped.
std::string AttributeLength(const char* value)
{
    std::string text = value ? value : "";
    std::size_t digits = 0;
    while (digits < text.size() && (std::isdigit(static_cast<unsigned char>(text[digits])) || text[digits] == '.'))
        ++digits;
    if (digits == 0 || digits > 9)
        return {};
    std::string number = text.substr(0, digits);
    return digits < text.size() && text[digits] == '%' ? number + "%" : number + "px";
}

const litehtml::element* TableOf(const litehtml::element& cell)
{
    // A cell's row, perhaps in a row group, in its table.
    auto up = cell.parent();
    for (int level = 0; up && level < 3; ++level, up = up->parent()) {
        if (IsTag(*up, "table"))
            return up.get();
    }
    return nullptr;
}

} // namespace

void ApplyTableAttributes(litehtml::html_tag& box)
{
    if (IsTag(box, "table")) {
        if (const char* border = box.get_attr("border"); border && BorderWidth(border) > 0)
            box.add_style("border-style: outset; border-color: gray; border-width: " +
                              std::to_string(BorderWidth(border)) + "px",
                          "");
    } else if (IsTag(box, "td") || IsTag(box, "th")) {
        const litehtml::element* table = TableOf(box);
        const char* border = table ? table->get_attr("border") : nullptr;
        if (border && BorderWidth(border) > 0)
            box.add_style("border: 1px inset gray", "");
    } else if (IsTag(box, "col") || IsTag(box, "colgroup")) {
        if (std::string width = AttributeLength(box.get_attr("width")); !width.empty())
            box.add_style("width: " + width, "");
    }
}

void ApplyColumnWidths(litehtml::html_tag& table)
{
    litehtml::table_grid* grid = TagAccess::Grid(table);
    if (!grid)
        return;
    int column = 0;
    auto apply = [&](const litehtml::element& col, const litehtml::css_length& width) {
        const char* spanText = col.get_attr("span");
        long span = spanText ? std::clamp(std::strtol(spanText, nullptr, 10), 1L, kMaximumSpan) : 1;
        for (long i = 0; i < span && column < grid->cols_count(); ++i, ++column) {
            if (!width.is_predefined())
                grid->column(column).css_width = width;
        }
    };
    for (const auto& child : TagAccess::Children(table)) {
        if (IsTag(*child, "col")) {
            apply(*child, child->get_css_width());
        } else if (IsTag(*child, "colgroup")) {
            bool anyCol = false;
            for (std::size_t i = 0; i < child->get_children_count(); ++i) {
                litehtml::element::ptr col = child->get_child(static_cast<int>(i));
                if (!IsTag(*col, "col"))
                    continue;
                // A col without a width of its own takes its group's.
                litehtml::css_length width = col->get_css_width();
                apply(*col, width.is_predefined() ? child->get_css_width() : width);
                anyCol = true;
            }
            if (!anyCol)
                apply(*child, child->get_css_width());
        }
        if (column >= grid->cols_count())
            break;
    }
}

} // namespace os::browser
