/*
 * Paints an element box's own decoration with cairo. PaintDecoration finds the page container and
 * skips table rows and bare boxes. It then paints one piece for a block's border box, or one piece
 * per line part of an inline element. Each piece goes through PaintPiece, which paints outer
 * shadows, then background colour and layers, then inset shadows, then the border, each over the
 * last. PaintImageElement paints the decoration first, then the picture sized by object-fit,
 * placed by object-position and clipped to the rounded content box. Both apply the page's clip
 * stack inside a cairo save/restore pair.
 */
#include "os/browser/BoxPainter.h"

#include <algorithm>
#include <cmath>

#include "os/browser/BackgroundPainter.h"
#include "os/browser/BorderPainter.h"
#include "os/browser/BoxShadow.h"
#include "os/browser/PageContainer.h"

namespace os::browser {

namespace {

// Null when the element has no document or its container is not a PageContainer; the callers then
// paint nothing.
PageContainer* ContainerOf(const litehtml::element& element)
{
    auto document = element.get_document();
    return document ? dynamic_cast<PageContainer*>(document->container()) : nullptr;
}

// One box to decorate: a block's border box, or one line's part of an inline element.
struct Piece {
    RoundedBox border;
    litehtml::borders sides;
    SideWidths padding;
};

// The element whose paint style holds the layers of `background`: the box itself, or for the root the
// body whose background it paints.
const PaintStyle* LayersOf(const BoxView& box, const litehtml::background* background)
{
    // Address identity decides this. A background that is not this box's own member is taken to be
    // the body's, and its layers come from the first body child. With no body child the result is
    // null and only the colour is painted.
    if (background == &box.background)
        return &box.paint;
    for (const auto& child : box.children) {
        if (child->is_body())
            return PaintStyleOf(*child);
    }
    return nullptr;
}

// Example: a border box 100 wide with 2 px borders and 5 px padding gives a padding box 96 wide
// and a content box 86 wide.
RoundedBox BackgroundBox(const Piece& piece, litehtml::background_box which)
{
    SideWidths borders = BorderPainter::Widths(piece.sides);
    if (which == litehtml::background_box_border)
        return piece.border;
    RoundedBox padding = piece.border.Shrunk(borders);
    return which == litehtml::background_box_padding ? padding : padding.Shrunk(piece.padding);
}

void PaintPiece(cairo_t* cr, PageContainer& page, const BoxView& box, const Piece& piece,
                const litehtml::background* background, const litehtml::position* canvas)
{
    BoxShadow::PaintOuter(cr, box.paint.shadows, piece.border, &page.Shadows());
    if (background) {
        const PaintStyle* style = LayersOf(box, background);
        RoundedBox clip = BackgroundBox(piece, background->m_clip);
        // The root's background covers the whole canvas.
        if (!box.element.have_parent() && canvas)
            clip = RoundedBox(canvas->x, canvas->y, canvas->width, canvas->height);
        // The origin area is truncated to whole pixels, because BackgroundPainter takes a litehtml
        // position.
        RoundedBox origin = BackgroundBox(piece, background->m_origin);
        litehtml::position area(static_cast<int>(origin.X()), static_cast<int>(origin.Y()),
                                static_cast<int>(origin.Width()), static_cast<int>(origin.Height()));
        // The static empty list keeps the reference handed to Paint valid when no paint style was
        // found.
        static const std::vector<BackgroundLayer> kNone;
        BackgroundPainter::Paint(cr, page, background->m_color, style ? style->layers : kNone,
                                 style ? style->baseUrl : std::string(), clip, area);
    }
    // Inset shadows fall inside the padding box, which is the border box shrunk by the border
    // widths.
    BoxShadow::PaintInset(cr, box.paint.shadows, piece.border.Shrunk(BorderPainter::Widths(piece.sides)));
    BorderPainter::Paint(cr, piece.border, piece.sides);
}

bool Intersects(const litehtml::position& box, double reach, const litehtml::position* clip)
{
    if (!clip)
        return true;
    // The reach is rounded up, so a shadow reaching 2.3 px keeps a box 3 px outside the clip. With
    // no clip, every box counts as intersecting.
    double r = std::ceil(reach);
    return box.x - r < clip->right() && box.right() + r > clip->x && box.y - r < clip->bottom() &&
           box.bottom() + r > clip->y;
}

void PaintInlinePieces(cairo_t* cr, PageContainer& page, const BoxView& box, int x, int y,
                       const litehtml::position* clip)
{
    // Each line's part of an inline element is a box of its own; the first has the left border and corners,
    // the last the right ones.
    litehtml::position::vector parts;
    // The parts are moved by (x, y) below, in the same way as a block's border box.
    box.element.get_inline_boxes(parts);
    const litehtml::background* background = box.element.get_background(false);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        litehtml::position part = parts[i];
        part.x += x;
        part.y += y;
        if (!Intersects(part, box.paint.ShadowReach(), clip))
            continue;
        // Percent radii are resolved against each part's own size.
        litehtml::borders sides = box.Borders(part);
        litehtml::border_radiuses& r = sides.radius;
        // With a single part, both tests fail and the part keeps all four sides. With three parts,
        // the middle one loses its left and right border, corners and padding.
        if (i != 0) {
            sides.left = litehtml::border();
            r.top_left_x = r.top_left_y = r.bottom_left_x = r.bottom_left_y = 0;
        }
        if (i + 1 != parts.size()) {
            sides.right = litehtml::border();
            r.top_right_x = r.top_right_y = r.bottom_right_x = r.bottom_right_y = 0;
        }
        Piece piece{RoundedBox(part, r), sides, SideWidths::From(box.padding)};
        if (i != 0)
            piece.padding.left = 0;
        if (i + 1 != parts.size())
            piece.padding.right = 0;
        // The paint clip is also passed as the canvas, the rectangle that the root's background
        // fills.
        PaintPiece(cr, page, box, piece, background, clip);
    }
}

// Whether the box shows anything of itself: most boxes of a page are bare.
bool HasDecoration(const BoxView& box, const litehtml::background* background)
{
    // Any background object counts as decoration, even when it draws nothing visible.
    if (background || !box.paint.shadows.empty())
        return true;
    // For example, a 3 px border with style none shows nothing.
    auto shows = [](int width, const litehtml::css_border& border) {
        return width > 0 && border.style != litehtml::border_style_none && border.style != litehtml::border_style_hidden;
    };
    return shows(box.borders.left, box.cssBorders.left) || shows(box.borders.top, box.cssBorders.top) ||
           shows(box.borders.right, box.cssBorders.right) || shows(box.borders.bottom, box.cssBorders.bottom);
}

} // namespace

