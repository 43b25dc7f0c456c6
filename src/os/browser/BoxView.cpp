/*
 * Derives the boxes the painters use, working outward from the content box. The padding box is the
 * offset content box grown by the padding, and the border box is that grown by the border widths.
 * Radii and borders are resolved against a given border box.
 */
#include "os/browser/BoxView.h"

namespace os::browser {

litehtml::position BoxView::PaddingBox(int x, int y) const
{
    litehtml::position box = content;
    box.x += x;
    box.y += y;
    box += padding;
    return box;
}

litehtml::position BoxView::BorderBox(int x, int y) const
{
    litehtml::position box = PaddingBox(x, y);
    box += borders;
    return box;
}

litehtml::border_radiuses BoxView::Radii(const litehtml::position& borderBox) const
{
    litehtml::css_border_radius radius = cssBorders.radius;
    return radius.calc_percents(borderBox.width, borderBox.height);
}

litehtml::borders BoxView::Borders(const litehtml::position& borderBox) const
{
    // Styles and colours come from the CSS borders, while the widths are replaced with the used
    // widths from layout.
    litehtml::borders result = cssBorders;
    result.left.width = borders.left;
    result.top.width = borders.top;
    result.right.width = borders.right;
    result.bottom.width = borders.bottom;
    result.radius = Radii(borderBox);
    return result;
}

} // namespace os::browser
