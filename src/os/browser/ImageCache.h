// ImageCache: a page's decoded images by absolute URL, as cairo surfaces ready to paint, and SVG pictures
// rendered at the size they are shown.
#pragma once

#include <cairo.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "os/browser/SvgImage.h"

namespace os::browser {

// Owned by one page host, used on its UI thread. An entry is either a surface or a remembered failure, so
// a broken image is tried once per document.
class ImageCache {
public:
    ImageCache() = default;
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // Renderings of SVG pictures are kept up to this many bytes in all; past it the others are dropped
    // (and rendered again when next shown).
    static constexpr std::size_t kRenderedBudget = 64u << 20;
    // Raster images with more pixels than this are refused rather than decoded.
    static constexpr std::size_t kMaximumPixels = 32u << 20;
    // SVG work that overran its budget and still runs in the background; while this many do, no more SVG
    // is read or rendered.
    static constexpr int kMaximumOverrunningSvgWork = 2;

    // Reads SVG with librsvg, PNG with cairo and other formats (JPEG, GIF, BMP ...) through gdk-pixbuf;
    // false (and a remembered failure) when the bytes are no image.
    bool Add(const std::string& url, std::string_view bytes);
    void AddFailure(const std::string& url);
    bool Contains(const std::string& url) const { return m_images.count(url) != 0; }
    // The image's own size in pixels; false for an unknown or failed image.
    bool Size(const std::string& url, int& width, int& height) const;
    // The image as a surface to paint at width x height: a raster image as it is (the painter scales
    // it), an SVG picture rendered at that size. Null for an unknown or failed image. The surface stays
    // valid until the next call.
    cairo_surface_t* Surface(const std::string& url, int width, int height);
    void Clear();

    static cairo_surface_t* Decode(std::string_view bytes);

private:
    struct Entry {
        cairo_surface_t* raster = nullptr;
        std::unique_ptr<SvgImage> vector;
    };

    void KeepRenderingsWithinBudget(const SvgImage* keep);

    std::map<std::string, Entry> m_images;
    BoundedWork m_svgWork{kMaximumOverrunningSvgWork};
};

} // namespace os::browser
