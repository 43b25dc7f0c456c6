// BackgroundPainter: paints a box's background: its colour, then its layers of gradients and images from
// the bottom up, each sized, placed and repeated as the style says, inside the background's clip.
#pragma once

#include <cairo.h>
#include <litehtml/litehtml.h>

#include <string>
#include <vector>

#include "os/browser/ImageSource.h"
#include "os/browser/PaintStyle.h"
#include "os/browser/RoundedBox.h"

namespace os::browser {

class BackgroundPainter {
public:
    // A repeated gradient tile is rendered once at most this large a side and scaled beyond it.
    static constexpr int kMaximumTileSide = 2048;

    // Paints `color` and `layers` inside `clip`; the layers are sized and placed in `origin` (the
    // background positioning area). The caller has set up the context's clip.
    static void Paint(cairo_t* cr, ImageSource& images, const litehtml::web_color& color,
                      const std::vector<BackgroundLayer>& layers, const std::string& baseUrl, const RoundedBox& clip,
                      const litehtml::position& origin);

    // Paints the image `surface` (of any size) scaled to width x height with its top left at (x, y),
    // repeated across the clip along the axes asked for.
    static void PaintImage(cairo_t* cr, cairo_surface_t* surface, double x, double y, double width, double height,
                           bool repeatX, bool repeatY);
};

} // namespace os::browser
