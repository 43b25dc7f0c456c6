/*
 * Reorders a table box's children while the object lives, so that litehtml meets the first header
 * group first and the first footer group last; the destructor copies the page's order back.
 */
#include "os/browser/TableRowOrder.h"

#include <algorithm>

#include "os/browser/TagAccess.h"

namespace os::browser {

namespace {

litehtml::elements_vector::iterator FirstWithDisplay(litehtml::elements_vector& children, litehtml::style_display display)
{
    return std::find_if(children.begin(), children.end(),
                        [display](const litehtml::element::ptr& child) { return child->get_display() == display; });
}

} // namespace

TableRowOrder::TableRowOrder(litehtml::html_tag& table) : m_table(table)
{
    litehtml::style_display display = table.get_display();
    if (display != litehtml::display_table && display != litehtml::display_inline_table)
        return;
    litehtml::elements_vector& children = TagAccess::MutableChildren(table);
    auto header = FirstWithDisplay(children, litehtml::display_table_header_group);
    auto footer = FirstWithDisplay(children, litehtml::display_table_footer_group);
    if (header == children.end() && footer == children.end())
        return;
    // The copy is taken before any move, and m_moved tells the destructor to restore it.
    m_saved = children;
    m_moved = true;
    if (header != children.end())
        std::rotate(children.begin(), header, header + 1);
    // Rotating the header shifts the other children, so the footer is found again: [footer, body,
    // header] becomes [header, footer, body], then [header, body, footer].
    footer = FirstWithDisplay(children, litehtml::display_table_footer_group);
    if (footer != children.end())
        std::rotate(footer, footer + 1, children.end());
}

TableRowOrder::~TableRowOrder()
{
    if (m_moved)
        TagAccess::MutableChildren(m_table) = m_saved;
}

} // namespace os::browser
