/*
 * Keeps litehtml from breaking a line inside inline boxes whose white-space is nowrap or pre.
 * NoBreakBefore tells whether a text piece sits past the first child of such boxes. KeepOnLine is
 * a guard held while a block places one piece: it either sets the block to nowrap until it is
 * destroyed, or starts a new line box when a whole-line box's run will not fit beside the current
 * line.
 */
#include "os/browser/LineBreak.h"

#include <vector>

#include "os/browser/TagAccess.h"

namespace os::browser {

namespace {

bool KeepsLinesWhole(litehtml::white_space space)
{
    return space == litehtml::white_space_nowrap || space == litehtml::white_space_pre;
}

int ContentWidth(litehtml::element& element)
{
    litehtml::size size;
    element.get_content_size(size, 0);
    return size.width;
}

// The width of the text from `first` to the end of its parent, an inline box that keeps its lines whole.
long WholeRunWidth(const litehtml::element::ptr& first)
{
    auto parent = first->parent();
    long width = 0;
    std::vector<litehtml::element*> stack;
    // Children are pushed in reverse so they pop in order. Inline boxes are opened; text adds its
    // content width, and anything else adds its own width.
    for (std::size_t i = parent->get_children_count(); i-- > 0;)
        stack.push_back(parent->get_child(static_cast<int>(i)).get());
    while (!stack.empty()) {
        litehtml::element* element = stack.back();
        stack.pop_back();
        if (element->get_display() == litehtml::display_inline_text) {
            width += ContentWidth(*element);
        } else if (element->get_display() == litehtml::display_inline) {
            for (std::size_t i = element->get_children_count(); i-- > 0;)
                stack.push_back(element->get_child(static_cast<int>(i)).get());
        } else {
            width += element->width();
        }
    }
    return width;
}

} // namespace

bool NoBreakBefore(const litehtml::element& piece, const litehtml::element& block)
{
    if (piece.get_display() != litehtml::display_inline_text)
        return false;
    const litehtml::element* inner = &piece;
    // Every box up to the block must keep lines whole. In block > span(nowrap) > [a, b], b is not
    // the span's first child, so it gets true; for a, the walk reaches the block and returns
    // false.
    for (auto parent = piece.parent(); parent && parent.get() != &block; parent = parent->parent()) {
        if (!KeepsLinesWhole(parent->get_white_space()))
            return false;
        // A break before the first thing in the box belongs to the text around the box.
        if (parent->get_children_count() > 0 && parent->get_child(0).get() != inner)
            return true;
        inner = parent.get();
    }
    return false;
}

KeepOnLine::KeepOnLine(litehtml::html_tag& block, const litehtml::element::ptr& element, int maxWidth)
    : m_block(block), m_saved(TagAccess::WhiteSpace(block))
{
    // Nothing to do when the block already keeps lines whole, or for anything but text.
    if (KeepsLinesWhole(m_saved) || element->get_display() != litehtml::display_inline_text)
        return;
    if (NoBreakBefore(*element, block)) {
        TagAccess::WhiteSpace(block) = litehtml::white_space_nowrap;
        m_changed = true;
        return;
    }
    auto parent = element->parent();
    if (!parent || parent.get() == &block || !KeepsLinesWhole(parent->get_white_space()) ||
        parent->get_child(0) != element)
        return;
    litehtml::box::vector& boxes = TagAccess::Boxes(block);
    if (boxes.empty() || boxes.back()->get_type() != litehtml::box_line || boxes.back()->is_empty())
        return;
    int left = 0;
    int right = maxWidth;
    block.get_line_left_right(boxes.back()->top(), maxWidth, left, right);
    if (boxes.back()->width() + WholeRunWidth(element) > right - left) {
        litehtml::line_context line{};
        block.new_box(element, maxWidth, line);
    }
}

KeepOnLine::~KeepOnLine()
{
    // Restores only what the constructor changed.
    if (m_changed)
        TagAccess::WhiteSpace(m_block) = m_saved;
}

} // namespace os::browser
