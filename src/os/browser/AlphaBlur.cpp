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

// The rounded mean of a box of `width` values. For the boxes shadows use, a table of each possible sum's
// mean, so that no pixel needs a division; a box too wide for a small table divides.
class BoxMean {
public:
    explicit BoxMean(int width)
        : m_width(width)
    {
        if (width > kLargestTabled)
            return;
        m_table.resize(static_cast<std::size_t>(255 * width + 1));
        for (std::size_t sum = 0; sum < m_table.size(); ++sum)
            m_table[sum] = Divide(static_cast<int>(sum));
    }
    std::uint8_t operator()(int sum) const { return m_table.empty() ? Divide(sum) : m_table[static_cast<std::size_t>(sum)]; }

private:
    static constexpr int kLargestTabled = 257;
    std::uint8_t Divide(int sum) const { return static_cast<std::uint8_t>((sum + m_width / 2) / m_width); }

    int m_width;
    std::vector<std::uint8_t> m_table;
};

// One box blur of radius r along each row, edges extended.
void BlurRows(unsigned char* data, int width, int height, int stride, int r, const BoxMean& mean,
              std::vector<std::uint8_t>& padded)
{
    padded.resize(static_cast<std::size_t>(width + 2 * r + 1));
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        std::fill(padded.begin(), padded.begin() + r, row[0]);
        std::copy(row, row + width, padded.begin() + r);
        std::fill(padded.begin() + r + width, padded.end(), row[width - 1]);
        int sum = 0;
        for (int i = 0; i <= 2 * r; ++i)
            sum += padded[static_cast<std::size_t>(i)];
        for (int x = 0; x < width; ++x) {
            row[x] = mean(sum);
            sum += padded[static_cast<std::size_t>(x + 2 * r + 1)] - padded[static_cast<std::size_t>(x)];
        }
    }
}

// One box blur of radius r down each column, edges extended. It goes row by row with a running sum per
// column, so it reads the surface in the order it lies in memory.
void BlurColumns(unsigned char* data, int width, int height, int stride, int r, const BoxMean& mean,
                 std::vector<std::uint8_t>& source, std::vector<int>& sums)
{
    source.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        std::copy(data + static_cast<std::ptrdiff_t>(y) * stride, data + static_cast<std::ptrdiff_t>(y) * stride + width,
                  source.begin() + static_cast<std::ptrdiff_t>(y) * width);
    auto sourceRow = [&](int y) { return source.data() + static_cast<std::ptrdiff_t>(std::clamp(y, 0, height - 1)) * width; };
    sums.assign(static_cast<std::size_t>(width), 0);
    for (int i = -r; i <= r; ++i) {
        const std::uint8_t* row = sourceRow(i);
        for (int x = 0; x < width; ++x)
            sums[static_cast<std::size_t>(x)] += row[x];
    }
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = data + static_cast<std::ptrdiff_t>(y) * stride;
        const std::uint8_t* entering = sourceRow(y + r + 1);
        const std::uint8_t* leaving = sourceRow(y - r);
        for (int x = 0; x < width; ++x) {
            int& sum = sums[static_cast<std::size_t>(x)];
            out[x] = mean(sum);
            sum += entering[x] - leaving[x];
        }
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
    std::vector<std::uint8_t> padded, source;
    std::vector<int> sums;
    for (int r : radii) {
        if (r <= 0)
            continue;
        BoxMean mean(2 * r + 1);
        BlurRows(data, width, height, stride, r, mean, padded);
        BlurColumns(data, width, height, stride, r, mean, source, sums);
    }
    cairo_surface_mark_dirty(surface);
}

} // namespace os::browser
