// PageInput: a page's mouse and keyboard: which element is under the pointer, pressed or focused, the
// events script hears, and the default actions that follow them (following links, ticking boxes, typing).
#pragma once

#include <cstdint>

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
    // Key codes are virtual-key codes; `character` is the typed character for keydown (0 for none).
    bool KeyDown(int keyCode, char32_t character);
    bool KeyUp(int keyCode);
    // Whether the last mouse press started a drag whose dragstart script cancelled (false without a drag).
    bool LastDragCancelled() const { return m_dragCancelled; }

    // The default action of a click no listener prevented (a link followed, a box ticked).
    void DefaultClickAction(DomNode& element);
    void Focus(DomNode* element) { m_focus = element; }
    // The focused element while it is in the tree (null: the body has the keys).
    DomNode* Focused() const;

private:
    bool FireMouse(const char* type, DomNode* target, int x, int y, MouseButton button, bool bubbles = true);
    // The element key events go to: the focused one, or the body.
    DomNode* KeyTarget() const;
    bool TypeInto(DomNode& field, int keyCode, char32_t character);

    Page& m_page;
    NodeHold m_focus;
    NodeHold m_pressed;
    int m_pressX = 0;
    int m_pressY = 0;
    bool m_dragging = false;
    bool m_dragCancelled = false;
};

} // namespace os::browser
