// ScrollBox: boxes that scroll what overflows them (overflow auto or scroll): how far each is scrolled, how
// far it can go, where its content lands on screen, and the thin bars that show the position.
#pragma once

#include <cairo.h>
#include <litehtml/litehtml.h>

#include <cstdint>

namespace os::browser {

// How far a box's content is moved up and left by scrolling, in pixels.
struct ScrollOffset {
    int x = 0;
    int y = 0;

    bool operator==(const ScrollOffset&) const = default;
};

// The size of a box's content as measured after one of the page's layouts (0: never measured).
struct ScrollMeasure {
    std::uint64_t layout = 0;
    int width = 0;
    int height = 0;
};

// Used on the page's UI thread, on laid-out boxes.
class ScrollBox {
public:
    // The thickness of a scroll bar; bars lie over the edge of the padding box.
    static constexpr int kBarWidth = 8;
    // The shortest a bar's thumb gets.
    static constexpr int kMinimumThumb = 16;

    // Whether a box scrolls its overflow (boxes of other elements, and overflow visible or hidden, do not).
    static bool Scrolls(const litehtml::element& box);
    // Whether it shows bars even with nothing to scroll (overflow: scroll).
    static bool AlwaysShowsBars(const litehtml::element& box);
    // The size of what the box holds, measured from its padding box's top left corner, with its padding
    // (at least the padding box).
    static litehtml::size ContentSize(litehtml::element& box);
    // The same, measured now.
    static litehtml::size Measure(litehtml::element& box);
    // The padding box's size: the part of the content that shows.
    static litehtml::size ClientSize(const litehtml::element& box);
    // How far the box can scroll each way (0 when it does not scroll).
    static ScrollOffset Range(litehtml::element& box);
    // The box's scroll offset, brought within its range now (content can shrink after it was set).
    static ScrollOffset Offset(litehtml::element& box);
    // Sets the offset clamped to the range; a value that is not a number counts as 0. True when it moved.
    static bool SetOffset(litehtml::element& box, double x, double y);
    // Clamps one wanted offset to [0, range]; NaN gives 0.
    static int Clamp(double wanted, int range);

    // The content box of a box in page coordinates as it shows: moved by the scroll offsets of the boxes
    // around it.
    static litehtml::position Placement(const litehtml::element& box);

    // Paints the bars of a scrolling box whose parent's content box is at (x, y).
    static void PaintBars(litehtml::element& box, cairo_t* cr, int x, int y);
    // Paints one bar: `track` is its rectangle, `visible` and `total` the part shown and the whole, `offset`
    // how far it is scrolled; `vertical` tells the direction.
    static void PaintBar(cairo_t* cr, const litehtml::position& track, int visible, int total, int offset, bool vertical);
};

} // namespace os::browser
