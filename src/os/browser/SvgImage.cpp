/*
 * Reads an SVG into a librsvg handle and renders it into cairo image surfaces, both on
 * BoundedWork's worker within kBudget. Load builds an image only when the read finished with a
 * handle, and the constructor then settles the picture's intrinsic size. Render clamps the
 * requested size, then either reuses the last surface of that size or renders a new one. The
 * Document and each Rendering sit behind shared pointers, so a worker that overruns still frees
 * them when it ends, while the image marks itself broken.
 */
#include "os/browser/SvgImage.h"

#include <librsvg/rsvg.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <utility>

namespace os::browser {

// The librsvg document, shared with the worker that reads or renders it: a worker that overruns keeps it
// alive until it ends.
struct SvgImage::Document {
    RsvgHandle* handle = nullptr;

    ~Document()
    {
        if (handle)
            g_object_unref(handle);
    }
};

namespace {

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// A rendering made by a worker, freed with it unless the image takes it.
struct Rendering {
    cairo_surface_t* surface = nullptr;

    ~Rendering()
    {
        if (surface)
            cairo_surface_destroy(surface);
    }
};

} // namespace

bool SvgImage::LooksLikeSvg(std::string_view bytes)
{
    if (StartsWith(bytes, "\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    std::size_t start = 0;
    while (start < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[start])))
        ++start;
    bytes.remove_prefix(start);
    // After any leading whitespace, the first byte must open a tag, so an empty or all-whitespace
    // input is refused here.
    if (!StartsWith(bytes, "<"))
        return false;
    // The root element comes after any declaration, comments and doctype near the start.
    std::string_view head = bytes.substr(0, 4096);
    return head.find("<svg") != std::string_view::npos;
}

std::unique_ptr<SvgImage> SvgImage::Load(std::string_view bytes, BoundedWork& work)
{
    if (bytes.size() > kMaximumBytes || !LooksLikeSvg(bytes))
        return nullptr;
    auto document = std::make_shared<Document>();
    // The bytes are copied into a shared string because the caller's view may end while a worker
    // that overran is still parsing them.
    auto text = std::make_shared<std::string>(bytes);
    auto outcome = work.Run(
        [document, text] {
            GError* error = nullptr;
            document->handle =
                rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text->data()), text->size(), &error);
            if (error)
                g_error_free(error);
            if (document->handle)
                rsvg_handle_set_dpi(document->handle, 96);
        },
        kBudget);
    // No image is made on Refused or Overran, or when librsvg gave no handle. An overrunning
    // worker still holds `document` and unrefs its handle when it ends.
    if (outcome != BoundedWork::Outcome::Finished || !document->handle)
        return nullptr;
    return std::unique_ptr<SvgImage>(new SvgImage(std::move(document), work));
}

SvgImage::SvgImage(std::shared_ptr<Document> document, BoundedWork& work)
    : m_document(std::move(document)), m_work(work)
{
    RsvgHandle* handle = m_document->handle;
    double width = 0, height = 0;
    // The size librsvg resolves in pixels comes first. When there is none, or it is empty, the
    // viewBox's width and height stand in; failing both, the defaults below are used.
    if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height) && width > 0 && height > 0) {
        m_width = width;
        m_height = height;
    } else {
        gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
        RsvgLength w{}, h{};
        RsvgRectangle viewBox{};
        rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &w, &hasHeight, &h, &hasViewBox, &viewBox);
        if (hasViewBox && viewBox.width > 0 && viewBox.height > 0) {
            m_width = viewBox.width;
            m_height = viewBox.height;
        }
    }
    if (!std::isfinite(m_width) || !std::isfinite(m_height) || m_width <= 0 || m_height <= 0) {
        m_width = kDefaultWidth;
        m_height = kDefaultHeight;
    }
    // The tighter side sets one scale for both, so proportions are kept: a claimed 20000 x 10000
    // gives scale 0.8192 and 16384 x 8192. The max with 1 keeps a very thin side from going below
    // one pixel.
    double scale = std::min({1.0, kMaximumIntrinsicSide / m_width, kMaximumIntrinsicSide / m_height});
    m_width = std::max(1.0, m_width * scale);
    m_height = std::max(1.0, m_height * scale);
}

SvgImage::~SvgImage()
{
    DropRendering();
}

void SvgImage::DropRendering()
{
    if (m_rendering)
        cairo_surface_destroy(m_rendering);
    m_rendering = nullptr;
    m_renderedWidth = m_renderedHeight = 0;
}

std::size_t SvgImage::RenderedBytes() const
{
    return m_rendering ? static_cast<std::size_t>(m_renderedWidth) * static_cast<std::size_t>(m_renderedHeight) * 4 : 0;
}

cairo_surface_t* SvgImage::Render(int width, int height)
{
    if (width <= 0 || height <= 0 || m_broken)
        return nullptr;
    // The request is fitted within kMaximumRenderSide before the cache check, so sizes that clamp
    // alike reuse one surface: 3000 x 1500 gives scale 2048/3000 and renders 2048 x 1024.
    double scale = std::min({1.0, static_cast<double>(kMaximumRenderSide) / width,
                             static_cast<double>(kMaximumRenderSide) / height});
    width = std::max(1, static_cast<int>(std::lround(width * scale)));
    height = std::max(1, static_cast<int>(std::lround(height * scale)));
    if (m_rendering && m_renderedWidth == width && m_renderedHeight == height)
        return m_rendering;
    DropRendering();
    auto rendering = std::make_shared<Rendering>();
    auto outcome = m_work.Run(
        [document = m_document, rendering, width, height] {
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
            // When cairo cannot make the surface, nothing is kept. A finished run then returns
            // null without marking the image broken, and a Refused outcome likewise leaves later
            // calls free to try again.
            if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
                cairo_surface_destroy(surface);
                return;
            }
            cairo_t* cr = cairo_create(surface);
            RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
            GError* error = nullptr;
            if (!rsvg_handle_render_document(document->handle, cr, &viewport, &error) && error)
                g_error_free(error);
            cairo_destroy(cr);
            rendering->surface = surface;
        },
        kBudget);
    if (outcome == BoundedWork::Outcome::Refused)
        return nullptr;
    if (outcome == BoundedWork::Outcome::Overran) {
        // The worker may still be using the document: it is never used again from here.
        m_broken = true;
        return nullptr;
    }
    // Taking the surface out of `rendering` keeps Rendering's destructor from freeing it when the
    // last shared pointer goes.
    m_rendering = std::exchange(rendering->surface, nullptr);
    m_renderedWidth = width;
    m_renderedHeight = height;
    return m_rendering;
}

} // namespace os::browser
