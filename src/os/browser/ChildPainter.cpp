/*
 * Paints the children of an element box for one of litehtml's draw passes. Paint shifts the
 * children by the box's scroll offset and pushes its overflow clip onto the page clip stack while
 * they paint. For each pass it chooses which children paint whole through PaintAtomic and which it
 * recurses into through draw_children. PaintAtomic paints a child with its stacking context. A
 * translucent child is painted into a cairo group, sized by AddPaintedArea, and then composited at
 * its opacity. Scroll bars are painted after the inline pass.
 */
#include "os/browser/ChildPainter.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "os/browser/BorderPainter.h"
#include "os/browser/PageContainer.h"
#include "os/browser/ScrollBox.h"

namespace os::browser {

namespace {

PageContainer* ContainerOf(const litehtml::element& element)
{
    auto document = element.get_document();
    return document ? dynamic_cast<PageContainer*>(document->container()) : nullptr;
}

// Elements without this engine's paint style count as fully opaque.
double OpacityOf(const litehtml::element& element)
{
    const PaintStyle* style = PaintStyleOf(element);
    return style ? style->opacity : 1;
}

// Bounds starts inverted, so the first Add sets it, and bounds that stay inverted mean nothing
// paints.
struct Bounds {
    double x0, y0, x1, y1;

