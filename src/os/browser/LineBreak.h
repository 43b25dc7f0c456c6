// LineBreak: where litehtml may not start a new line although the block's own white-space would let it, and
// where it must start one before text that has to stay whole.
#pragma once

#include <litehtml/litehtml.h>

namespace os::browser {

// Whether a piece of text may not begin a new line of `block`: it follows, inside the same inline box, content
// of a box whose white-space (nowrap, pre) keeps its lines whole.
bool NoBreakBefore(const litehtml::element& piece, const litehtml::element& block);

// While litehtml places one element into the lines of `block` (place_element, `maxWidth` wide): keeps it on
// the current line when NoBreakBefore holds (litehtml itself only asks the block's white-space), and starts a
// new line before the first piece of an inline box that keeps its lines whole when the box's text does not fit
// in what is left of the current line.
class KeepOnLine {
public:
    KeepOnLine(litehtml::html_tag& block, const litehtml::element::ptr& element, int maxWidth);
    ~KeepOnLine();
    KeepOnLine(const KeepOnLine&) = delete;
    KeepOnLine& operator=(const KeepOnLine&) = delete;

private:
    litehtml::html_tag& m_block;
    litehtml::white_space m_saved;
    bool m_changed = false;
};

} // namespace os::browser
