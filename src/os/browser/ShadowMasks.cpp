/*
 * Caches blurred shadow masks in a list, most recently used first, keyed by box width, height,
 * corner radii and blur. Find moves a hit to the front, and Keep adds a mask at the front and
 * trims from the back.
 */
#include "os/browser/ShadowMasks.h"

namespace os::browser {

namespace {

bool SameRadii(const CornerRadii& a, const CornerRadii& b)
{
    return a.topLeftX == b.topLeftX && a.topLeftY == b.topLeftY && a.topRightX == b.topRightX &&
           a.topRightY == b.topRightY && a.bottomRightX == b.bottomRightX && a.bottomRightY == b.bottomRightY &&
           a.bottomLeftX == b.bottomLeftX && a.bottomLeftY == b.bottomLeftY;
}

} // namespace

ShadowMasks::~ShadowMasks()
{
    for (Entry& entry : m_entries)
        cairo_surface_destroy(entry.mask);
}

cairo_surface_t* ShadowMasks::Find(const RoundedBox& shape, double blur, double& scale)
{
    // Keys are compared as exact doubles, so any difference in size, blur or a radius is a miss.
    // splice moves the entry to the front without invalidating `it`, so the scale and mask read
    // after it belong to the found entry.
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->width == shape.Width() && it->height == shape.Height() && it->blur == blur &&
            SameRadii(it->radii, shape.Radii())) {
            m_entries.splice(m_entries.begin(), m_entries, it);
            scale = it->scale;
            return it->mask;
        }
    }
    return nullptr;
}

void ShadowMasks::Keep(const RoundedBox& shape, double blur, double scale, cairo_surface_t* mask)
{
    std::size_t bytes = static_cast<std::size_t>(cairo_image_surface_get_stride(mask)) *
                        static_cast<std::size_t>(cairo_image_surface_get_height(mask));
    m_entries.push_front({shape.Width(), shape.Height(), blur, scale, shape.Radii(), mask, bytes});
    m_bytes += bytes;
    // Least recently used masks are destroyed until the cache is within both kBudget bytes and
    // kMaximumMasks entries. The newest mask is never dropped, so one mask larger than the whole
    // budget is still kept.
    while (m_entries.size() > 1 && (m_bytes > kBudget || m_entries.size() > kMaximumMasks)) {
        m_bytes -= m_entries.back().bytes;
        cairo_surface_destroy(m_entries.back().mask);
        m_entries.pop_back();
    }
}

} // namespace os::browser
