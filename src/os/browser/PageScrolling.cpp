/*
 * Reads and moves the scroll position of the page's view or its scrolling boxes, for script
 * queries, the mouse wheel, keys and bringing an element into sight. Every actual move goes
 * through MoveTo, which invalidates the page's events and queues the moved node's id. The queued
 * ids become script scroll events in one task posted to the site. That task does nothing once
 * m_alive no longer exists.
 */
#include "os/browser/PageScrolling.h"

#include <algorithm>
#include <cmath>

#include "os/browser/DomDocument.h"
#include "os/browser/DomNode.h"
#include "os/browser/ElementBox.h"
#include "os/browser/LayoutTree.h"
#include "os/browser/Page.h"
#include "os/browser/PageScript.h"
#include "os/browser/PageSite.h"
#include "os/browser/ScrollBox.h"

namespace os::browser {

namespace {

constexpr int kSpace = 0x20;
constexpr int kPageUp = 0x21;
constexpr int kPageDown = 0x22;
constexpr int kEnd = 0x23;
constexpr int kHome = 0x24;
constexpr int kLeft = 0x25;
constexpr int kUp = 0x26;
constexpr int kRight = 0x27;
constexpr int kDown = 0x28;

// Whether a box (null: the view, given its offset and range) can still move by (dx, dy).
bool CanMove(ScrollOffset offset, ScrollOffset range, double dx, double dy)
{
    // Example: offset.y 0 with range.y 300 can move down (dy 40) but not up (dy -40); a zero delta
    // on both axes never counts as a move.
    return (dx > 0 && offset.x < range.x) || (dx < 0 && offset.x > 0) || (dy > 0 && offset.y < range.y) ||
           (dy < 0 && offset.y > 0);
}

DomNode* NodeOf(litehtml::element* box)
{
    // A box that is not a PageBox yields no node.
    auto* page = dynamic_cast<PageBox*>(box);
    return page ? page->Node() : nullptr;
}

} // namespace

ScriptHost::Scroll PageScrolling::Of(DomNode* element)
{
    // Layout runs first so the sizes and offsets read below are current.
    m_page.LayoutIfNeeded();
    LayoutTree& layout = m_page.Layout();
    ScriptHost::Scroll scroll;
    if (!element) {
        ScrollOffset offset = layout.ViewScroll();
        int width = m_page.Site().ViewWidth();
        int height = m_page.Site().ViewHeight();
        // The scroll size is at least the view: content 600 wide in an 800-wide view reports 800.
        return {offset.x, offset.y, std::max(width, layout.ContentWidth()), std::max(height, layout.ContentHeight()),
                width, height};
    }
    litehtml::element* box = layout.Box(*element);
    litehtml::position border;
    if (!box || !layout.BorderBox(*element, border))
        return scroll;
    ScrollOffset offset = ScrollBox::Offset(*box);
    litehtml::size content = ScrollBox::ContentSize(*box);
    litehtml::size client = ScrollBox::ClientSize(*box);
    return {offset.x, offset.y, content.width, content.height, client.width, client.height};
}

bool PageScrolling::To(DomNode* element, double left, double top)
{
    m_page.LayoutIfNeeded();
    if (!element)
        return MoveTo(nullptr, left, top);
    litehtml::element* box = m_page.Layout().Box(*element);
    // Only an attached element with a box is scrolled; a null element moves the view instead.
    return box && m_page.Document().Attached(element) && MoveTo(box, left, top);
}

bool PageScrolling::MoveTo(litehtml::element* box, double left, double top)
{
    bool moved = box ? ScrollBox::SetOffset(*box, left, top) : m_page.Layout().ScrollView(left, top);
    if (moved) {
        // Only a real move queues a scroll event, for the moved box's node, or with null for the
        // view.
        Scrolled(box ? NodeOf(box) : nullptr);
        m_page.Events().Invalidate();
    }
    return moved;
}

bool PageScrolling::MoveBy(litehtml::element* box, double dx, double dy)
{
    ScrollOffset offset = box ? ScrollBox::Offset(*box) : m_page.Layout().ViewScroll();
    // Adds the delta to the current offset of the box, or of the view when box is null.
    return MoveTo(box, offset.x + dx, offset.y + dy);
}

litehtml::element* PageScrolling::Target(DomNode* start, double dx, double dy)
{
    litehtml::element* box = start ? m_page.Layout().Box(*start) : nullptr;
    // Walks outward from the start's box to the first scrolling ancestor that can still move by
    // (dx, dy); a null result, also when none can, means the view scrolls.
    for (; box; box = box->parent().get()) {
        if (ScrollBox::Scrolls(*box) && CanMove(ScrollBox::Offset(*box), ScrollBox::Range(*box), dx, dy))
            return box;
    }
    return nullptr;
}

bool PageScrolling::Wheel(int x, int y, int deltaX, int deltaY)
{
    DomNode* start = m_page.ElementAt(x, y);
    // A delta of kWheelNotch moves kWheelStep pixels; half a notch moves half as far.
    double dx = static_cast<double>(deltaX) * kWheelStep / kWheelNotch;
    double dy = static_cast<double>(deltaY) * kWheelStep / kWheelNotch;
    return MoveBy(Target(start, dx, dy), dx, dy);
}

bool PageScrolling::Key(int keyCode, DomNode* from)
{
    m_page.LayoutIfNeeded();
    // The direction first, to find what can move that way; then the amount, from what moves.
    double dx = 0, dy = 0;
    switch (keyCode) {
    case kLeft: dx = -1; break;
    case kRight: dx = 1; break;
    case kUp: case kPageUp: case kHome: dy = -1; break;
    case kDown: case kPageDown: case kEnd: case kSpace: dy = 1; break;
    default: return false;
    }
    litehtml::element* box = Target(from, dx, dy);
    // Page keys move by the client height of what scrolls: 600 gives 600 * 7 / 8 = 525, never less
    // than kArrowStep. Arrow keys keep kArrowStep.
    int page = box ? ScrollBox::ClientSize(*box).height : m_page.Site().ViewHeight();
    double step = kArrowStep;
    if (keyCode == kPageUp || keyCode == kPageDown || keyCode == kSpace)
        step = std::max(kArrowStep, page * 7 / 8);
    else if (keyCode == kHome || keyCode == kEnd)
        step = 1e9; // clamped to the range
    return MoveBy(box, dx * step, dy * step);
}

void PageScrolling::IntoView(DomNode& element)
{
    m_page.LayoutIfNeeded();
    LayoutTree& layout = m_page.Layout();
    litehtml::element* box = layout.Box(element);
    if (!box || !m_page.Document().Attached(&element))
        return;
    // Each box around the element, from the innermost out, brings it to its top (and into sight across).
    for (auto scroller = box->parent(); scroller; scroller = scroller->parent()) {
        if (!ScrollBox::Scrolls(*scroller))
            continue;
        // The element is measured again for each scroller, since the inner scroller's move shifted
        // it.
        litehtml::position target;
        if (!layout.BorderBox(element, target))
            return;
        litehtml::position pad = layout.Placement(*scroller);
        pad.x -= scroller->padding_left();
        pad.y -= scroller->padding_top();
        litehtml::size client = ScrollBox::ClientSize(*scroller);
        ScrollOffset offset = ScrollBox::Offset(*scroller);
        double left = offset.x;
        // Across, the scroller moves only when the element sticks out of its client width. Down,
        // the element is always brought to the top: target.y 900, pad.y 100 and offset.y 50 give
        // 850.
        if (target.x < pad.x || target.right() > pad.x + client.width)
            left += target.x - pad.x;
        MoveTo(scroller.get(), left, offset.y + (target.y - pad.y));
    }
    litehtml::position target;
    if (!layout.BorderBox(element, target))
        return;
    ScrollOffset view = layout.ViewScroll();
    double left = view.x;
    // The view follows the same rule, with its left edge at 0 and its width from the site.
    if (target.x < 0 || target.right() > m_page.Site().ViewWidth())
        left += target.x;
    MoveTo(nullptr, left, view.y + target.y);
}

void PageScrolling::Scrolled(DomNode* element)
{
    DomNode* target = element ? element : m_page.Document().Root();
    if (!target)
        return;
    std::uint32_t id = target->Id();
    // An id already queued is not queued twice, and only the first queued id posts the task, so
    // many moves in a row give one scroll event per node.
    if (std::find(m_pending.begin(), m_pending.end(), id) != m_pending.end())
        return;
    bool post = m_pending.empty();
    m_pending.push_back(id);
    if (post) {
        std::weak_ptr<bool> alive = m_alive;
        m_page.Site().Post([this, alive] {
            if (alive.lock())
                FireEvents();
        });
    }
}

void PageScrolling::FireEvents()
{
    std::vector<std::uint32_t> due;
    // Swapped out first, so scrolls made by listeners queue again under a new post instead of
    // growing this list.
    due.swap(m_pending);
    PageScript* script = m_page.Script();
    // Without script, or once the page is no longer current, the queued ids are dropped.
    if (!script || !m_page.Current())
        return;
    DomNode* root = m_page.Document().Root();
    for (std::uint32_t id : due) {
        DomNode* node = m_page.Document().Node(id);
        // A node removed before the task ran gets no event; the root is exempt from the attached
        // check.
        if (!node || (node != root && !m_page.Document().Attached(node)))
            continue;
        // The document's scroll bubbles to the window; an element's stays with the element.
        script->Dispatch(id, "scroll", "{}", node == root);
    }
}

} // namespace os::browser
