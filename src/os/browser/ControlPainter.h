// ControlPainter: the parts of form controls the host draws itself with cairo: check boxes and radio buttons
// in their native look, a drop-down arrow, the caret, the focus ring, filled rectangles.
#pragma once

#include <cairo.h>
#include <litehtml/litehtml.h>

namespace os::browser::ControlPainter {

// How a check box or radio button looks now.
struct Mark {
    bool checked = false;
    bool indeterminate = false;
    bool hover = false;
    bool disabled = false;
    litehtml::web_color accent{0x00, 0x75, 0xFF};
};

// Each draws within `box` (page pixels) and leaves the context as it found it.
void CheckBox(cairo_t* cr, const litehtml::position& box, const Mark& mark);
void Radio(cairo_t* cr, const litehtml::position& box, const Mark& mark);
// A downward chevron centred in `area`.
void Arrow(cairo_t* cr, const litehtml::position& area, const litehtml::web_color& color);
// A one-pixel vertical bar, kept within `clip`.
void Caret(cairo_t* cr, int x, int top, int height, const litehtml::web_color& color, const litehtml::position& clip);
// The ring around a focused control's border box.
void FocusRing(cairo_t* cr, const litehtml::position& borderBox, double radius);
void Fill(cairo_t* cr, const litehtml::position& box, const litehtml::web_color& color);
// A rectangle's one-pixel outline on its inside.
void Frame(cairo_t* cr, const litehtml::position& box, const litehtml::web_color& color);

} // namespace os::browser::ControlPainter
