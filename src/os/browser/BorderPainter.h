// BorderPainter: paints a box's border, each side in its own colour, width and style, between the border
// box and its inner edge, around rounded corners too.
#pragma once

#include <cairo.h>
#include <litehtml/litehtml.h>

#include "os/browser/RoundedBox.h"

namespace os::browser {

class BorderPainter {
public:
    // `outer` is the border box with its fitted radii; the sides' widths come from `borders`. Sides meet
    // on the line from the outer to the inner corner. Solid, double, inset and outset sides are painted as
    // such, dashed and dotted ones as dashes and round dots; groove and ridge as solid.
    static void Paint(cairo_t* cr, const RoundedBox& outer, const litehtml::borders& borders);

    static bool Visible(const litehtml::border& border);
    // The widths of the sides that show.
    static SideWidths Widths(const litehtml::borders& borders);
};

} // namespace os::browser
