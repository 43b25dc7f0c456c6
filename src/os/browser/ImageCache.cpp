/*
 * Decodes image bytes into cairo surfaces and keeps them by URL next to SVG pictures. Decode takes
 * PNG through cairo's stream reader after checking the size in its header. Other formats go
 * through a gdk-pixbuf loader that LimitSize shrinks, and the result is converted to premultiplied
 * ARGB. Add replaces any earlier entry for the URL and leaves an empty entry when decoding fails.
 * Surface renders SVG pictures on demand and trims the other pictures' renderings to a byte
 * budget. Entries own their raster surfaces, which AddFailure and Clear destroy.
 */
#include "os/browser/ImageCache.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace os::browser {

namespace {

// A read cursor over the bytes for cairo's stream callback.
struct ReadState {
    std::string_view bytes;
    std::size_t offset = 0;
};

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length)
{
    auto* state = static_cast<ReadState*>(closure);
    // A read past the remaining bytes fails the decode; offset never exceeds the size, so the
    // subtraction cannot wrap.
    if (state->bytes.size() - state->offset < length)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, state->bytes.data() + state->offset, length);
    state->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

// Dividing instead of multiplying avoids overflow, and a zero side counts as too many. With
// kMaximumPixels at 33554432, 8192x4096 passes and 8192x4097 is refused.
bool TooManyPixels(std::size_t width, std::size_t height)
{
    return width == 0 || height == 0 || width > ImageCache::kMaximumPixels / height;
}

cairo_surface_t* DecodePng(std::string_view bytes)
{
    // The header states the size before anything is decoded.
    if (bytes.size() < 24)
        return nullptr;
    // Reads a big-endian 32-bit value; the PNG header's width sits at byte 16 and its height at
    // byte 20.
    auto word = [&](std::size_t at) {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
        return (std::size_t{b[0]} << 24) | (std::size_t{b[1]} << 16) | (std::size_t{b[2]} << 8) | b[3];
    };
    if (TooManyPixels(word(16), word(20)))
        return nullptr;
    ReadState state{bytes};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(ReadPng, &state);
    // cairo returns an error surface rather than null on failure, so that surface must still be
    // destroyed.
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
    // Flushing before writing pixels directly and marking the surface dirty afterwards is what
    // cairo requires for direct pixel access.
    cairo_surface_flush(surface);
    unsigned char* target = cairo_image_surface_get_data(surface);
    int targetStride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        const guchar* in = source + static_cast<std::size_t>(y) * sourceStride;
        auto* out = reinterpret_cast<std::uint32_t*>(target + static_cast<std::size_t>(y) * targetStride);
        for (int x = 0; x < width; ++x, in += channels) {
            // Without an alpha channel every pixel is opaque.
            unsigned alpha = channels == 4 ? in[3] : 255;
            // Premultiplying, for example, r = 200 at alpha 128 gives 200 * 128 / 255 = 100.
            unsigned r = in[0] * alpha / 255, g = in[1] * alpha / 255, b = in[2] * alpha / 255;
            out[x] = (alpha << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

// Shrinks an image that would decode to too many pixels, keeping its proportions.
void LimitSize(GdkPixbufLoader* loader, gint width, gint height, gpointer)
{
    // Example: 10000x10000 is over the limit; scale = sqrt(33554432 / 1e8) ≈ 0.5793, giving
    // 5792x5792, which fits.
    if (width <= 0 || height <= 0 || !TooManyPixels(static_cast<std::size_t>(width), static_cast<std::size_t>(height)))
        return;
    double scale = std::sqrt(static_cast<double>(ImageCache::kMaximumPixels) / (static_cast<double>(width) * height));
    gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(width * scale)),
                               std::max(1, static_cast<int>(height * scale)));
}

cairo_surface_t* DecodeWithPixbuf(std::string_view bytes)
{
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    g_signal_connect(loader, "size-prepared", G_CALLBACK(LimitSize), nullptr);
    // The whole buffer is written in one call. Closing finishes the decode, and both steps must
    // succeed.
    bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
    bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    cairo_surface_t* surface = nullptr;
    if (written && closed) {
        // FromPixbuf copies the pixels into its own surface before the loader is released.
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
    // Only bytes that start with the full PNG signature take the cairo path; gdk-pixbuf identifies
    // any other format from the bytes.
    if (bytes.substr(0, 8) == kPngSignature)
        return DecodePng(bytes);
    if (bytes.empty())
        return nullptr;
    return DecodeWithPixbuf(bytes);
}

bool ImageCache::Add(const std::string& url, std::string_view bytes)
{
    // Clears any earlier image for the URL and leaves an entry behind, so a failed decode stays
    // recorded as a failure.
    AddFailure(url);
    Entry& entry = m_images[url];
    if (SvgImage::LooksLikeSvg(bytes)) {
        // SVG pictures load with the cache's shared m_svgWork limit on background work.
        entry.vector = SvgImage::Load(bytes, m_svgWork);
        return entry.vector != nullptr;
    }
    entry.raster = Decode(bytes);
    return entry.raster != nullptr;
}

void ImageCache::AddFailure(const std::string& url)
{
    // operator[] creates the entry when absent, which is how the failure is remembered.
    Entry& entry = m_images[url];
    if (entry.raster)
        cairo_surface_destroy(entry.raster);
    entry.raster = nullptr;
    entry.vector.reset();
}

bool ImageCache::Size(const std::string& url, int& width, int& height) const
{
    auto it = m_images.find(url);
    if (it == m_images.end())
        return false;
    const Entry& entry = it->second;
    if (entry.raster) {
        width = cairo_image_surface_get_width(entry.raster);
        height = cairo_image_surface_get_height(entry.raster);
        return true;
    }
    if (entry.vector) {
        // Fractional SVG sizes round up: a width of 10.2 becomes 11.
        width = static_cast<int>(std::ceil(entry.vector->Width()));
        height = static_cast<int>(std::ceil(entry.vector->Height()));
        return true;
    }
    return false;
}

cairo_surface_t* ImageCache::Surface(const std::string& url, int width, int height)
{
    auto it = m_images.find(url);
    if (it == m_images.end())
        return nullptr;
    Entry& entry = it->second;
    // A raster image is returned as it is; a failed entry has neither and gives null.
    if (entry.raster || !entry.vector)
        return entry.raster;
    cairo_surface_t* surface = entry.vector->Render(width, height);
    // The new rendering is exempt from trimming, so the returned surface stays valid.
    KeepRenderingsWithinBudget(entry.vector.get());
    return surface;
}

void ImageCache::KeepRenderingsWithinBudget(const SvgImage* keep)
{
    std::size_t total = 0;
    for (const auto& [url, entry] : m_images)
        total += entry.vector ? entry.vector->RenderedBytes() : 0;
    // Renderings are dropped in URL order until the total is within budget.
    for (auto& [url, entry] : m_images) {
        if (total <= kRenderedBudget)
            return;
        if (!entry.vector || entry.vector.get() == keep)
            continue;
        total -= entry.vector->RenderedBytes();
        entry.vector->DropRendering();
    }
}

void ImageCache::Clear()
{
    // Only the raster surfaces need destroying by hand; SVG pictures are freed by their unique_ptr
    // when the map is cleared.
    for (auto& [url, entry] : m_images) {
        if (entry.raster)
            cairo_surface_destroy(entry.raster);
    }
    m_images.clear();
}

} // namespace os::browser
