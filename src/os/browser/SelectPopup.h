// SelectPopup: the drop-down list of an open select: where it lies (below the select, or above it when there
// is no room below), which rows show (it scrolls when the options do not fit), which one is highlighted, and
// how it is drawn over the page. Only the rows in view are drawn, so a select of any size opens at once.
#pragma once

#include <cairo.h>
#include <litehtml/litehtml.h>

#include <cstdint>
#include <string>
#include <vector>

#include "os/browser/NodeHold.h"

namespace os::browser {

class ControlBox;
class DomNode;

// Made by PageForms when a select opens and dropped when it closes; used on the page's UI thread. The select
// is held while the list is open; the rows follow the select's options as they change.
class SelectPopup {
public:
    // Lists the options of `select` (drawn with `box`, the select's box) against `anchor`, the select's border
    // box, in a view of `viewWidth` x `viewHeight`.
    SelectPopup(DomNode& select, ControlBox& box, const litehtml::position& anchor, int viewWidth, int viewHeight);

    DomNode* Select() const { return m_select.Get(); }
    const litehtml::position& Rect() const { return m_rect; }
    bool Contains(int x, int y) const { return m_rect.is_point_inside(x, y); }
    // The option (its index among the select's options) highlighted now, or -1.
    int HighlightedOption();
    // The selectable option under a point, or -1; highlights it.
    int PointAt(int x, int y);
    // A press on the scroll bar: on the thumb it starts a drag, elsewhere it pages towards the point. False
    // when the point is not on the scroll bar.
    bool PressScrollBar(int x, int y);
    bool Dragging() const { return m_dragging; }
    void DragTo(int y);
    void EndDrag() { m_dragging = false; }
    // Up, Down, Home, End, Page Up and Page Down move the highlight; a character moves it to the next option
    // whose label starts with it. False for other keys.
    bool Key(int keyCode, char32_t character);
    // The first row shown and how many rows fit (for tests and the scroll bar).
    int FirstRow() const { return m_first; }
    int Rows() const { return m_rows; }
    int RowHeight() const { return m_rowHeight; }

    void Paint(cairo_t* cr, ControlBox& box);

private:
    struct Item {
        DomNode* node = nullptr;
        int option = -1; // index among the select's options; -1 for a group label
        bool disabled = false;
        bool grouped = false;
    };

    // Lists the select's options again when the document changed since they were listed.
    void Refresh();
    bool Selectable(int item) const;
    // The nearest selectable item from `item` in `step` direction (itself when selectable), or -1.
    int Seek(int item, int step) const;
    void Highlight(int item);
    void ScrollTo(int first);
    int ItemAt(int x, int y) const;
    litehtml::position ScrollBar() const;
    litehtml::position Thumb() const;
    std::string Label(const Item& item) const;

    NodeHold m_select;
    std::vector<Item> m_items;
    std::uint64_t m_version = 0;
    litehtml::position m_rect;
    int m_rowHeight = 0;
    int m_rows = 0;
    int m_first = 0;
    int m_highlighted = -1;
    bool m_scrolls = false;
    bool m_dragging = false;
    int m_dragOffset = 0;
};

} // namespace os::browser
