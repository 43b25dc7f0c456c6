/*
 * Holds the free functions behind the element boxes: taking a node's pieces out of a box's child
 * list, capping how deeply tables nest, reaching a box's paint style, and choosing which litehtml
 * class a tag's box extends. MakeElementBox makes each box. The box then calls RemovePieces from
 * RemoveChildren, and LimitTableNesting from get_style_property each time litehtml reads
 * "display".
 */
#include "os/browser/ElementBox.h"

#include <litehtml/el_body.h>
#include <litehtml/el_break.h>
#include <litehtml/el_div.h>
#include <litehtml/el_font.h>
#include <litehtml/el_image.h>
#include <litehtml/el_para.h>
#include <litehtml/el_table.h>
#include <litehtml/el_td.h>
#include <litehtml/el_tr.h>

#include <algorithm>

#include "os/browser/ControlBox.h"
#include "os/browser/FormBox.h"
#include "os/browser/OptionBox.h"

namespace os::browser {

void RemovePieces(litehtml::elements_vector& children, const std::vector<litehtml::element::ptr>& pieces)
{
    if (pieces.empty())
        return;
    // Pieces of one node sit side by side: find the first and take the run.
    auto first = std::find(children.begin(), children.end(), pieces.front());
    // Fast path: the first piece is found, the rest fit after it, and the run matches the pieces
    // in order, so the run is erased in one step. For children [a, b, c, d] and pieces [b, c],
    // positions 1 and 2 go.
    if (first != children.end() && static_cast<std::size_t>(children.end() - first) >= pieces.size() &&
        std::equal(pieces.begin(), pieces.end(), first)) {
        children.erase(first, first + static_cast<std::ptrdiff_t>(pieces.size()));
    } else {
        // Otherwise, for example pieces [c, b] or pieces that are not side by side, each child
        // listed in `pieces` is removed wherever it sits, and the rest keep their order.
        children.erase(std::remove_if(children.begin(), children.end(),
                                      [&](const litehtml::element::ptr& child) {
                                          return std::find(pieces.begin(), pieces.end(), child) != pieces.end();
                                      }),
                       children.end());
    }
    // The parent is cleared for each piece, including one that was not among `children`.
    for (const auto& piece : pieces)
        piece->parent(nullptr);
}

const char* LimitTableNesting(const litehtml::element& element, const char* display)
{
    constexpr int kMaximumNestedTables = 5;
    std::string_view value(display);
    if (value != "table" && value != "inline-table")
        return display;
    // Counts the ancestors whose display is currently table or inline-table; the element itself is
    // not counted. A table whose fifth such ancestor is reached returns "block", so a table under
    // four tables keeps its display.
    int tables = 0;
    for (litehtml::element::ptr up = element.parent(); up; up = up->parent()) {
        litehtml::style_display d = up->get_display();
        if ((d == litehtml::display_table || d == litehtml::display_inline_table) && ++tables >= kMaximumNestedTables)
            return "block";
    }
    return display;
}

const PaintStyle* PaintStyleOf(const litehtml::element& element)
{
    // Null for any element that does not derive from PageBox.
    auto* box = dynamic_cast<const PageBox*>(&element);
    return box ? &box->Paint() : nullptr;
}

std::shared_ptr<litehtml::element> MakeElementBox(const std::string& tag, const std::shared_ptr<litehtml::document>& document)
{
    // The tags litehtml gives behaviour of their own (attributes that style them, replaced content, table
    // structure) keep it; every other element is a plain box.
    if (tag == "img")
        return std::make_shared<ElementBox<litehtml::el_image>>(document);
    if (tag == "table")
        return std::make_shared<ElementBox<litehtml::el_table>>(document);
    if (tag == "td" || tag == "th")
        return std::make_shared<ElementBox<litehtml::el_td>>(document);
    if (tag == "tr")
        return std::make_shared<ElementBox<litehtml::el_tr>>(document);
    if (tag == "body")
        return std::make_shared<ElementBox<litehtml::el_body>>(document);
    if (tag == "br")
        return std::make_shared<ElementBox<litehtml::el_break>>(document);
    if (tag == "div")
        return std::make_shared<ElementBox<litehtml::el_div>>(document);
    if (tag == "p")
        return std::make_shared<ElementBox<litehtml::el_para>>(document);
    if (tag == "font")
        return std::make_shared<ElementBox<litehtml::el_font>>(document);
    // Form controls: the host draws inputs, selects and text areas itself; a select's options are drawn by
    // the select.
    if (tag == "input" || tag == "select" || tag == "textarea")
        return std::make_shared<ControlBox>(document);
    if (tag == "option" || tag == "optgroup")
        return std::make_shared<OptionBox>(tag, document);
    if (tag == "button" || tag == "fieldset")
        return std::make_shared<FormBox>(document);
    return std::make_shared<ElementBox<litehtml::html_tag>>(document);
}

} // namespace os::browser
