// PageInput: a page's mouse and keyboard: which element is under the pointer or pressed, the events script
// hears, and the default actions that follow them (following links; what form controls do, through
// PageForms).
#pragma once

#include <cstdint>
#include <string>

#include "os/browser/NodeHold.h"

namespace os::browser {

class DomNode;
class Page;

enum class MouseButton { Left = 0, Middle = 1, Right = 2 };

// Used on the page's UI thread; lives as long as its page. Coordinates are the page's client coordinates.
class PageInput {
public:
    explicit PageInput(Page& page) : m_page(page) {}
    PageInput(const PageInput&) = delete;
    PageInput& operator=(const PageInput&) = delete;

    // Each returns true when script prevented the default action.
    bool MouseDown(int x, int y, MouseButton button);
    bool MouseUp(int x, int y, MouseButton button);
    bool MouseMove(int x, int y);
    bool DoubleClick(int x, int y);
    // The wheel turned at a point by `deltaX`/`deltaY` wheel units (120 a notch; positive: right/down):
    // fires wheel, then, unless script cancelled it, scrolls what is under the point. True when cancelled.
    bool Wheel(int x, int y, int deltaX, int deltaY);
    // Key codes are virtual-key codes; `character` is the typed character for keydown (0 for none).
    bool KeyDown(int keyCode, char32_t character);
    bool KeyUp(int keyCode);
    // Whether the last mouse press started a drag whose dragstart script cancelled (false without a drag).
    bool LastDragCancelled() const { return m_dragCancelled; }

    // Fires click at `target` (`init`: the event's fields) with the default actions around it, for the nearest
    // element around the target that has one: a check box ticked before listeners run (and unticked again
    // if one cancels), a link followed, a form submitted ... A click on a disabled control fires nothing.
    // True when a listener cancelled the click.
    bool Click(DomNode& target, const std::string& init);
    // The focused element while it is in the tree (null: the body has the keys), and moving the focus.
    void Focus(DomNode* element);
    DomNode* Focused() const;

private:
    bool FireMouse(const char* type, DomNode* target, int x, int y, MouseButton button, bool bubbles = true);
    // The element key events go to: the focused one, or the body.
    DomNode* KeyTarget() const;
    void FollowLink(DomNode& link);

    Page& m_page;
    NodeHold m_pressed;
    // Where the keys scroll when no element has the focus: around the element last pressed.
    NodeHold m_scrollFrom;
    int m_pressX = 0;
    int m_pressY = 0;
    bool m_dragging = false;
    bool m_dragCancelled = false;
};

} // namespace os::browser
