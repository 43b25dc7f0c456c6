#include "os/browser/ImageCache.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>

namespace os::browser {

namespace {

struct ReadState {
    std::string_view bytes;
    std::size_t offset = 0;
};

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length)
{
    auto* state = static_cast<ReadState*>(closure);
    if (state->bytes.size() - state->offset < length)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, state->bytes.data() + state->offset, length);
    state->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_surface_t* DecodePng(std::string_view bytes)
{
    ReadState state{bytes};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(ReadPng, &state);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return surface;
}

// gdk-pixbuf gives straight RGB(A) bytes; cairo wants premultiplied native-endian ARGB words.
cairo_surface_t* FromPixbuf(GdkPixbuf* pixbuf)
{
    int width = gdk_pixbuf_get_width(pixbuf);
    int height = gdk_pixbuf_get_height(pixbuf);
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    int sourceStride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    unsigned char* target = cairo_image_surface_get_data(surface);
    int targetStride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        const guchar* in = source + static_cast<std::size_t>(y) * sourceStride;
        auto* out = reinterpret_cast<std::uint32_t*>(target + static_cast<std::size_t>(y) * targetStride);
        for (int x = 0; x < width; ++x, in += channels) {
            unsigned alpha = channels == 4 ? in[3] : 255;
            unsigned r = in[0] * alpha / 255, g = in[1] * alpha / 255, b = in[2] * alpha / 255;
            out[x] = (alpha << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

cairo_surface_t* DecodeWithPixbuf(std::string_view bytes)
{
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
    bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    cairo_surface_t* surface = nullptr;
    if (written && closed) {
        if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))
            surface = FromPixbuf(pixbuf);
    }
    g_object_unref(loader);
    return surface;
}

} // namespace

ImageCache::~ImageCache()
{
    Clear();
}

cairo_surface_t* ImageCache::Decode(std::string_view bytes)
{
    static constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
    if (bytes.substr(0, 8) == kPngSignature)
        return DecodePng(bytes);
    if (bytes.empty())
        return nullptr;
    return DecodeWithPixbuf(bytes);
}

bool ImageCache::Add(const std::string& url, std::string_view bytes)
{
    cairo_surface_t* surface = Decode(bytes);
    auto& slot = m_images[url];
    if (slot)
        cairo_surface_destroy(slot);
    slot = surface;
    return surface != nullptr;
}

void ImageCache::AddFailure(const std::string& url)
{
    auto& slot = m_images[url];
    if (slot)
        cairo_surface_destroy(slot);
    slot = nullptr;
}

cairo_surface_t* ImageCache::Find(const std::string& url) const
{
    auto it = m_images.find(url);
    return it == m_images.end() ? nullptr : it->second;
}

void ImageCache::Clear()
{
    for (auto& [url, surface] : m_images) {
        if (surface)
            cairo_surface_destroy(surface);
    }
    m_images.clear();
}

} // namespace os::browser
