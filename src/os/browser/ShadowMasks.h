// ShadowMasks: blurred masks of outer shadows kept between paints, since the same boxes cast the same
// shadows every time a window paints (and a page's cards often cast identical ones).
#pragma once

#include <cairo.h>

#include <list>

#include "os/browser/RoundedBox.h"

namespace os::browser {

// Owned by the page container, used on the page's UI thread. A mask depends only on the shadow's shape (size
// and radii) and blur, not on where it is painted.
class ShadowMasks {
public:
    // Masks are kept up to this many bytes; the least recently used go first.
    static constexpr std::size_t kBudget = 16u << 20;
    static constexpr std::size_t kMaximumMasks = 64;

    ShadowMasks() = default;
    ~ShadowMasks();
    ShadowMasks(const ShadowMasks&) = delete;
    ShadowMasks& operator=(const ShadowMasks&) = delete;

    // The mask kept for the shape and blur, or null; the cache keeps owning it.
    cairo_surface_t* Find(const RoundedBox& shape, double blur, double& scale);
    // Keeps `mask` (the cache takes over the caller's reference).
    void Keep(const RoundedBox& shape, double blur, double scale, cairo_surface_t* mask);

private:
    struct Entry {
        double width, height, blur, scale;
        CornerRadii radii;
        cairo_surface_t* mask;
        std::size_t bytes;
    };

    std::list<Entry> m_entries; // most recently used first
    std::size_t m_bytes = 0;
};

} // namespace os::browser