    void Add(double ax0, double ay0, double ax1, double ay1)
    {
        x0 = std::min(x0, ax0), y0 = std::min(y0, ay0), x1 = std::max(x1, ax1), y1 = std::max(y1, ay1);
    }
};

// Adds what `element` (at the offset (x, y) of its parent's content box) and its visible descendants may
// paint, shadows included; descendants are left out where a box clips them.
void AddPaintedArea(litehtml::element& element, int x, int y, Bounds& bounds, int depth)
{
    // The depth cap of 256 ends recursion on very deep trees; anything deeper is left out of the
    // bounds.
    if (!element.is_visible() || depth > 256)
        return;
    litehtml::position box = element.get_position();
    // get_position gives the content box, so adding padding and border widths gives the border
    // box, offset by (x, y).
    double left = x + box.x - element.padding_left() - element.border_left();
    double top = y + box.y - element.padding_top() - element.border_top();
    double right = x + box.right() + element.padding_right() + element.border_right();
    double bottom = y + box.bottom() + element.padding_bottom() + element.border_bottom();
    double reach = 0;
    if (const PaintStyle* style = PaintStyleOf(element))
        reach = style->ShadowReach();
    bounds.Add(left - reach, top - reach, right + reach, bottom + reach);
    // The children of a clipping box cannot paint outside it, so only its own area is added.
    if (element.get_overflow() != litehtml::overflow_visible)
        return;
    for (std::size_t i = 0; i < element.get_children_count(); ++i) {
        auto child = element.get_child(static_cast<int>(i));
        // Fixed children are placed against the client rectangle, not this offset, so they are
        // left out of the bounds.
        if (child && child->get_element_position() != litehtml::element_position_fixed)
            AddPaintedArea(*child, x + box.x, y + box.y, bounds, depth + 1);
    }
}

// The z-indexes of the positioned elements below `element` that belong to its stacking context: those
// reached through neither another positioned element nor another translucent one (which paint their own).
void CollectPositioned(litehtml::element& element, std::set<int>& zindexes, int depth)
{
    if (depth > 256)
        return;
    for (std::size_t i = 0; i < element.get_children_count(); ++i) {
        auto child = element.get_child(static_cast<int>(i));
        if (!child || !child->is_visible())
            continue;
        // A positioned child is recorded but not descended into, because it paints its own
        // context. A translucent child is not descended into either.
        if (child->is_positioned())
            zindexes.insert(child->get_zindex());
        else if (OpacityOf(*child) >= 1)
            CollectPositioned(*child, zindexes, depth + 1);
    }
}

// Paints `child` whole: itself, then its own stacking context; as one translucent group when its opacity
// asks for it. A translucent element that is not positioned paints the positioned elements within it too,
// since its opacity makes it a stacking context of its own.
void PaintAtomic(PageContainer& page, litehtml::element& child, litehtml::uint_ptr hdc, int x, int y,
                 const litehtml::position* clip, bool withPositioned)
{
    double opacity = OpacityOf(child);
    // A fully transparent child paints nothing of itself or of its subtree.
    if (opacity <= 0)
        return;
    std::set<int> zindexes;
    // When withPositioned is set, draw_stacking_context already paints them, so the z-indexes are
    // gathered only otherwise.
    if (opacity < 1 && !withPositioned)
        CollectPositioned(child, zindexes, 0);
    // The order is: the element itself, then negative z-indexes, then its stacking context, then
    // zero and positive z-indexes. std::set iterates in ascending order, so z -2 paints before z
    // -1.
    auto paint = [&] {
        child.draw(hdc, x, y, clip);
        for (int z : zindexes) {
            if (z < 0)
                child.draw_children(hdc, x, y, clip, litehtml::draw_positioned, z);
        }
        child.draw_stacking_context(hdc, x, y, clip, withPositioned);
        for (int z : zindexes) {
            if (z >= 0)
                child.draw_children(hdc, x, y, clip, litehtml::draw_positioned, z);
        }
    };
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    // Past the group depth cap, a translucent child is painted directly at full opacity.
    bool group = opacity < 1 && cr && page.GroupDepth() < ChildPainter::kMaximumGroupDepth;
    if (!group) {
        paint();
        return;
    }
    // The group's surface covers only what the subtree may paint.
    Bounds bounds{1e9, 1e9, -1e9, -1e9};
    AddPaintedArea(child, x, y, bounds, 0);
    // An invisible child leaves the bounds inverted, and nothing is painted.
    if (bounds.x1 <= bounds.x0 || bounds.y1 <= bounds.y0)
        return;
    cairo_save(cr);
    cairo_new_path(cr);
    // The clip is rounded outward to whole pixels, so nothing the subtree paints is cut off at
    // fractional edges.
    cairo_rectangle(cr, std::floor(bounds.x0), std::floor(bounds.y0), std::ceil(bounds.x1) - std::floor(bounds.x0),
                    std::ceil(bounds.y1) - std::floor(bounds.y0));
    cairo_clip(cr);
    cairo_push_group(cr);
    // EnterGroup and LeaveGroup bracket the paint so that nested groups count toward the depth
    // cap.
    page.EnterGroup();
    paint();
    page.LeaveGroup();
    cairo_pop_group_to_source(cr);
    // The group is composited once at the child's opacity, so overlapping descendants do not show
    // through one another.
    cairo_paint_with_alpha(cr, opacity);
    cairo_restore(cr);
}

} // namespace

RoundedBox ChildPainter::OverflowClip(const BoxView& box, int x, int y)
{
    // The overflow clip is the inner border edge: the border box with its radii, shrunk by the
    // border widths.
    litehtml::position border = box.BorderBox(x, y);
    return RoundedBox(border, box.Radii(border)).Shrunk(SideWidths::From(box.borders));
}

bool ChildPainter::WithinClip(const BoxView& box, int x, int y)
{
    if (box.overflow == litehtml::overflow_visible)
        return true;
    // The point is tested against the clip at offset (0, 0), at the centre of its pixel. For
    // example, (0, 0) is tested at (0.5, 0.5).
    return OverflowClip(box, 0, 0).Contains(x + 0.5, y + 0.5);
}

void ChildPainter::Paint(const BoxView& box, litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip,
                         litehtml::draw_flag flag, int zindex)
{
    PageContainer* page = ContainerOf(box.element);
    if (!page)
        return;
    litehtml::position pos = box.content;
    pos.x += x;
    pos.y += y;
    // A box that scrolls moves its children by its scroll offset.
    bool scrolls = ScrollBox::Scrolls(box.element);
    // A box scrolled 30 px down draws its children 30 px higher.
    if (scrolls) {
        ScrollOffset offset = ScrollBox::Offset(box.element);
        pos.x -= offset.x;
        pos.y -= offset.y;
    }
    bool clipped = box.overflow != litehtml::overflow_visible;
    // The push is matched by the Pop after the loop; both depend on the same flag.
    if (clipped)
        page->Clips().Push(OverflowClip(box, x, y));
    litehtml::position client;
    // The client rectangle is the origin for fixed children.
    page->get_client_rect(client);
    for (const auto& item : box.children) {
        litehtml::element& child = *item;
        if (!child.is_visible())
            continue;
        bool positioned = child.is_positioned();
        bool floating = child.get_float() != litehtml::float_none;
        bool inlineBox = child.is_inline_box();
        bool group = OpacityOf(child) < 1;
        bool atomic = false;
        switch (flag) {
        case litehtml::draw_positioned:
            // Only children at the requested z-index paint in this pass; fixed ones are offset
            // from the client rectangle instead of the content box.
            if (positioned && child.get_zindex() == zindex) {
                bool fixed = child.get_element_position() == litehtml::element_position_fixed;
                PaintAtomic(*page, child, hdc, fixed ? client.x : pos.x, fixed ? client.y : pos.y, clip, true);
                atomic = true;
            }
            break;
        case litehtml::draw_block:
            // In-flow block children are painted here, and translucent ones are painted whole.
            if (!inlineBox && !floating && !positioned) {
                if (group)
                    PaintAtomic(*page, child, hdc, pos.x, pos.y, clip, false);
                else
                    child.draw(hdc, pos.x, pos.y, clip);
                atomic = group;
            }
            break;
        case litehtml::draw_floats:
            // Floats are always painted whole, together with their subtree.
            if (floating && !positioned) {
                PaintAtomic(*page, child, hdc, pos.x, pos.y, clip, false);
                atomic = true;
            }
            break;
        case litehtml::draw_inlines:
            if (inlineBox && !floating && !positioned) {
                // Inline blocks and translucent inline boxes are painted whole; other inline boxes
                // paint only themselves here.
                if (group || child.get_display() == litehtml::display_inline_block) {
                    PaintAtomic(*page, child, hdc, pos.x, pos.y, clip, false);
                    atomic = true;
                } else {
                    child.draw(hdc, pos.x, pos.y, clip);
                }
            }
            break;
        default:
            break;
        }
        // A child painted whole is done; any other child is recursed into for the same pass.
        if (atomic)
            continue;
        // Opaque, non-positioned children are searched for deeper positioned descendants at this
        // z-index.
        if (flag == litehtml::draw_positioned) {
            if (!positioned && !group)
                child.draw_children(hdc, pos.x, pos.y, clip, flag, zindex);
        } else if (!floating && !positioned && !group && child.get_display() != litehtml::display_inline_block) {
            child.draw_children(hdc, pos.x, pos.y, clip, flag, zindex);
        }
    }
    // The clip is popped before the bars are painted, so the bars are not cut by the box's own
    // overflow clip.
    if (clipped)
        page->Clips().Pop();
    // The bars go over the content that flows in the box (positioned content paints later, over them).
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    // The bars paint once per box, after the inline pass.
    if (scrolls && flag == litehtml::draw_inlines && cr) {
        cairo_save(cr);
        page->Clips().Apply(cr);
        // The bars are placed at (x, y), the box's unscrolled offset, so they stay put while the
        // content scrolls.
        ScrollBox::PaintBars(box.element, cr, x, y);
        cairo_restore(cr);
    }
}

} // namespace os::browser
