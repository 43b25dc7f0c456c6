// PageScrolling: what scrolls on a page and by how much: boxes that scroll their overflow and the view over
// the document, moved by the wheel, by keys and by script, with the scroll events script hears afterwards.
#pragma once

#include <litehtml/litehtml.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "os/browser/ScriptHost.h"

namespace os::browser {

class DomNode;
class Page;

// Used on the page's UI thread; lives as long as its page.
class PageScrolling {
public:
    // One notch of a wheel (120 units) moves this many pixels; an arrow key moves an arrow step.
    static constexpr int kWheelNotch = 120;
    static constexpr int kWheelStep = 48;
    static constexpr int kArrowStep = 40;

    explicit PageScrolling(Page& page) : m_page(page) {}
    PageScrolling(const PageScrolling&) = delete;
    PageScrolling& operator=(const PageScrolling&) = delete;

    ScriptHost::Scroll Of(DomNode* element);
    // Scrolls an element (null: the view) to a position within its range; true when it moved.
    bool To(DomNode* element, double left, double top);
    void IntoView(DomNode& element);
    // The wheel at a client point: `deltaX`/`deltaY` in wheel units (positive: right/down). The innermost
    // box under the point that can still move that way scrolls, else the next one out, else the view.
    bool Wheel(int x, int y, int deltaX, int deltaY);
    // A scrolling key (arrows, Page Up/Down, Home, End, space) for the boxes around `from` (null: the view
    // alone); false for other keys and when nothing could move.
    bool Key(int keyCode, DomNode* from);

private:
    // The innermost box around `start` (itself included) that can still move by (dx, dy); null: the view.
    litehtml::element* Target(DomNode* start, double dx, double dy);
    bool MoveBy(litehtml::element* box, double dx, double dy);
    bool MoveTo(litehtml::element* box, double left, double top);
    // The element a scroll event goes to (null: the document, whence it reaches the window).
    void Scrolled(DomNode* element);
    void FireEvents();

    Page& m_page;
    // Elements (by id) and the document whose scroll events are due; fired from the thread's queue.
    std::vector<std::uint32_t> m_pending;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace os::browser
