/*
 * Paints a background inside a rounded clip. Paint fills the colour, then walks the layers in
 * reverse so that the first layer listed ends up on top. For each layer, TileSize gives the tile's
 * size from the layer's size rule and the image's own size, and the position places that tile in
 * the area. PaintImage then draws the tile as a scaled surface pattern, filling only the tile, or
 * the whole clip along each repeating axis. A gradient is drawn directly as one pattern, or, when
 * it must repeat, rendered once into a bounded tile image that PaintImage repeats.
 */
#include "os/browser/BackgroundPainter.h"

#include <algorithm>
#include <cmath>

namespace os::browser {

namespace {

struct Extents {
    double x0, y0, x1, y1;
};

// The bounding box of the current clip in user space, so fills can stop at what is visible.
Extents ClipExtents(cairo_t* cr)
{
    Extents e{};
    cairo_clip_extents(cr, &e.x0, &e.y0, &e.x1, &e.y1);
    return e;
}

// Fills the part of the clip the tile at (x, y, w, h) covers, repeated along the axes asked for, with the
// context's source.
void FillTiles(cairo_t* cr, double x, double y, double w, double h, bool repeatX, bool repeatY)
{
    Extents e = ClipExtents(cr);
    // Along a repeating axis the fill spans the whole clip extent and the pattern repeats across
    // it; otherwise only the tile itself is filled.
    double fx = repeatX ? e.x0 : x, fw = repeatX ? e.x1 - e.x0 : w;
    double fy = repeatY ? e.y0 : y, fh = repeatY ? e.y1 - e.y0 : h;
    cairo_rectangle(cr, fx, fy, fw, fh);
    cairo_fill(cr);
}

// The size of a layer's tile in the positioning area `area`; `iw` x `ih` is the image's own size (zero for
// a gradient, which has none).
void TileSize(const BackgroundSize& size, double iw, double ih, double aw, double ah, double& w, double& h)
{
    bool intrinsic = iw > 0 && ih > 0;
    if (size.kind != BackgroundSize::Kind::Lengths) {
        // Cover or contain with nothing intrinsic to keep in proportion, as with a gradient, just
        // fills the area.
        if (!intrinsic) {
            w = aw, h = ah;
            return;
        }
        // For a 100x50 image in a 200x200 area, sx = 2 and sy = 4. Cover takes 4 and gives
        // 400x200; contain takes 2 and gives 200x100.
        double sx = aw / iw, sy = ah / ih;
        double scale = size.kind == BackgroundSize::Kind::Cover ? std::max(sx, sy) : std::min(sx, sy);
        w = iw * scale, h = ih * scale;
        return;
    }
    if (size.width && size.height) {
        w = size.width->Resolve(aw), h = size.height->Resolve(ah);
    } else if (size.width) {
        w = size.width->Resolve(aw);
        // With one length given, the other keeps the image's proportions; a gradient takes the
        // area's side instead.
        h = intrinsic ? w * ih / iw : ah;
    } else if (size.height) {
        h = size.height->Resolve(ah);
        w = intrinsic ? h * iw / ih : aw;
    } else {
        w = intrinsic ? iw : aw;
        h = intrinsic ? ih : ah;
    }
}

void PaintGradient(cairo_t* cr, const CssGradient& gradient, double x, double y, double w, double h, bool repeatX,
                   bool repeatY)
{
    Extents e = ClipExtents(cr);
    // A tile that spans the clip on an axis looks the same repeated or not there, so a single
    // pattern fill is enough.
    bool coversX = x <= e.x0 && x + w >= e.x1;
    bool coversY = y <= e.y0 && y + h >= e.y1;
    if ((!repeatX || coversX) && (!repeatY || coversY)) {
        cairo_pattern_t* pattern = gradient.MakePattern(x, y, w, h);
        cairo_set_source(cr, pattern);
        FillTiles(cr, x, y, w, h, false, false);
        cairo_pattern_destroy(pattern);
        return;
    }
    // A repeated tile: rendered once, then repeated as an image.
    double scale = std::min({1.0, BackgroundPainter::kMaximumTileSide / w, BackgroundPainter::kMaximumTileSide / h});
    int tw = std::max(1, static_cast<int>(std::ceil(w * scale)));
    int th = std::max(1, static_cast<int>(std::ceil(h * scale)));
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tw, th);
    // If the surface cannot be created, this layer is simply not painted.
    if (cairo_surface_status(tile) == CAIRO_STATUS_SUCCESS) {
        cairo_t* t = cairo_create(tile);
        cairo_pattern_t* pattern = gradient.MakePattern(0, 0, tw, th);
        cairo_set_source(t, pattern);
        cairo_paint(t);
        cairo_pattern_destroy(pattern);
        cairo_destroy(t);
        BackgroundPainter::PaintImage(cr, tile, x, y, w, h, repeatX, repeatY);
    }
    cairo_surface_destroy(tile);
}

} // namespace

