#include "os/browser/AlphaBlur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace os::browser {

namespace {

// Radii of three box blurs whose sequence approximates a Gaussian of `sigma`.
void BoxRadii(double sigma, int radii[3])
{
    constexpr int n = 3;
    double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    lower = std::max(lower, 1);
    int upper = lower + 2;
    double m = (12 * sigma * sigma - n * lower * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4);
    int smaller = static_cast<int>(std::lround(m));
    for (int i = 0; i < n; ++i)
        radii[i] = ((i < smaller ? lower : upper) - 1) / 2;
}

// One box blur of radius r along a line of `count` values `step` apart, edges extended.
void BlurLine(std::uint8_t* line, int count, std::ptrdiff_t step, int r, std::vector<std::uint8_t>& copy)
{
    if (r <= 0 || count <= 0)
        return;
    copy.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        copy[static_cast<std::size_t>(i)] = line[i * step];
    auto at = [&](int i) { return static_cast<int>(copy[static_cast<std::size_t>(std::clamp(i, 0, count - 1))]); };
    int width = 2 * r + 1;
    int sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += at(i);
    for (int i = 0; i < count; ++i) {
        line[i * step] = static_cast<std::uint8_t>((sum + width / 2) / width);
        sum += at(i + r + 1) - at(i - r);
    }
}

} // namespace

void BlurAlpha(cairo_surface_t* surface, double sigma)
{
    if (!surface || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_A8 || !(sigma > 0.2))
        return;
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    if (!data || width <= 0 || height <= 0)
        return;
    int radii[3];
    BoxRadii(sigma, radii);
    std::vector<std::uint8_t> copy;
    for (int r : radii) {
        for (int y = 0; y < height; ++y)
            BlurLine(data + static_cast<std::ptrdiff_t>(y) * stride, width, 1, r, copy);
        for (int x = 0; x < width; ++x)
            BlurLine(data + x, height, stride, r, copy);
    }
    cairo_surface_mark_dirty(surface);
}

} // namespace os::browser
