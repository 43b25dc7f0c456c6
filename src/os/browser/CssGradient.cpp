/*
 * Parses CSS linear and radial gradients into a CssGradient, in plain, -webkit- and repeating-
 * forms, and turns one into a cairo pattern for a box. Parse reads the function and then, unless
 * the first argument is a colour stop, a direction or a shape from it. After that ParseStops reads
 * the stops, passing each to Add. MakePattern chooses LinearPattern or RadialPattern. Each of
 * these works out a gradient length, uses Place to turn stop positions into distances along it,
 * and hands those to AddStops, which writes them into the cairo pattern. currentColor is replaced
 * during parsing, so the stored stops hold only concrete colours.
 */
#include "os/browser/CssGradient.h"

#include <algorithm>
#include <cmath>

namespace os::browser {

namespace {

std::optional<CssColor> ReadColor(std::string_view text, const CssColor& currentColor)
{
    auto color = ParseCssColor(text);
    if (color && color->current)
        return currentColor;
    return color;
}

// Interpolates between two stops at `offset` (straight colours, as cairo does).
CssColor Mix(const CssColor& a, const CssColor& b, double t)
{
    auto channel = [t](std::uint8_t from, std::uint8_t to) {
        // t is clamped to 0..1 and each channel is rounded: mixing 0 and 255 at t = 0.5 gives 128.
        return static_cast<std::uint8_t>(std::lround(from + (to - from) * std::clamp(t, 0.0, 1.0)));
    };
    return CssColor{channel(a.red, b.red), channel(a.green, b.green), channel(a.blue, b.blue), channel(a.alpha, b.alpha)};
}

} // namespace

std::optional<CssGradient> CssGradient::Parse(std::string_view text, const CssLengthBase& base,
                                              const CssColor& currentColor)
{
    auto function = ParseCssFunction(text);
    if (!function)
        return std::nullopt;
    CssGradient gradient;
    std::string name = function->name;
    // "repeating-" is ten characters long. It is stripped so the name checks below serve both
    // forms.
    if (name.rfind("repeating-", 0) == 0) {
        gradient.m_repeating = true;
        name = name.substr(10);
    }
    if (name == "linear-gradient" || name == "-webkit-linear-gradient")
        gradient.m_kind = Kind::Linear;
    else if (name == "radial-gradient" || name == "-webkit-radial-gradient")
        gradient.m_kind = Kind::Radial;
    else
        return std::nullopt;
    auto items = SplitCssList(function->arguments);
    if (items.empty())
        return std::nullopt;
    // The first item sets the direction or shape unless it already is a colour stop.
    std::size_t first = 0;
    std::vector<std::string_view> firstWords = SplitCssWords(items[0]);
    if (!firstWords.empty() && !ReadColor(firstWords[0], currentColor)) {
        bool read = gradient.m_kind == Kind::Linear ? gradient.ParseLinearDirection(items[0])
                                                    : gradient.ParseRadialShape(items[0], base);
        if (!read)
            return std::nullopt;
        first = 1;
    }
    if (!gradient.ParseStops(items, first, base, currentColor))
        return std::nullopt;
    return gradient;
}

// A single word must be an angle. Otherwise the text must be "to" followed by one or two side
// words, naming each axis at most once. One side becomes an angle: to top is 0, to right 90, to
// bottom 180 and to left 270. Two sides name a corner whose angle depends on the box, so only the
// signs are kept and LinearPattern works out the direction.
bool CssGradient::ParseLinearDirection(std::string_view text)
{
    auto words = SplitCssWords(text);
    if (words.size() == 1) {
        auto angle = ParseCssAngle(words[0]);
        if (!angle)
            return false;
        m_angle = *angle;
        return true;
    }
    if (words.empty() || words.size() > 3 || !EqualsIgnoringCase(words[0], "to"))
        return false;
    int x = 0, y = 0;
    for (std::size_t i = 1; i < words.size(); ++i) {
        std::string_view word = words[i];
        if (EqualsIgnoringCase(word, "left") && !x)
            x = -1;
        else if (EqualsIgnoringCase(word, "right") && !x)
            x = 1;
        else if (EqualsIgnoringCase(word, "top") && !y)
            y = -1;
        else if (EqualsIgnoringCase(word, "bottom") && !y)
            y = 1;
        else
            return false;
    }
    if (x && y) {
        m_toCorner = true;
        m_cornerX = x;
        m_cornerY = y;
    } else {
        m_angle = x ? (x > 0 ? 90 : 270) : (y > 0 ? 180 : 0);
    }
    return true;
}

// Words after "at" give the centre. Words before it give the shape, an extent keyword and up to
// two non-negative lengths, in any order. "cover" and "contain" are read as farthest-corner and
// closest-side, and when several extents appear the last one wins.
bool CssGradient::ParseRadialShape(std::string_view text, const CssLengthBase& base)
{
    auto words = SplitCssWords(text);
    std::size_t at = words.size();
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (EqualsIgnoringCase(words[i], "at")) {
            at = i;
            break;
        }
    }
    if (at < words.size()) {
        std::vector<std::string_view> where(words.begin() + static_cast<std::ptrdiff_t>(at) + 1, words.end());
        auto position = ParseCssPosition(where, base);
        if (!position)
            return false;
        m_center = *position;
    }
    bool shapeGiven = false;
    std::vector<CssLength> lengths;
    for (std::size_t i = 0; i < at; ++i) {
        std::string_view word = words[i];
        if (EqualsIgnoringCase(word, "circle") || EqualsIgnoringCase(word, "ellipse")) {
            if (shapeGiven)
                return false;
            shapeGiven = true;
            m_circle = EqualsIgnoringCase(word, "circle");
        } else if (EqualsIgnoringCase(word, "closest-side")) {
            m_extent = Extent::ClosestSide;
        } else if (EqualsIgnoringCase(word, "farthest-side")) {
            m_extent = Extent::FarthestSide;
        } else if (EqualsIgnoringCase(word, "closest-corner")) {
            m_extent = Extent::ClosestCorner;
        } else if (EqualsIgnoringCase(word, "farthest-corner") || EqualsIgnoringCase(word, "cover")) {
            m_extent = Extent::FarthestCorner;
        } else if (EqualsIgnoringCase(word, "contain")) {
            m_extent = Extent::ClosestSide;
        } else if (auto length = ParseCssLength(word, base); length && length->value >= 0) {
            lengths.push_back(*length);
        } else {
            return false;
        }
    }
    if (lengths.size() > 2)
        return false;
    if (lengths.size() == 1) {
        // One size is a circle's radius, and a circle's radius cannot be a percentage.
        if (lengths[0].percent || (shapeGiven && !m_circle))
            return false;
        m_circle = true;
        m_extent = Extent::Explicit;
        m_radiusX = m_radiusY = lengths[0];
    } else if (lengths.size() == 2) {
        // Two sizes make an ellipse, so "circle" with two sizes is rejected.
        if (shapeGiven && m_circle)
            return false;
        m_circle = false;
        m_extent = Extent::Explicit;
        m_radiusX = lengths[0];
        m_radiusY = lengths[1];
    }
    return true;
}

