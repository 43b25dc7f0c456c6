/*
 * Works out scrolling for litehtml boxes that are PageBox elements with overflow auto or scroll
 * and a parent. The offset lives in the PageBox's Scrolled state and is only clamped to the range
 * when read or set. The content size is cached on the PageBox per layout count from the page
 * container. Range, Offset and Placement build on that measurement, and PaintBars draws thin bars
 * from the same numbers.
 */
#include "os/browser/ScrollBox.h"

#include <algorithm>
#include <cmath>

#include "os/browser/ElementBox.h"
#include "os/browser/PageContainer.h"
#include "os/browser/RoundedBox.h"

namespace os::browser {

namespace {

litehtml::size Size(int width, int height)
{
    litehtml::size size;
    size.width = width;
    size.height = height;
    return size;
}

// Only PageBox carries scroll state; for other boxes this is null.
ScrollOffset* StateOf(litehtml::element& box)
{
    auto* page = dynamic_cast<PageBox*>(&box);
    return page ? &page->Scrolled() : nullptr;
}

} // namespace

// A box without a parent, the root, never scrolls here.
bool ScrollBox::Scrolls(const litehtml::element& box)
{
    litehtml::overflow overflow = box.get_overflow();
    return (overflow == litehtml::overflow_auto || overflow == litehtml::overflow_scroll) &&
           dynamic_cast<const PageBox*>(&box) && box.have_parent();
}

bool ScrollBox::AlwaysShowsBars(const litehtml::element& box)
{
    return box.get_overflow() == litehtml::overflow_scroll;
}

litehtml::size ScrollBox::ClientSize(const litehtml::element& box)
{
    // Padding box: content 200x100 with padding 10 on every side gives 220x120.
    const litehtml::position& content = const_cast<litehtml::element&>(box).get_position();
    return Size(content.width + box.padding_left() + box.padding_right(),
                          content.height + box.padding_top() + box.padding_bottom());
}

litehtml::size ScrollBox::ContentSize(litehtml::element& box)
{
    // Measured once per layout: painting and every scroll ask again and again.
    auto* page = dynamic_cast<PageBox*>(&box);
    auto document = box.get_document();
    auto* container = document ? dynamic_cast<PageContainer*>(document->container()) : nullptr;
    std::uint64_t layout = container ? container->Layouts() : 0;
    // Layout 0, when there is no container, is never cached or matched, so it cannot collide with
    // the 0 a never-measured box holds.
    if (page && layout && page->Measured().layout == layout)
        return Size(page->Measured().width, page->Measured().height);
    litehtml::size size = Measure(box);
    if (page && layout)
        page->Measured() = {layout, size.width, size.height};
    return size;
}

litehtml::size ScrollBox::Measure(litehtml::element& box)
{
    // The children's margin boxes, measured from the content box; litehtml stops at boxes that clip.
    litehtml::size reach = Size(0, 0);
    // calc_document_size grows reach to the far edges of each child's boxes, from origin (0, 0).
    for (std::size_t i = 0; i < box.get_children_count(); ++i) {
        if (auto child = box.get_child(static_cast<int>(i)))
            child->calc_document_size(reach, 0, 0);
    }
    litehtml::size client = ClientSize(box);
    int width = box.padding_left() + reach.width + box.padding_right();
    int height = box.padding_top() + reach.height + box.padding_bottom();
    // With padding 10, reach 400x50 and client 220x120, the width is 420 and the height is max(70,
    // 120) = 120.
    return Size(std::max(width, client.width), std::max(height, client.height));
}

ScrollOffset ScrollBox::Range(litehtml::element& box)
{
    if (!Scrolls(box))
        return {};
    litehtml::size content = ContentSize(box);
    litehtml::size client = ClientSize(box);
    // Content 420x120 in client 220x120 gives range {200, 0}.
    return {std::max(0, content.width - client.width), std::max(0, content.height - client.height)};
}

int ScrollBox::Clamp(double wanted, int range)
{
    // Wanted 12.6 with range 200 gives 13, and 250 gives 200. -5 or NaN gives 0, and a zero range
    // always gives 0.
    if (std::isnan(wanted) || wanted <= 0 || range <= 0)
        return 0;
    if (wanted >= range)
        return range;
    return static_cast<int>(std::lround(wanted));
}

ScrollOffset ScrollBox::Offset(litehtml::element& box)
{
    ScrollOffset* state = StateOf(box);
    // A zero offset is returned without measuring, keeping unscrolled boxes cheap.
    if (!state || (state->x == 0 && state->y == 0))
        return {};
    ScrollOffset range = Range(box);
    *state = {std::min(state->x, range.x), std::min(state->y, range.y)};
    return *state;
}

bool ScrollBox::SetOffset(litehtml::element& box, double x, double y)
{
    ScrollOffset* state = StateOf(box);
    if (!state)
        return false;
    ScrollOffset range = Range(box);
    // A box that does not scroll has range 0, so any request lands at 0.
    ScrollOffset wanted{Clamp(x, range.x), Clamp(y, range.y)};
    if (wanted == *state)
        return false;
    *state = wanted;
    return true;
}

litehtml::position ScrollBox::Placement(const litehtml::element& box)
{
    // A placement at y 500 inside ancestors scrolled down 100 and 30 gives 370; every scrolling
    // ancestor up to the root counts.
    litehtml::position placement = const_cast<litehtml::element&>(box).get_placement();
    for (auto parent = box.parent(); parent; parent = parent->parent()) {
        if (!Scrolls(*parent))
            continue;
        ScrollOffset offset = Offset(*parent);
        placement.x -= offset.x;
        placement.y -= offset.y;
    }
    return placement;
}

void ScrollBox::PaintBar(cairo_t* cr, const litehtml::position& track, int visible, int total, int offset, bool vertical)
{
    int length = vertical ? track.height : track.width;
    if (length <= 0 || total <= 0)
        return;
    // save and restore keep this bar's source and path out of the caller's drawing state.
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, track.x, track.y, track.width, track.height);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.08);
    cairo_fill(cr);
    // The thumb stands for the part that shows, where it shows.
    double fraction = std::clamp(static_cast<double>(visible) / total, 0.0, 1.0);
    double thumb = std::min<double>(length, std::max<double>(kMinimumThumb, length * fraction));
    int range = std::max(1, total - visible);
    // Length 100, visible 120 of 480 and offset 180 give fraction 0.25, thumb 25 and range 360, so
    // start is 75 × 0.5 = 37.5.
    double start = total > visible ? (length - thumb) * std::clamp(static_cast<double>(offset) / range, 0.0, 1.0) : 0;
    double inset = 1.5;
    double thickness = (vertical ? track.width : track.height) - 2 * inset;
    double x = vertical ? track.x + inset : track.x + start + inset;
    double y = vertical ? track.y + start + inset : track.y + inset;
    double w = vertical ? thickness : thumb - 2 * inset;
    double h = vertical ? thumb - 2 * inset : thickness;
    if (w > 0 && h > 0) {
        // Half the shorter side as radius rounds the ends fully.
        double r = std::min(w, h) / 2;
        cairo_new_path(cr);
        RoundedBox(x, y, w, h, CornerRadii{r, r, r, r, r, r, r, r}).AppendPath(cr);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

void ScrollBox::PaintBars(litehtml::element& box, cairo_t* cr, int x, int y)
{
    if (!cr || !Scrolls(box))
        return;
    litehtml::size content = ContentSize(box);
    litehtml::size client = ClientSize(box);
    bool always = AlwaysShowsBars(box);
    // overflow: scroll shows both bars even with nothing to scroll.
    bool vertical = always || content.height > client.height;
    bool horizontal = always || content.width > client.width;
    if (!vertical && !horizontal)
        return;
    const litehtml::position& pos = box.get_position();
    // The position is the content box relative to the parent's content box at (x, y); taking away
    // padding gives the padding box's corner.
    int left = x + pos.x - box.padding_left();
    int top = y + pos.y - box.padding_top();
    ScrollOffset offset = Offset(box);
    // When both bars show, each stops short of the shared corner by a bar's width.
    int corner = vertical && horizontal ? kBarWidth : 0;
    // A padding box thinner than a bar gets no bar.
    if (vertical && client.width >= kBarWidth) {
        litehtml::position track(left + client.width - kBarWidth, top, kBarWidth, client.height - corner);
        PaintBar(cr, track, client.height, content.height, offset.y, true);
    }
    if (horizontal && client.height >= kBarWidth) {
        litehtml::position track(left, top + client.height - kBarWidth, client.width - corner, kBarWidth);
        PaintBar(cr, track, client.width, content.width, offset.x, false);
    }
}

} // namespace os::browser
