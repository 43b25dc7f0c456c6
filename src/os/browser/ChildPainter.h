// ChildPainter: paints an element box's children in litehtml's passes (blocks, floats, inlines,
// positioned ones by z-index), inside the box's rounded overflow clip, painting each translucent child
// with its whole subtree as one group.
#pragma once

#include <cairo.h>
#include <litehtml/litehtml.h>

#include "os/browser/BoxView.h"

namespace os::browser {

class ChildPainter {
public:
    // Groups nest at most this deep; a translucent element deeper down is painted as if opaque, so that a
    // page cannot make painting hold a surface per level of a deep tree.
    static constexpr int kMaximumGroupDepth = 16;

    // Paints the children that belong to pass `flag` (and to `zindex` for positioned ones) at the offset
    // (x, y) of the box's parent's content box. A child with opacity below one is painted whole (itself,
    // its stacking context and the positioned elements within it) in the pass its own kind belongs to,
    // and not entered by the other passes, as litehtml does with inline blocks.
    static void Paint(const BoxView& box, litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip,
                      litehtml::draw_flag flag, int zindex);

    // Whether a point (relative to the box's parent's content box) lies within the box's overflow clip;
    // true when the box does not clip.
    static bool WithinClip(const BoxView& box, int x, int y);

    // The clip a box that hides its overflow puts around its children: its padding box with the inner
    // radii of its border.
    static RoundedBox OverflowClip(const BoxView& box, int x, int y);
};

} // namespace os::browser
