/*
 * Models a rectangle with elliptical corners, used to trace paths in cairo and to test points. The
 * constructor clamps the width, height and radii to non-negative values. It then scales all eight
 * radii by one common factor until each side holds its two corners. Shrunk, Spread and Moved build
 * new boxes from this one through that constructor, and AppendPath and Contains trace or test the
 * resulting shape.
 */
#include "os/browser/RoundedBox.h"

#include <algorithm>
#include <cmath>

namespace os::browser {

namespace {

// The factor that makes two radii along one side fit it (1 when they already do).
double FitFactor(double side, double first, double second)
{
    // Width 100 with radii 60 and 60 gives 100 / 120 ≈ 0.83. A zero sum gives 1.
    double sum = first + second;
    return sum > side && sum > 0 ? std::max(side, 0.0) / sum : 1.0;
}

// A radius grown by a shadow's spread: small radii grow less, so that a square corner stays square.
double SpreadRadius(double radius, double spread)
{
    // A negative spread shrinks every radius by the same amount, floored at 0.
    if (spread < 0)
        return std::max(0.0, radius + spread);
    if (radius <= 0 || spread == 0)
        return radius;
    // Below ratio 1 the growth is spread × (1 + (ratio − 1)³). Radius 5 with spread 10 gives ratio
    // 0.5 and cube −0.125, so 5 + 8.75 = 13.75 rather than 15. Radius 0 stays 0.
    double ratio = radius / spread;
    if (ratio >= 1)
        return radius + spread;
    double cube = (ratio - 1) * (ratio - 1) * (ratio - 1);
    return radius + spread * (1 + cube);
}

// Draws a quarter ellipse by scaling the arc of a unit circle around the corner's centre. The
// restore undoes the scale for what follows. cairo_arc first joins the current point with a line,
// so each corner continues from the previous side.
void Corner(cairo_t* cr, double cx, double cy, double rx, double ry, double from)
{
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, from, from + M_PI / 2);
    cairo_restore(cr);
}

bool InsideEllipse(double x, double y, double cx, double cy, double rx, double ry)
{
    // Distance to the centre in units of each radius; at most 1 lies on or inside the ellipse.
    double dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1;
}

} // namespace

CornerRadii CornerRadii::From(const litehtml::border_radiuses& r)
{
    CornerRadii radii;
    radii.topLeftX = r.top_left_x;
    radii.topLeftY = r.top_left_y;
    radii.topRightX = r.top_right_x;
    radii.topRightY = r.top_right_y;
    radii.bottomRightX = r.bottom_right_x;
    radii.bottomRightY = r.bottom_right_y;
    radii.bottomLeftX = r.bottom_left_x;
    radii.bottomLeftY = r.bottom_left_y;
    return radii;
}

bool CornerRadii::Any() const
{
    // A corner is round only when both its radii are; one of them zero gives a square corner.
    return (topLeftX > 0 && topLeftY > 0) || (topRightX > 0 && topRightY > 0) ||
           (bottomRightX > 0 && bottomRightY > 0) || (bottomLeftX > 0 && bottomLeftY > 0);
}

SideWidths SideWidths::From(const litehtml::margins& margins)
{
    return {static_cast<double>(margins.left), static_cast<double>(margins.top), static_cast<double>(margins.right),
            static_cast<double>(margins.bottom)};
}

RoundedBox::RoundedBox(double x, double y, double width, double height, const CornerRadii& radii)
    : m_x(x), m_y(y), m_width(std::max(width, 0.0)), m_height(std::max(height, 0.0)), m_radii(radii)
{
    CornerRadii& r = m_radii;
    for (double* value : {&r.topLeftX, &r.topLeftY, &r.topRightX, &r.topRightY, &r.bottomRightX, &r.bottomRightY,
                          &r.bottomLeftX, &r.bottomLeftY})
        *value = std::isfinite(*value) ? std::max(*value, 0.0) : 0.0;
    // One factor for every radius, the smallest over the four sides, keeps each corner's shape.
    // Width 100 with top radii 80 and 40 gives 100 / 120, which is applied to all eight radii, not
    // only the top ones.
    double f = std::min({FitFactor(m_width, r.topLeftX, r.topRightX), FitFactor(m_width, r.bottomLeftX, r.bottomRightX),
                         FitFactor(m_height, r.topLeftY, r.bottomLeftY),
                         FitFactor(m_height, r.topRightY, r.bottomRightY)});
    if (f < 1) {
        for (double* value : {&r.topLeftX, &r.topLeftY, &r.topRightX, &r.topRightY, &r.bottomRightX,
                              &r.bottomRightY, &r.bottomLeftX, &r.bottomLeftY})
            *value *= f;
    }
}