bool CssGradient::ParseStops(const std::vector<std::string_view>& items, std::size_t first, const CssLengthBase& base,
                             const CssColor& currentColor)
{
    // Each item is a colour with up to two positions around it, or a lone length acting as a hint.
    // A colour with two positions is added twice, giving a solid band: "red 10% 20%" adds red at
    // 10% and red at 20%.
    for (std::size_t i = first; i < items.size(); ++i) {
        auto words = SplitCssWords(items[i]);
        if (words.empty() || words.size() > 3)
            return false;
        // A lone position between two stops is a colour hint; the midpoint it moves is not honoured here.
        if (words.size() == 1 && !ReadColor(words[0], currentColor)) {
            // A hint must be a length and cannot be the first or the last item.
            if (!ParseCssLength(words[0], base) || i == first || i + 1 == items.size())
                return false;
            continue;
        }
        std::optional<CssColor> color;
        std::vector<CssLength> positions;
        for (std::string_view word : words) {
            if (!color) {
                if ((color = ReadColor(word, currentColor)))
                    continue;
            }
            auto position = ParseCssLength(word, base);
            if (!position)
                return false;
            positions.push_back(*position);
        }
        if (!color || positions.size() > 2)
            return false;
        if (positions.empty())
            Add({*color, std::nullopt});
        for (const CssLength& position : positions)
            Add({*color, position});
    }
    return m_stops.size() >= 2;
}

