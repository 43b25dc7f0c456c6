// ImageSource: where painters find a page's images: their own size, and a surface to paint them at a size.
#pragma once

#include <cairo.h>

#include <string>

namespace os::browser {

class ImageSource {
public:
    // URLs are as the page wrote them, resolved against `baseUrl` (or the document's URL when empty).
    virtual bool ImageSize(const std::string& url, const std::string& baseUrl, int& width, int& height) = 0;
    // Null for an image not loaded (yet) or broken; the surface stays valid until the next call.
    virtual cairo_surface_t* ImageSurface(const std::string& url, const std::string& baseUrl, int width, int height) = 0;

protected:
    ~ImageSource() = default;
};

} // namespace os::browser