RoundedBox::RoundedBox(const litehtml::position& box, const litehtml::border_radiuses& radii)
    : RoundedBox(box.x, box.y, box.width, box.height, CornerRadii::From(radii))
{
}

// Each radius shrinks by the side width that meets it at its corner, tracing the inner edge of a
// border. A result below 0 is clamped by the constructor, which makes that corner square.
RoundedBox RoundedBox::Shrunk(const SideWidths& sides) const
{
    CornerRadii r = m_radii;
    r.topLeftX -= sides.left;
    r.topLeftY -= sides.top;
    r.topRightX -= sides.right;
    r.topRightY -= sides.top;
    r.bottomRightX -= sides.right;
    r.bottomRightY -= sides.bottom;
    r.bottomLeftX -= sides.left;
    r.bottomLeftY -= sides.bottom;
    return RoundedBox(m_x + sides.left, m_y + sides.top, m_width - sides.left - sides.right,
                      m_height - sides.top - sides.bottom, r);
}

RoundedBox RoundedBox::Spread(double spread) const
{
    CornerRadii r = m_radii;
    for (double* value : {&r.topLeftX, &r.topLeftY, &r.topRightX, &r.topRightY, &r.bottomRightX, &r.bottomRightY,
                          &r.bottomLeftX, &r.bottomLeftY})
        *value = SpreadRadius(*value, spread);
    // Grows the box by `spread` on every side. A negative spread shrinks it, with width and height
    // clamped at 0.
    return RoundedBox(m_x - spread, m_y - spread, m_width + 2 * spread, m_height + 2 * spread, r);
}

RoundedBox RoundedBox::Moved(double dx, double dy) const
{
    RoundedBox moved = *this;
    moved.m_x += dx;
    moved.m_y += dy;
    return moved;
}

void RoundedBox::AppendPath(cairo_t* cr) const
{
    const CornerRadii& r = m_radii;
    double x = m_x, y = m_y, right = Right(), bottom = Bottom();
    // A new sub-path keeps the box from joining a path already under way. The corners follow one
    // another clockwise from the top-left, whose arc starts at angle π.
    cairo_new_sub_path(cr);
    if (r.topLeftX > 0 && r.topLeftY > 0)
        Corner(cr, x + r.topLeftX, y + r.topLeftY, r.topLeftX, r.topLeftY, M_PI);
    else
        cairo_move_to(cr, x, y);
    if (r.topRightX > 0 && r.topRightY > 0)
        Corner(cr, right - r.topRightX, y + r.topRightY, r.topRightX, r.topRightY, -M_PI / 2);
    else
        cairo_line_to(cr, right, y);
    if (r.bottomRightX > 0 && r.bottomRightY > 0)
        Corner(cr, right - r.bottomRightX, bottom - r.bottomRightY, r.bottomRightX, r.bottomRightY, 0);
    else
        cairo_line_to(cr, right, bottom);
    if (r.bottomLeftX > 0 && r.bottomLeftY > 0)
        Corner(cr, x + r.bottomLeftX, bottom - r.bottomLeftY, r.bottomLeftX, r.bottomLeftY, M_PI / 2);
    else
        cairo_line_to(cr, x, bottom);
    cairo_close_path(cr);
}

bool RoundedBox::Contains(double px, double py) const
{
    // Half-open bounds: the right and bottom edges count as outside.
    if (px < m_x || py < m_y || px >= Right() || py >= Bottom())
        return false;
    const CornerRadii& r = m_radii;
    // A point within a round corner's radius rectangle is inside only when it lies in that
    // corner's ellipse. Any other point in the rectangle is inside.
    if (r.topLeftX > 0 && r.topLeftY > 0 && px < m_x + r.topLeftX && py < m_y + r.topLeftY)
        return InsideEllipse(px, py, m_x + r.topLeftX, m_y + r.topLeftY, r.topLeftX, r.topLeftY);
    if (r.topRightX > 0 && r.topRightY > 0 && px > Right() - r.topRightX && py < m_y + r.topRightY)
        return InsideEllipse(px, py, Right() - r.topRightX, m_y + r.topRightY, r.topRightX, r.topRightY);
    if (r.bottomRightX > 0 && r.bottomRightY > 0 && px > Right() - r.bottomRightX && py > Bottom() - r.bottomRightY)
        return InsideEllipse(px, py, Right() - r.bottomRightX, Bottom() - r.bottomRightY, r.bottomRightX,
                             r.bottomRightY);
    if (r.bottomLeftX > 0 && r.bottomLeftY > 0 && px < m_x + r.bottomLeftX && py > Bottom() - r.bottomLeftY)
        return InsideEllipse(px, py, m_x + r.bottomLeftX, Bottom() - r.bottomLeftY, r.bottomLeftX, r.bottomLeftY);
    return true;
}

} // namespace os::browser