void CssGradient::Add(const Stop& stop)
{
    // Once kMaximumStops are held, each further stop overwrites the last one, so the final stop
    // given still ends the gradient.
    if (m_stops.size() < kMaximumStops)
        m_stops.push_back(stop);
    else
        m_stops.back() = stop;
}

std::vector<CssGradient::PlacedStop> CssGradient::Place(double length) const
{
    // Stops without a position share the room between their neighbours evenly; the first defaults to the
    // start and the last to the end; no stop lies before the one ahead of it.
    std::size_t count = m_stops.size();
    std::vector<std::optional<double>> offsets(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (m_stops[i].position)
            offsets[i] = m_stops[i].position->Resolve(length);
    }
    if (!offsets.front())
        offsets.front() = 0.0;
    if (!offsets.back())
        offsets.back() = std::max(length, *offsets.front());
    // Raising each given offset to the highest so far keeps them non-decreasing: 0, 50, 30 becomes
    // 0, 50, 50.
    double highest = *offsets.front();
    for (auto& offset : offsets) {
        if (offset) {
            offset = std::max(*offset, highest);
            highest = *offset;
        }
    }
    // The last offset is always set, so each run of unplaced stops ends at a placed one and is
    // spread evenly between its neighbours. With 0, ?, ?, 90 the two unplaced stops get 30 and 60.
    for (std::size_t i = 1; i < count;) {
        if (offsets[i]) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (!offsets[end])
            ++end;
        double from = *offsets[i - 1], to = *offsets[end];
        for (std::size_t j = i; j < end; ++j)
            offsets[j] = from + (to - from) * static_cast<double>(j - i + 1) / static_cast<double>(end - i + 1);
        i = end;
    }
    std::vector<PlacedStop> placed;
    placed.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        placed.push_back({m_stops[i].color, *offsets[i]});
    return placed;
}

