// PageContainer: what the layout engine draws and measures through: fonts and text with pango, boxes,
// borders, backgrounds, images and list markers with cairo, and the page's stylesheets and view size.
#pragma once

#include <cstdint>
#include <cairo.h>
#include <litehtml/litehtml.h>
#include <pango/pangocairo.h>

#include <functional>
#include <map>
#include <unordered_map>
#include <string>
#include <vector>

#include "os/browser/ClipStack.h"
#include "os/browser/ImageSource.h"
#include "os/browser/ShadowMasks.h"

namespace os::browser {

class ImageCache;

// One per page host, on its UI thread. Drawing calls take a cairo context as the engine's "hdc".
class PageContainer final : public litehtml::document_container, public ImageSource {
public:
    // Resolves a (possibly relative) URL the engine found against a base it gives (or the document's URL).
    using Resolver = std::function<std::string(const std::string& url, const std::string& base)>;

    PageContainer(ImageCache& images, Resolver resolver);
    ~PageContainer();
    PageContainer(const PageContainer&) = delete;
    PageContainer& operator=(const PageContainer&) = delete;

    void SetViewSize(int width, int height);
    // Stylesheet texts by absolute URL, handed to the engine (normalized) when a document links or imports them.
    void SetStyleSheets(std::map<std::string, std::string> sheets);
    // Styles were computed from the view's size (calc() with vw, vh ...): a new size styles the page again.
    void NoteViewportUnits() { m_viewportUnits = true; }
    bool ViewportUnits() const { return m_viewportUnits; }
    // Images the engine asked for that the cache does not hold yet (CSS backgrounds, images added by
    // script), each once; the page host loads them.
    std::vector<std::string> TakeMissingImages();
    // Takes back a request for an image the engine asked for by mistake (what it read as a URL inside a
    // gradient), unless the cache already tried it.
    void ForgetImage(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl);

    // Painting: the clips boxes put around their children, and how deep translucent groups nest now.
    ClipStack& Clips() { return m_clips; }
    ShadowMasks& Shadows() { return m_shadows; }
    int GroupDepth() const { return m_groupDepth; }
    void EnterGroup() { ++m_groupDepth; }
    void LeaveGroup() { --m_groupDepth; }
    // Counts the page's layouts, so that what is measured on laid-out boxes can be kept until the next one.
    std::uint64_t Layouts() const { return m_layouts; }
    void LaidOut() { ++m_layouts; }
    bool ImageSize(const std::string& url, const std::string& baseUrl, int& width, int& height) override;
    cairo_surface_t* ImageSurface(const std::string& url, const std::string& baseUrl, int width, int height) override;

    litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight, litehtml::font_style italic,
                                   unsigned int decoration, litehtml::font_metrics* fm) override;
    void delete_font(litehtml::uint_ptr font) override;
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) override;
    void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr font,
                   litehtml::web_color color, const litehtml::position& pos) override;
    int pt_to_px(int pt) const override;
    int get_default_font_size() const override;
    const litehtml::tchar_t* get_default_font_name() const override;
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool redraw_on_ready) override;
    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) override;
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& draw_pos,
                      bool root) override;
    void set_caption(const litehtml::tchar_t* caption) override;
    void set_base_url(const litehtml::tchar_t* base_url) override;
    void link(const std::shared_ptr<litehtml::document>& doc, const litehtml::element::ptr& el) override;
    void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr& el) override;
    void set_cursor(const litehtml::tchar_t* cursor) override;
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
    void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) override;
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& radius, bool valid_x,
                  bool valid_y) override;
    void del_clip() override;
    void get_client_rect(litehtml::position& client) const override;
    std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t* tag_name,
                                                      const litehtml::string_map& attributes,
                                                      const std::shared_ptr<litehtml::document>& doc) override;
    void get_media_features(litehtml::media_features& media) const override;
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;
    // Colours litehtml does not read itself (hsl(), names it lacks, transparent), in a form it reads.
    litehtml::tstring resolve_color(const litehtml::tstring& color) const override;

    // The user-agent stylesheet every document starts from.
    static const char* DefaultStyleSheet();

private:
    struct Font;

    std::string Resolve(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl) const;

    ImageCache& m_images;
    Resolver m_resolver;
    std::string m_baseUrl;
    std::map<std::string, std::string> m_styleSheets;
    bool m_viewportUnits = false;
    int m_width = 800;
    int m_height = 600;
    PangoContext* m_pango = nullptr;
    PangoLayout* m_layout = nullptr;
    ClipStack m_clips;
    ShadowMasks m_shadows;
    int m_groupDepth = 0;
    std::uint64_t m_layouts = 0;
    std::vector<std::string> m_missingImages;
    // Measured text widths by font and text; emptied when it grows past its bound.
    static constexpr std::size_t kMaximumWidths = 100000;
    std::unordered_map<std::string, int> m_widths;
};

} // namespace os::browser
