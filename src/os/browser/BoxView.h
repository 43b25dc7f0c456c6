// BoxView: what the painters need to know of one element box; litehtml keeps it in members only the box
// itself can reach, so the box hands it over.
#pragma once

#include <litehtml/litehtml.h>

#include "os/browser/PaintStyle.h"

namespace os::browser {

struct BoxView {
    litehtml::element& element;
    // The content box, relative to the parent's content box.
    const litehtml::position& content;
    const litehtml::margins& padding;
    const litehtml::margins& borders;
    const litehtml::css_borders& cssBorders;
    const litehtml::background& background;
    litehtml::style_display display;
    litehtml::overflow overflow;
    const litehtml::elements_vector& children;
    const PaintStyle& paint;

    // The border and padding boxes at the offset (x, y) of the parent's content box, and the border box's
    // radii as the style gives them (percentages resolved, not yet fitted).
    litehtml::position BorderBox(int x, int y) const;
    litehtml::position PaddingBox(int x, int y) const;
    litehtml::border_radiuses Radii(const litehtml::position& borderBox) const;
    // The border as litehtml's painting interface describes it, with the widths layout used.
    litehtml::borders Borders(const litehtml::position& borderBox) const;
};

// The paint style of an element box of this engine; null for litehtml's own elements (text, ::before ...).
const PaintStyle* PaintStyleOf(const litehtml::element& element);

} // namespace os::browser