void CssGradient::AddStops(cairo_pattern_t* pattern, const std::vector<PlacedStop>& stops) const
{
    // The cairo pattern spans exactly the first stop to the last, so offsets are rescaled to 0..1
    // over that range. When all stops coincide, the first gets 0 and every later one gets 1.
    double start = stops.front().offset;
    double span = stops.back().offset - start;
    for (std::size_t i = 0; i < stops.size(); ++i) {
        // A transparent stop takes the colour of its neighbours, so that fading to it does not darken
        // through black on the way (CSS mixes colours premultiplied by their alpha).
        CssColor color = stops[i].color;
        double offset = span > 0 ? (stops[i].offset - start) / span : static_cast<double>(i > 0);
        // A transparent stop is written as two zero-alpha stops at the same offset, one in the
        // previous stop's colour and one in the next stop's, so each side fades in its own colour.
        // With no neighbours at all, the stop uses its own colour.
        if (color.alpha == 0) {
            const CssColor* before = i > 0 ? &stops[i - 1].color : nullptr;
            const CssColor* after = i + 1 < stops.size() ? &stops[i + 1].color : nullptr;
            if (before) {
                CssColor left = *before;
                left.alpha = 0;
                cairo_pattern_add_color_stop_rgba(pattern, offset, left.red / 255.0, left.green / 255.0,
                                                  left.blue / 255.0, 0);
            }
            if (after || !before) {
                CssColor right = after ? *after : color;
                cairo_pattern_add_color_stop_rgba(pattern, offset, right.red / 255.0, right.green / 255.0,
                                                  right.blue / 255.0, 0);
            }
            continue;
        }
        cairo_pattern_add_color_stop_rgba(pattern, offset, color.red / 255.0, color.green / 255.0, color.blue / 255.0,
                                          color.alpha / 255.0);
    }
    // Repeating gradients repeat the stop range, while the others extend their end colours
    // outward.
    cairo_pattern_set_extend(pattern, m_repeating ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
}

cairo_pattern_t* CssGradient::MakePattern(double x, double y, double width, double height) const
{
    return m_kind == Kind::Linear ? LinearPattern(x, y, width, height) : RadialPattern(x, y, width, height);
}

cairo_pattern_t* CssGradient::LinearPattern(double x, double y, double width, double height) const
{
    // The gradient line runs through the box's centre in the gradient's direction, long enough that the
    // lines square to it through the start and end touch the box's corners.
    double dx, dy;
    if (m_toCorner) {
        // For a corner, the direction runs at right angles to the diagonal between the other two
        // corners. For a 100×50 box going to bottom right, dx = 50/111.8 ≈ 0.447 and dy =
        // 100/111.8 ≈ 0.894.
        double norm = std::hypot(width, height);
        dx = norm > 0 ? m_cornerX * height / norm : 0;
        dy = norm > 0 ? m_cornerY * width / norm : 0;
    } else {
        // CSS angles turn clockwise from up and y grows downward, so 90deg gives (1, 0) and 180deg
        // gives (0, 1).
        double radians = m_angle * M_PI / 180;
        dx = std::sin(radians);
        dy = -std::cos(radians);
    }
    // This is the box projected onto the direction. At 90deg in a 200×100 box the length is 200;
    // at 45deg it is about 212.
    double length = std::abs(width * dx) + std::abs(height * dy);
    double cx = x + width / 2, cy = y + height / 2;
    double sx = cx - dx * length / 2, sy = cy - dy * length / 2;
    auto stops = Place(length);
    double from = stops.front().offset;
    double to = stops.back().offset;
    // With a repeating gradient whose period is zero, the box is filled with the last stop's
    // colour.
    if (m_repeating && to - from <= 0) {
        const CssColor& last = stops.back().color;
        return cairo_pattern_create_rgba(last.red / 255.0, last.green / 255.0, last.blue / 255.0, last.alpha / 255.0);
    }
    // Stops all at one place make a sharp edge there.
    to = std::max(to, from + 1e-3);
    // The pattern's line runs from the first stop to the last along the direction, starting from
    // the start point sx, sy.
    cairo_pattern_t* pattern = cairo_pattern_create_linear(sx + dx * from, sy + dy * from, sx + dx * to, sy + dy * to);
    AddStops(pattern, stops);
    return pattern;
}

cairo_pattern_t* CssGradient::RadialPattern(double x, double y, double width, double height) const
{
    // The centre is relative to the box. left, right, top and bottom are its distances to the
    // box's sides.
    double cx = m_center.x.Resolve(width), cy = m_center.y.Resolve(height);
    double left = std::abs(cx), right = std::abs(width - cx), top = std::abs(cy), bottom = std::abs(height - cy);
    double rx = 0, ry = 0;
    // In a centred 200×100 box, farthest-corner gives an ellipse with rx ≈ 141.4 and ry ≈ 70.7
    // (each side distance times √2), or a circle with radius hypot(100, 50) ≈ 111.8.
    switch (m_extent) {
    case Extent::ClosestSide:
        rx = std::min(left, right);
        ry = std::min(top, bottom);
        if (m_circle)
            rx = ry = std::min(rx, ry);
        break;
    case Extent::FarthestSide:
        rx = std::max(left, right);
        ry = std::max(top, bottom);
        if (m_circle)
            rx = ry = std::max(rx, ry);
        break;
    case Extent::ClosestCorner:
        rx = std::min(left, right);
        ry = std::min(top, bottom);
        if (m_circle)
            rx = ry = std::hypot(rx, ry);
        else
            rx *= M_SQRT2, ry *= M_SQRT2;
        break;
    case Extent::FarthestCorner:
        rx = std::max(left, right);
        ry = std::max(top, bottom);
        if (m_circle)
            rx = ry = std::hypot(rx, ry);
        else
            rx *= M_SQRT2, ry *= M_SQRT2;
        break;
    case Extent::Explicit:
        rx = m_radiusX.Resolve(width);
        ry = m_circle ? rx : m_radiusY.Resolve(height);
        break;
    }
    // A flat ellipse is drawn as a very thin one.
    rx = std::max(rx, 1e-3);
    ry = std::max(ry, 1e-3);
    // Stop positions are resolved along the horizontal radius. The matrix further down stretches
    // them to ry vertically.
    auto stops = Place(rx);
    double from = stops.front().offset, to = stops.back().offset;
    double period = to - from;
    if (m_repeating && period <= 0) {
        const CssColor& last = stops.back().color;
        return cairo_pattern_create_rgba(last.red / 255.0, last.green / 255.0, last.blue / 255.0, last.alpha / 255.0);
    }
    if (m_repeating && from < 0) {
        // Whole periods moved outwards paint the same rings, and a radius must not be negative.
        double shift = std::ceil(-from / period) * period;
        for (auto& stop : stops)
            stop.offset += shift;
        from += shift;
        to += shift;
    } else if (!m_repeating && from < 0) {
        // The part of the gradient before the centre never shows: start at the centre with the colour there.
        std::vector<PlacedStop> visible;
        for (std::size_t i = 0; i < stops.size(); ++i) {
            if (stops[i].offset >= 0) {
                if (visible.empty() && i > 0) {
                    const PlacedStop& a = stops[i - 1];
                    const PlacedStop& b = stops[i];
                    // t is where 0 falls between the two stops: from -20 to 60 gives t = 0.25.
                    double t = b.offset > a.offset ? -a.offset / (b.offset - a.offset) : 1;
                    visible.push_back({Mix(a.color, b.color, t), 0});
                }
                visible.push_back(stops[i]);
            }
        }
        // When every stop lies before the centre, the last colour fills the whole shape.
        if (visible.empty())
            visible.push_back({stops.back().color, 0});
        stops = visible;
        from = stops.front().offset;
        to = stops.back().offset;
    }
    to = std::max(to, from + 1e-3);
    // A lone remaining stop is repeated at `to`, so the pattern has two stops spanning from and
    // to.
    if (stops.size() == 1)
        stops.push_back({stops.front().color, to});
    double ox = x + cx, oy = y + cy;
    // Both circles share the centre. The inner radius is the first stop's distance and the outer
    // radius is the last stop's.
    cairo_pattern_t* pattern = cairo_pattern_create_radial(ox, oy, from, ox, oy, to);
    AddStops(pattern, stops);
    // The pattern is a circle of radius rx; squeezing user space vertically makes it the ellipse.
    cairo_matrix_t matrix;
    // Scaling about the centre row oy leaves horizontal distances alone and maps a vertical
    // distance of ry in user space to rx in pattern space.
    cairo_matrix_init_translate(&matrix, 0, oy);
    cairo_matrix_scale(&matrix, 1, rx / ry);
    cairo_matrix_translate(&matrix, 0, -oy);
    cairo_pattern_set_matrix(pattern, &matrix);
    return pattern;
}

} // namespace os::browser
