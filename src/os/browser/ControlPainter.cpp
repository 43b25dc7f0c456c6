/*
 * Draws the parts of form controls the host paints itself. Each function wraps its cairo calls in
 * save/restore and starts a new path, so the caller's source, line settings and any leftover path
 * neither leak in nor out. Check boxes and radio buttons centre a square of the smaller box side
 * and scale a 13-unit design to it. Their unchecked look shares one white fill and grey stroke.
 * Their checked look uses the mark's accent, a darker shade of it under the pointer, and a fixed
 * grey when disabled.
 */
#include "os/browser/ControlPainter.h"

#include <algorithm>
#include <cmath>

namespace os::browser::ControlPainter {

namespace {

void SetColor(cairo_t* cr, const litehtml::web_color& color, double alpha = 1.0)
{
    // `alpha` scales the colour's own alpha, so a colour with alpha 255 drawn at 0.5 comes out
    // half transparent.
    cairo_set_source_rgba(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0 * alpha);
}

void RoundedPath(cairo_t* cr, double x, double y, double w, double h, double r)
{
    // The radius is clamped so the four corner arcs never overlap: a 10×4 box asked for r=3 gets
    // r=2, which makes its short sides full semicircles. cairo joins the arcs, drawn clockwise
    // from the top right, with straight edges.
    r = std::min({r, w / 2, h / 2});
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// A darker shade of the accent for a control under the pointer.
litehtml::web_color Darker(const litehtml::web_color& color)
{
    // The static_cast truncates, so the default accent (0x00, 0x75, 0xFF) becomes (0, 91, 198);
    // alpha is kept.
    auto shade = [](unsigned char c) { return static_cast<unsigned char>(c * 0.78); };
    return litehtml::web_color(shade(color.red), shade(color.green), shade(color.blue), color.alpha);
}

const litehtml::web_color kBorder(0x76, 0x76, 0x76);
const litehtml::web_color kBorderHover(0x4F, 0x4F, 0x4F);
const litehtml::web_color kDisabledBorder(0xC5, 0xC5, 0xC5);
const litehtml::web_color kDisabledFill(0xD4, 0xD4, 0xD4);
const litehtml::web_color kDisabledBack(0xF8, 0xF8, 0xF8);
const litehtml::web_color kWhite(0xFF, 0xFF, 0xFF);

// Fills the path white (grey when disabled) and strokes it in the border colour: an unchecked mark.
void Unchecked(cairo_t* cr, const Mark& mark)
{
    SetColor(cr, mark.disabled ? kDisabledBack : kWhite);
    // fill_preserve keeps the path so the stroke below outlines the same shape.
    cairo_fill_preserve(cr);
    SetColor(cr, mark.disabled ? kDisabledBorder : mark.hover ? kBorderHover : kBorder);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

} // namespace

void CheckBox(cairo_t* cr, const litehtml::position& box, const Mark& mark)
{
    // A 20×13 box gives size 13, scale 1 and x offset 3.5, so the mark stays square and centred.
    double size = std::min(box.width, box.height);
    if (size <= 0)
        return;
    double x = box.x + (box.width - size) / 2.0;
    double y = box.y + (box.height - size) / 2.0;
    double scale = size / 13.0;
    cairo_save(cr);
    cairo_new_path(cr);
    bool filled = mark.checked || mark.indeterminate;
    litehtml::web_color fill = mark.disabled ? kDisabledFill : mark.hover ? Darker(mark.accent) : mark.accent;
    if (filled) {
        // A checked or indeterminate box is one filled rounded square with no outline; the white
        // mark is drawn over it.
        RoundedPath(cr, x, y, size, size, 2 * scale);
        SetColor(cr, fill);
        cairo_fill(cr);
        SetColor(cr, kWhite);
        if (mark.indeterminate) {
            // At scale 1 this is a 7×2 bar from x+3, spanning y+5.5 to y+7.5, centred in the
            // 13-unit square.
            cairo_rectangle(cr, x + 3 * scale, y + size / 2 - scale, size - 6 * scale, 2 * scale);
            cairo_fill(cr);
        } else {
            cairo_set_line_width(cr, 2 * scale);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
            // The three points of the tick in the 13-unit design, scaled with the box.
            cairo_move_to(cr, x + 3.2 * scale, y + 6.8 * scale);
            cairo_line_to(cr, x + 5.4 * scale, y + 9.0 * scale);
            cairo_line_to(cr, x + 9.8 * scale, y + 4.2 * scale);
            cairo_stroke(cr);
        }
    } else {
        // Inset by half a pixel so the one-pixel stroke falls inside the size×size square.
        RoundedPath(cr, x + 0.5, y + 0.5, size - 1, size - 1, 2 * scale);
        Unchecked(cr, mark);
    }
    cairo_restore(cr);
}

void Radio(cairo_t* cr, const litehtml::position& box, const Mark& mark)
{
    double size = std::min(box.width, box.height);
    if (size <= 0)
        return;
    double cx = box.x + box.width / 2.0;
    double cy = box.y + box.height / 2.0;
    double radius = size / 2.0;
    cairo_save(cr);
    cairo_new_path(cr);
    if (mark.checked) {
        litehtml::web_color ring = mark.disabled ? kDisabledFill : mark.hover ? Darker(mark.accent) : mark.accent;
        // The accent ring, a white gap and the accent dot.
        cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
        SetColor(cr, ring);
        cairo_fill(cr);
        // The ring is size/13 thick but never under one pixel: size 26 gives a 2px ring, then
        // white out to the dot of 0.62 of the radius.
        cairo_arc(cr, cx, cy, radius - std::max(1.0, size / 13.0), 0, 2 * M_PI);
        SetColor(cr, kWhite);
        cairo_fill(cr);
        cairo_arc(cr, cx, cy, radius * 0.62, 0, 2 * M_PI);
        SetColor(cr, ring);
        cairo_fill(cr);
    } else {
        // radius-0.5 keeps the one-pixel stroke inside the box.
        cairo_arc(cr, cx, cy, radius - 0.5, 0, 2 * M_PI);
        Unchecked(cr, mark);
    }
    cairo_restore(cr);
}

void Arrow(cairo_t* cr, const litehtml::position& area, const litehtml::web_color& color)
{
    double cx = area.x + area.width / 2.0;
    double cy = area.y + area.height / 2.0;
    cairo_save(cr);
    cairo_new_path(cr);
    SetColor(cr, color);
    cairo_set_line_width(cr, 1.6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The chevron is a fixed 7 by 3.5 pixels whatever the area's size.
    cairo_move_to(cr, cx - 3.5, cy - 1.5);
    cairo_line_to(cr, cx, cy + 2);
    cairo_line_to(cr, cx + 3.5, cy - 1.5);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void Caret(cairo_t* cr, int x, int top, int height, const litehtml::web_color& color, const litehtml::position& clip)
{
    // A caret left or right of the clip is not drawn. Vertically only the overlap is drawn: top 10
    // and height 20 within a clip from 15 to 25 fills 15 to 25.
    if (x < clip.left() || x >= clip.right())
        return;
    int from = std::max(top, clip.top());
    int to = std::min(top + height, clip.bottom());
    if (to <= from)
        return;
    cairo_save(cr);
    cairo_new_path(cr);
    SetColor(cr, color);
    cairo_rectangle(cr, x, from, 1, to - from);
    cairo_fill(cr);
    cairo_restore(cr);
}

void FocusRing(cairo_t* cr, const litehtml::position& box, double radius)
{
    cairo_save(cr);
    cairo_new_path(cr);
    // The stroke is centred on the border box edge, so one of its two pixels falls outside and one
    // inside; the radius is at least 2.
    cairo_set_source_rgb(cr, 0x10 / 255.0, 0x10 / 255.0, 0x10 / 255.0);
    cairo_set_line_width(cr, 2);
    RoundedPath(cr, box.x + 0.0, box.y + 0.0, box.width, box.height, std::max(radius, 2.0));
    cairo_stroke(cr);
    cairo_restore(cr);
}

void Fill(cairo_t* cr, const litehtml::position& box, const litehtml::web_color& color)
{
    cairo_save(cr);
    cairo_new_path(cr);
    SetColor(cr, color);
    cairo_rectangle(cr, box.x, box.y, box.width, box.height);
    cairo_fill(cr);
    cairo_restore(cr);
}

void Frame(cairo_t* cr, const litehtml::position& box, const litehtml::web_color& color)
{
    cairo_save(cr);
    cairo_new_path(cr);
    SetColor(cr, color);
    cairo_set_line_width(cr, 1);
    // Inset by half a pixel so the one-pixel line lies on the box's inner edge.
    cairo_rectangle(cr, box.x + 0.5, box.y + 0.5, box.width - 1, box.height - 1);
    cairo_stroke(cr);
    cairo_restore(cr);
}

} // namespace os::browser::ControlPainter
