/*
 * Gives a flex container's loose text a block of its own. The constructor hangs the box under the
 * container with a pseudo tag name. Assign takes the container's style once after each Restyle,
 * then takes the words. After layout has placed the box, PlaceWords shifts each word by the box's
 * position.
 */
#include "os/browser/AnonymousFlexItem.h"

namespace os::browser {

AnonymousFlexItem::AnonymousFlexItem(const std::shared_ptr<litehtml::document>& document,
                                     const litehtml::element::ptr& container)
    : litehtml::html_tag(document)
{
    parent(container);
    set_tagName("::flex-text");
}

void AnonymousFlexItem::Assign(const std::vector<litehtml::element::ptr>& words)
{
    // Emptied before styling, so parse_styles runs on a box with no children.
    m_children.clear();
    if (!m_styled) {
        // Styled without children: the words were styled by their own parent, the container.
        if (auto container = parent())
            m_doc = container->get_document();
        m_style.clear();
        parse_styles();
        m_display = litehtml::display_block;
        m_styled = true;
    }
    m_children = words;
}

void AnonymousFlexItem::PlaceWords()
{
    for (const auto& word : m_children) {
        // Each call adds m_pos again, so it must run once per layout of the box, or the words
        // drift.
        litehtml::position& position = word->get_position();
        position.x += m_pos.x;
        position.y += m_pos.y;
    }
}

} // namespace os::browser
