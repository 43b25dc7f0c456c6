// SvgImage: an SVG picture read with librsvg, drawn at whatever size a page shows it.
#pragma once

#include <cairo.h>

#include <memory>
#include <string_view>

typedef struct _RsvgHandle RsvgHandle;

namespace os::browser {

// Owned by the page's image cache and used on its UI thread. The picture may not load anything beyond
// itself (no base location is given, so librsvg refuses references to files and URLs).
class SvgImage {
public:
    // Documents larger than this are not read.
    static constexpr std::size_t kMaximumBytes = 8u << 20;
    // The size a picture claims is scaled down (keeping its proportions) to fit this.
    static constexpr double kMaximumIntrinsicSide = 16384;
    // Pictures are rendered at most this large a side and scaled up beyond it.
    static constexpr int kMaximumRenderSide = 2048;
    // The size of a picture that states none (as a browser sizes a replaced element without one).
    static constexpr double kDefaultWidth = 300;
    static constexpr double kDefaultHeight = 150;

    ~SvgImage();
    SvgImage(const SvgImage&) = delete;
    SvgImage& operator=(const SvgImage&) = delete;

    // Whether the bytes are an SVG document (by what they start with).
    static bool LooksLikeSvg(std::string_view bytes);
    // Null when librsvg cannot read the bytes.
    static std::unique_ptr<SvgImage> Load(std::string_view bytes);

    double Width() const { return m_width; }
    double Height() const { return m_height; }
    // The picture fitted into width x height (bounded by kMaximumRenderSide), as an image surface the
    // SvgImage keeps until it renders another size or drops it; null when the size is empty or the
    // rendering failed.
    cairo_surface_t* Render(int width, int height);
    void DropRendering();
    std::size_t RenderedBytes() const;

private:
    explicit SvgImage(RsvgHandle* handle);

    RsvgHandle* m_handle = nullptr;
    double m_width = kDefaultWidth;
    double m_height = kDefaultHeight;
    cairo_surface_t* m_rendering = nullptr;
    int m_renderedWidth = 0;
    int m_renderedHeight = 0;
};

} // namespace os::browser