void BackgroundPainter::PaintImage(cairo_t* cr, cairo_surface_t* surface, double x, double y, double width,
                                   double height, bool repeatX, bool repeatY)
{
    int sw = cairo_image_surface_get_width(surface), sh = cairo_image_surface_get_height(surface);
    // A surface without size, or a non-positive or NaN target size, draws nothing; this also keeps
    // the divisions below off zero.
    if (sw <= 0 || sh <= 0 || !(width > 0) || !(height > 0))
        return;
    // A tile that covers the clip along an axis needs no repeating there; an image not repeated keeps its
    // edge colours to its edges instead of fading into the nothing beyond them.
    Extents e = ClipExtents(cr);
    repeatX = repeatX && !(x <= e.x0 && x + width >= e.x1);
    repeatY = repeatY && !(y <= e.y0 && y + height >= e.y1);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    cairo_matrix_t matrix;
    // The matrix maps user space to surface pixels: first translate by the tile origin, then
    // scale. With sw = 50 and width = 100, the user point x + 10 lands on pixel 5.
    cairo_matrix_init_scale(&matrix, sw / width, sh / height);
    cairo_matrix_translate(&matrix, -x, -y);
    cairo_pattern_set_matrix(pattern, &matrix);
    // PAD holds the edge pixels beyond the image, so the filter does not blend in transparency at
    // the tile's border.
    cairo_pattern_set_extend(pattern, repeatX || repeatY ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    cairo_set_source(cr, pattern);
    FillTiles(cr, x, y, width, height, repeatX, repeatY);
    cairo_pattern_destroy(pattern);
}

void BackgroundPainter::Paint(cairo_t* cr, ImageSource& images, const litehtml::web_color& color,
                              const std::vector<BackgroundLayer>& layers, const std::string& baseUrl,
                              const RoundedBox& clip, const litehtml::position& origin)
{
    if (clip.IsEmpty())
        return;
    cairo_save(cr);
    cairo_new_path(cr);
    clip.AppendPath(cr);
    // The clip is reset with the save at cairo_save and removed by the matching restore, so
    // nothing outside the rounded box is touched.
    cairo_clip(cr);
    // A fully transparent colour paints nothing and is skipped.
    if (color.alpha) {
        cairo_set_source_rgba(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0);
        cairo_paint(cr);
    }
    double aw = origin.width, ah = origin.height;
    // CSS lists the topmost layer first, so painting from the end puts the first layer on top.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        const BackgroundLayer& layer = *it;
        if (layer.Empty())
            continue;
        int iw = 0, ih = 0;
        // An image whose size is not yet known is skipped. Gradients need no size.
        if (!layer.gradient && !images.ImageSize(layer.url, baseUrl, iw, ih))
            continue;
        double w = 0, h = 0;
        TileSize(layer.size, iw, ih, aw, ah, w, h);
        // A tile under half a pixel on a side, or a NaN size, is skipped; the negated test also
        // catches NaN.
        if (!(w >= 0.5) || !(h >= 0.5))
            continue;
        // Positions resolve against the space left after the tile, as CSS background-position
        // percentages do. With aw = 300 and w = 100, 50% gives x = origin.x + 100.
        double x = origin.x + layer.position.x.Resolve(aw - w);
        double y = origin.y + layer.position.y.Resolve(ah - h);
        if (layer.gradient) {
            PaintGradient(cr, *layer.gradient, x, y, w, h, layer.repeatX, layer.repeatY);
            continue;
        }
        // The image is requested at the whole-pixel size it will be drawn, and PaintImage still
        // scales it to the exact w x h.
        int pw = static_cast<int>(std::lround(w)), ph = static_cast<int>(std::lround(h));
        if (cairo_surface_t* surface = images.ImageSurface(layer.url, baseUrl, pw, ph))
            PaintImage(cr, surface, x, y, w, h, layer.repeatX, layer.repeatY);
    }
    cairo_restore(cr);
}

} // namespace os::browser
