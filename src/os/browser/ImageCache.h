// ImageCache: a page's decoded images by absolute URL, as cairo surfaces ready to paint.
#pragma once

#include <cairo.h>

#include <map>
#include <string>
#include <string_view>

namespace os::browser {

// Owned by one page host, used on its UI thread. An entry is either a surface or a remembered failure, so
// a broken image is tried once per document.
class ImageCache {
public:
    ImageCache() = default;
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // Decodes PNG with cairo and other formats (JPEG, GIF, BMP ...) through gdk-pixbuf; false (and a
    // remembered failure) when the bytes are no image.
    bool Add(const std::string& url, std::string_view bytes);
    void AddFailure(const std::string& url);
    bool Contains(const std::string& url) const { return m_images.count(url) != 0; }
    // The surface, or null for an unknown or failed image.
    cairo_surface_t* Find(const std::string& url) const;
    void Clear();

    static cairo_surface_t* Decode(std::string_view bytes);

private:
    std::map<std::string, cairo_surface_t*> m_images;
};

} // namespace os::browser
