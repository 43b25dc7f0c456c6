// SvgImage: an SVG picture read with librsvg, drawn at whatever size a page shows it.
#pragma once

#include <cairo.h>

#include <chrono>
#include <memory>
#include <string_view>

#include "os/browser/BoundedWork.h"

namespace os::browser {

// Owned by the page's image cache and used on its UI thread. Reading and rendering a picture run on a
// worker thread within a time budget: a picture that takes longer (a hostile document of many elements or
// filters) is dropped as broken while its worker finishes in the background. The picture may not load
// anything beyond itself (no base location is given, so librsvg refuses references to files and URLs), and
// librsvg refuses documents nested deeper than libxml2's limit.
class SvgImage {
public:
    // Documents larger than this are not read.
    static constexpr std::size_t kMaximumBytes = 4u << 20;
    // The size a picture claims is scaled down (keeping its proportions) to fit this.
    static constexpr double kMaximumIntrinsicSide = 16384;
    // Pictures are rendered at most this large a side and scaled up beyond it.
    static constexpr int kMaximumRenderSide = 2048;
    // How long reading or one rendering may take before the picture is given up.
    static constexpr std::chrono::milliseconds kBudget{1000};
    // The size of a picture that states none (as a browser sizes a replaced element without one).
    static constexpr double kDefaultWidth = 300;
    static constexpr double kDefaultHeight = 150;

    ~SvgImage();
    SvgImage(const SvgImage&) = delete;
    SvgImage& operator=(const SvgImage&) = delete;

    // Whether the bytes are an SVG document (by what they start with).
    static bool LooksLikeSvg(std::string_view bytes);
    // Null when librsvg cannot read the bytes within the budget. `work` runs the reading and renderings.
    static std::unique_ptr<SvgImage> Load(std::string_view bytes, BoundedWork& work);

    double Width() const { return m_width; }
    double Height() const { return m_height; }
    // The picture fitted into width x height (bounded by kMaximumRenderSide), as an image surface the
    // SvgImage keeps until it renders another size or drops it; null when the size is empty or the
    // rendering failed or overran.
    cairo_surface_t* Render(int width, int height);
    void DropRendering();
    std::size_t RenderedBytes() const;

private:
    struct Document;

    SvgImage(std::shared_ptr<Document> document, BoundedWork& work);

    std::shared_ptr<Document> m_document;
    BoundedWork& m_work;
    bool m_broken = false;
    double m_width = kDefaultWidth;
    double m_height = kDefaultHeight;
    cairo_surface_t* m_rendering = nullptr;
    int m_renderedWidth = 0;
    int m_renderedHeight = 0;
};

} // namespace os::browser