bool BoxPainter::PaintDecoration(const BoxView& box, litehtml::uint_ptr hdc, int x, int y,
                                 const litehtml::position* clip)
{
    // Every other box reports true, even when nothing was painted.
    if (box.display == litehtml::display_table_row)
        return false;
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    PageContainer* page = ContainerOf(box.element);
    // These boxes still count as handled, although nothing is drawn for them.
    if (!cr || !page || !HasDecoration(box, box.element.get_background(false)))
        return true;
    cairo_save(cr);
    // Applying the page's clip stack first keeps enclosing overflow clips in force.
    page->Clips().Apply(cr);
    if (box.display == litehtml::display_inline) {
        PaintInlinePieces(cr, *page, box, x, y, clip);
    } else {
        litehtml::position border = box.BorderBox(x, y);
        // The box is tested against the clip widened by its shadow reach, so shadows of boxes just
        // outside the clip still paint.
        if (Intersects(border, box.paint.ShadowReach(), clip)) {
            litehtml::borders sides = box.Borders(border);
            Piece piece{RoundedBox(border, sides.radius), sides, SideWidths::From(box.padding)};
            PaintPiece(cr, *page, box, piece, box.element.get_background(false), clip);
        }
    }
    cairo_restore(cr);
    return true;
}

void BoxPainter::PaintImageElement(const BoxView& box, litehtml::uint_ptr hdc, int x, int y,
                                   const litehtml::position* clip)
{
    // The decoration goes first, so the picture covers its background.
    PaintDecoration(box, hdc, x, y, clip);
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    PageContainer* page = ContainerOf(box.element);
    const char* src = box.element.get_attr("src");
    litehtml::position content = box.content;
    content.x += x;
    content.y += y;
    if (!cr || !page || !src || !*src || content.width <= 0 || content.height <= 0 || !content.does_intersect(clip))
        return;
    int iw = 0, ih = 0;
    // An unknown or zero image size stops here, which also keeps the contain and cover ratios free
    // of division by zero.
    if (!page->ImageSize(src, "", iw, ih) || iw <= 0 || ih <= 0)
        return;
    double cw = content.width, ch = content.height;
    double w = cw, h = ch;
    // Example with a content box 200×100 and an image of 400×100: contain is 0.5, giving 200×50,
    // and cover is 1, giving 400×100. For an image of 100×50, contain is 2, but scale-down keeps
    // it at 100×50.
    double contain = std::min(cw / iw, ch / ih), cover = std::max(cw / iw, ch / ih);
    switch (box.paint.objectFit) {
    case ObjectFit::Fill:
        break;
    case ObjectFit::Contain:
        w = iw * contain, h = ih * contain;
        break;
    case ObjectFit::Cover:
        w = iw * cover, h = ih * cover;
        break;
    case ObjectFit::None:
        w = iw, h = ih;
        break;
    case ObjectFit::ScaleDown:
        w = iw * std::min(1.0, contain), h = ih * std::min(1.0, contain);
        break;
    }
    // The leftover space is negative when the picture overflows, as with cover, so the position
    // can move it left or up.
    double px = content.x + box.paint.objectPosition.x.Resolve(cw - w);
    double py = content.y + box.paint.objectPosition.y.Resolve(ch - h);
    litehtml::position border = box.BorderBox(x, y);
    // The border box shrunk by the border widths and the padding is the content box, with its
    // corners rounded to follow the border.
    RoundedBox inner = RoundedBox(border, box.Radii(border))
                           .Shrunk(SideWidths::From(box.borders))
                           .Shrunk(SideWidths::From(box.padding));
    cairo_save(cr);
    page->Clips().Apply(cr);
    cairo_new_path(cr);
    inner.AppendPath(cr);
    cairo_clip(cr);
    // The surface is asked for at the rounded drawn size, clamped to 1 to 2^20 pixels per side.
    // For example, a width of 0.4 asks for 1 pixel.
    int pw = static_cast<int>(std::clamp(std::lround(w), 1L, 1L << 20));
    int ph = static_cast<int>(std::clamp(std::lround(h), 1L, 1L << 20));
    // Without a surface nothing is drawn, but the context is still restored.
    if (cairo_surface_t* surface = page->ImageSurface(src, "", pw, ph))
        BackgroundPainter::PaintImage(cr, surface, px, py, w, h, false, false);
    cairo_restore(cr);
}

} // namespace os::browser
