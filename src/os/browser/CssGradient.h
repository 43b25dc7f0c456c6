// CssGradient: a linear-gradient() or radial-gradient() image (and their repeating- forms) read from CSS,
// and the cairo pattern that paints it over a box.
#pragma once

#include <cairo.h>

#include <optional>
#include <string_view>
#include <vector>

#include "os/browser/CssColor.h"
#include "os/browser/CssValueText.h"

namespace os::browser {

class CssGradient {
public:
    // A page may write any number of colour stops; past this many the rest are dropped but for the last,
    // so that the gradient still ends in its own colour and the pattern stays cheap to build.
    static constexpr std::size_t kMaximumStops = 256;

    // Null when the text is no gradient this engine reads. `currentColor` stands for currentColor.
    static std::optional<CssGradient> Parse(std::string_view text, const CssLengthBase& base,
                                            const CssColor& currentColor);

    // A pattern that paints the gradient over the box (x, y, width, height) in user space; the caller
    // destroys it.
    cairo_pattern_t* MakePattern(double x, double y, double width, double height) const;

private:
    enum class Kind { Linear, Radial };
    enum class Extent { ClosestSide, FarthestSide, ClosestCorner, FarthestCorner, Explicit };
    struct Stop {
        CssColor color;
        std::optional<CssLength> position;
    };
    // A stop placed on the gradient line, in pixels from its start.
    struct PlacedStop {
        CssColor color;
        double offset;
    };

    bool ParseLinearDirection(std::string_view text);
    bool ParseRadialShape(std::string_view text, const CssLengthBase& base);
    bool ParseStops(const std::vector<std::string_view>& items, std::size_t first, const CssLengthBase& base,
                    const CssColor& currentColor);
    // Keeps the stop; past the cap it takes the place of the last one kept.
    void Add(const Stop& stop);
    std::vector<PlacedStop> Place(double length) const;
    void AddStops(cairo_pattern_t* pattern, const std::vector<PlacedStop>& stops) const;
    cairo_pattern_t* LinearPattern(double x, double y, double width, double height) const;
    cairo_pattern_t* RadialPattern(double x, double y, double width, double height) const;

    Kind m_kind = Kind::Linear;
    bool m_repeating = false;
    // Linear: an angle in degrees (0 points up, clockwise), or a corner (-1/+1 for left/right, top/bottom).
    double m_angle = 180;
    bool m_toCorner = false;
    int m_cornerX = 0, m_cornerY = 0;
    // Radial.
    bool m_circle = false;
    Extent m_extent = Extent::FarthestCorner;
    CssLength m_radiusX, m_radiusY;
    CssPosition m_center;
    std::vector<Stop> m_stops;
};

} // namespace os::browser
