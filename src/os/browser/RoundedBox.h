// RoundedBox: a rectangle with elliptical corners as CSS draws boxes: the radii scaled down together when
// the corners of a side would overlap, boxes grown or shrunk side by side, and the outline as a cairo path.
#pragma once

#include <cairo.h>
#include <litehtml/litehtml.h>

namespace os::browser {

struct CornerRadii {
    // Horizontal and vertical radius of each corner, clockwise from the top left.
    double topLeftX = 0, topLeftY = 0;
    double topRightX = 0, topRightY = 0;
    double bottomRightX = 0, bottomRightY = 0;
    double bottomLeftX = 0, bottomLeftY = 0;

    static CornerRadii From(const litehtml::border_radiuses& radii);
    bool Any() const;
};

// Widths to take off (or add to) each side of a box.
struct SideWidths {
    double left = 0, top = 0, right = 0, bottom = 0;

    static SideWidths From(const litehtml::margins& margins);
};

class RoundedBox {
public:
    RoundedBox() = default;
    // The radii are fitted at once: when the two radii along a side add up to more than the side, every
    // radius is scaled by the one factor that makes the tightest side fit, as CSS does.
    RoundedBox(double x, double y, double width, double height, const CornerRadii& radii = {});
    RoundedBox(const litehtml::position& box, const litehtml::border_radiuses& radii);

    double X() const { return m_x; }
    double Y() const { return m_y; }
    double Width() const { return m_width; }
    double Height() const { return m_height; }
    double Right() const { return m_x + m_width; }
    double Bottom() const { return m_y + m_height; }
    const CornerRadii& Radii() const { return m_radii; }
    bool IsRounded() const { return m_radii.Any(); }
    bool IsEmpty() const { return m_width <= 0 || m_height <= 0; }

    // The box with each side moved inwards by its width; each radius shrinks by the widths of the sides it
    // meets (not below zero), which gives the inner edge of a border or the padding edge.
    RoundedBox Shrunk(const SideWidths& sides) const;
    // The box grown by `spread` on every side (shrunk when negative), radii following as a shadow's do.
    RoundedBox Spread(double spread) const;
    RoundedBox Moved(double dx, double dy) const;

    // Appends the outline as a closed sub-path, clockwise.
    void AppendPath(cairo_t* cr) const;
    bool Contains(double x, double y) const;

private:
    double m_x = 0, m_y = 0, m_width = 0, m_height = 0;
    CornerRadii m_radii;
};

} // namespace os::browser
