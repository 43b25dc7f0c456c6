/*
 * Paints borders between an outer rounded box and the inner box shrunk by the side widths. Paint
 * first checks whether every visible side is solid, groove or ridge and shares the first visible
 * side's colour. If so, it fills the whole ring once. Otherwise each visible side is drawn under
 * its own clip: ClipToSide cuts out the side's half of the box, bounded by lines from the outer
 * corners through the inner ones, and PaintSide fills or strokes that part in the side's style.
 * Inset and outset colours come from Shade.
 */
#include "os/browser/BorderPainter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace os::browser {

namespace {

enum class Side { Top, Right, Bottom, Left };

struct Point {
    double x, y;
};

bool SameColor(const litehtml::web_color& a, const litehtml::web_color& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

void SetColor(cairo_t* cr, const litehtml::web_color& color)
{
    cairo_set_source_rgba(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0);
}

// The darker and lighter shades of an inset or outset border: the brightest channel moved by a third of
// the range, the others in proportion.
litehtml::web_color Shade(const litehtml::web_color& color, bool darker)
{
    // Shade example: for (150, 90, 30) the brightest channel is about 0.588. The darker factor
    // (0.588 − 0.333) / 0.588 ≈ 0.433 gives (65, 39, 13), and the lighter factor 0.922 / 0.588 ≈
    // 1.567 gives (235, 141, 47).
    double brightest = std::max({color.red, color.green, color.blue}) / 255.0;
    // Black cannot be scaled: the darker shade stays black, and the lighter one is a fixed grey
    // with the same alpha.
    if (brightest == 0)
        return darker ? color : litehtml::web_color(0x54, 0x54, 0x54, color.alpha);
    double factor = darker ? std::max(0.0, brightest - 1.0 / 3) / brightest : std::min(1.0, brightest + 1.0 / 3) / brightest;
    auto channel = [factor](unsigned char value) {
        return static_cast<unsigned char>(std::clamp(std::lround(value * factor), 0L, 255L));
    };
    return litehtml::web_color(channel(color.red), channel(color.green), channel(color.blue), color.alpha);
}

// The area between two outlines.
void FillRing(cairo_t* cr, const RoundedBox& outer, const RoundedBox& inner)
{
    cairo_new_path(cr);
    outer.AppendPath(cr);
    // With an empty inner box, the whole outer box is filled, since the borders meet in the
    // middle.
    if (!inner.IsEmpty())
        inner.AppendPath(cr);
    // Even-odd makes the inner outline a hole whatever direction the two paths run. The rule is
    // reset afterwards so later fills on this context wind as usual.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

// How far along (w1, w2) from an outer corner the line splitting two sides goes, so that it passes the
// whole curve of the corner.
double CornerReach(double w1, double w2, double r1, double r2)
{
    // The reach is at least 1, so the line gets to the inner corner. It grows when a radius is
    // larger than its width: for w1 = 10 and r1 = 30 it is 3, which takes the line past the end of
    // the curve.
    double reach = 1;
    if (w1 > 0)
        reach = std::max(reach, r1 / w1);
    if (w2 > 0)
        reach = std::max(reach, r2 / w2);
    return reach;
}

// Narrows the clip to the part of the border that belongs to `side`: the half of the box on its side,
// cut by the lines from the outer corners through the inner ones.
void ClipToSide(cairo_t* cr, const RoundedBox& box, const SideWidths& w, Side side)
{
    const CornerRadii& r = box.Radii();
    double x = box.X(), y = box.Y(), right = box.Right(), bottom = box.Bottom();
    double kTL = CornerReach(w.left, w.top, r.topLeftX, r.topLeftY);
    double kTR = CornerReach(w.right, w.top, r.topRightX, r.topRightY);
    double kBR = CornerReach(w.right, w.bottom, r.bottomRightX, r.bottomRightY);
    double kBL = CornerReach(w.left, w.bottom, r.bottomLeftX, r.bottomLeftY);
    Point tl{x, y}, tr{right, y}, br{right, bottom}, bl{x, bottom};
    Point tlIn{x + w.left * kTL, y + w.top * kTL}, trIn{right - w.right * kTR, y + w.top * kTR};
    Point brIn{right - w.right * kBR, bottom - w.bottom * kBR}, blIn{x + w.left * kBL, bottom - w.bottom * kBL};
    std::array<Point, 4> quad{};
    // The half-box clip stops a long corner line, stretched by a large reach, from letting one
    // side spill past the middle into the opposite side's area.
    double hx = x, hy = y, hw = box.Width(), hh = box.Height();
    switch (side) {
    case Side::Top:
        quad = {tl, tr, trIn, tlIn};
        hh /= 2;
        break;
    case Side::Right:
        quad = {tr, br, brIn, trIn};
        hx += hw / 2;
        hw /= 2;
        break;
    case Side::Bottom:
        quad = {br, bl, blIn, brIn};
        hy += hh / 2;
        hh /= 2;
        break;
    case Side::Left:
        quad = {bl, tl, tlIn, blIn};
        hw /= 2;
        break;
    }
    cairo_new_path(cr);
    cairo_rectangle(cr, hx, hy, hw, hh);
    cairo_clip(cr);
    cairo_move_to(cr, quad[0].x, quad[0].y);
    for (std::size_t i = 1; i < quad.size(); ++i)
        cairo_line_to(cr, quad[i].x, quad[i].y);
    cairo_close_path(cr);
    // Both clips stack, so the side's area is the intersection of its half of the box and its
    // corner-cut quadrilateral.
    cairo_clip(cr);
}

void PaintSide(cairo_t* cr, const RoundedBox& outer, const RoundedBox& inner, const SideWidths& widths,
               const litehtml::border& border, Side side)
{
    double width = side == Side::Top ? widths.top
                   : side == Side::Right ? widths.right
                   : side == Side::Bottom ? widths.bottom
                                          : widths.left;
    bool upperLeft = side == Side::Top || side == Side::Left;
    switch (border.style) {
    case litehtml::border_style_dotted:
    case litehtml::border_style_dashed: {
        // A line along the middle of the border, cut into dashes or round dots.
        SideWidths half{widths.left / 2, widths.top / 2, widths.right / 2, widths.bottom / 2};
        cairo_new_path(cr);
        outer.Shrunk(half).AppendPath(cr);
        cairo_set_line_width(cr, width);
        if (border.style == litehtml::border_style_dotted) {
            // Zero-length dashes with round caps become dots `width` across, set 2 × width apart
            // centre to centre.
            double dots[] = {0, 2 * width};
            cairo_set_dash(cr, dots, 2, 0);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        } else {
            // Dashes are 3 × width long, with gaps of 2 × width.
            double dashes[] = {3 * width, 2 * width};
            cairo_set_dash(cr, dashes, 2, 0);
        }
        SetColor(cr, border.color);
        cairo_stroke(cr);
        return;
    }
    case litehtml::border_style_double: {
        // Double border: the outer third and the inner third are filled, and the middle third is
        // left empty.
        SideWidths third{widths.left / 3, widths.top / 3, widths.right / 3, widths.bottom / 3};
        // Negative widths make Shrunk grow the inner box outwards by a third, giving the inner
        // band.
        SideWidths grow{-third.left, -third.top, -third.right, -third.bottom};
        SetColor(cr, border.color);
        FillRing(cr, outer, outer.Shrunk(third));
        FillRing(cr, inner.Shrunk(grow), inner);
        return;
    }
    case litehtml::border_style_inset:
        // Inset darkens the top and left sides and lightens the bottom and right; outset does the
        // opposite.
        SetColor(cr, Shade(border.color, upperLeft));
        break;
    case litehtml::border_style_outset:
        SetColor(cr, Shade(border.color, !upperLeft));
        break;
    default:
        SetColor(cr, border.color);
        break;
    }
    FillRing(cr, outer, inner);
}

} // namespace

bool BorderPainter::Visible(const litehtml::border& border)
{
    // A border that shows needs a width, a drawing style and a non-zero alpha.
    return border.width > 0 && border.style != litehtml::border_style_none &&
           border.style != litehtml::border_style_hidden && border.color.alpha > 0;
}

SideWidths BorderPainter::Widths(const litehtml::borders& borders)
{
    auto width = [](const litehtml::border& border) {
        // Unlike Visible, a transparent side still counts here, so the inner edge stays where its
        // width puts it.
        return border.width > 0 && border.style != litehtml::border_style_none &&
                       border.style != litehtml::border_style_hidden
                   ? static_cast<double>(border.width)
                   : 0.0;
    };
    return {width(borders.left), width(borders.top), width(borders.right), width(borders.bottom)};
}

void BorderPainter::Paint(cairo_t* cr, const RoundedBox& outer, const litehtml::borders& borders)
{
    // Same order as `order` below, so that sides[i] and order[i] name the same side.
    const litehtml::border* sides[] = {&borders.top, &borders.right, &borders.bottom, &borders.left};
    const litehtml::border* first = nullptr;
    bool uniform = true;
    for (const litehtml::border* side : sides) {
        if (!Visible(*side))
            continue;
        if (!first)
            first = side;
        // Groove and ridge are drawn as solid and may therefore join the one-fill path.
        bool plain = side->style == litehtml::border_style_solid || side->style == litehtml::border_style_groove ||
                     side->style == litehtml::border_style_ridge;
        uniform = uniform && plain && SameColor(side->color, first->color);
    }
    // Nothing is painted when no side shows or the box has no area.
    if (!first || outer.IsEmpty())
        return;
    SideWidths widths = Widths(borders);
    RoundedBox inner = outer.Shrunk(widths);
    cairo_save(cr);
    if (uniform) {
        // One colour all round: one fill, without seams where the sides meet.
        SetColor(cr, first->color);
        FillRing(cr, outer, inner);
        cairo_restore(cr);
        return;
    }
    const Side order[] = {Side::Top, Side::Right, Side::Bottom, Side::Left};
    for (int i = 0; i < 4; ++i) {
        if (!Visible(*sides[i]))
            continue;
        // Each side gets its own save and restore, so its clip and its dash and line settings do
        // not carry over to the next side.
        cairo_save(cr);
        ClipToSide(cr, outer, widths, order[i]);
        PaintSide(cr, outer, inner, widths, *sides[i], order[i]);
        cairo_restore(cr);
    }
    cairo_restore(cr);
}

} // namespace os::browser
