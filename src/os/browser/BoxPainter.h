// BoxPainter: paints what an element box shows of itself: its outer shadows, background, inset shadows
// and border, and for an image element the picture fitted into its content box.
#pragma once

#include <cairo.h>
#include <litehtml/litehtml.h>

#include "os/browser/BoxView.h"

namespace os::browser {

class BoxPainter {
public:
    // Paints the box's decoration at the offset (x, y) of its parent's content box, for block-level and
    // inline boxes; false for table rows, which litehtml paints itself.
    static bool PaintDecoration(const BoxView& box, litehtml::uint_ptr hdc, int x, int y,
                                const litehtml::position* clip);
    // Paints an image element: its decoration, then its picture placed by object-fit and object-position
    // and clipped to the content box with its rounded corners.
    static void PaintImageElement(const BoxView& box, litehtml::uint_ptr hdc, int x, int y,
                                  const litehtml::position* clip);
};

} // namespace os::browser
