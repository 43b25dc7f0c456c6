/*
 * Connects the litehtml layout engine to pango for fonts and text measurement and to cairo for
 * drawing, and answers its questions about view size, media, language, colours, images and
 * imported stylesheets. Each font handle the engine holds points to a Font made in create_font and
 * freed in delete_font. One shared PangoLayout serves every measurement and text draw. Every
 * drawing call first applies the clips that set_clip pushed and del_clip popped, inside a cairo
 * save and restore pair. Image requests the cache cannot answer are queued for the page host,
 * which collects them with TakeMissingImages.
 */
#include "os/browser/PageContainer.h"

#include <algorithm>
#include <cmath>

#include "os/browser/BackgroundPainter.h"
#include "os/browser/BorderPainter.h"
#include "os/browser/CssColor.h"
#include "os/browser/CssNormalizer.h"
#include "os/browser/CssValueText.h"
#include "os/browser/ElementBox.h"
#include "os/browser/ImageCache.h"

namespace os::browser {

// What a font handle points to: the pango description that this object owns and that delete_font
// frees, its vertical metrics in whole pixels rounded up, and which decoration lines draw_text
// adds itself.
struct PageContainer::Font {
    PangoFontDescription* description = nullptr;
    std::string key; // the description as text: equal fonts of different documents share measurements
    int ascent = 0;
    int descent = 0;
    bool underline = false;
    bool lineThrough = false;
    bool overline = false;
};

namespace {

// Channels arrive as 0 to 255 and cairo takes 0 to 1, so 255 maps to 1.0 and 128 to about 0.502.
void SetColor(cairo_t* cr, const litehtml::web_color& color)
{
    cairo_set_source_rgba(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0);
}

} // namespace

PageContainer::PageContainer(ImageCache& images, Resolver resolver)
    : m_images(images), m_resolver(std::move(resolver))
{
    // The default font map is per thread in pango, which matches one page host per UI thread.
    m_pango = pango_font_map_create_context(pango_cairo_font_map_get_default());
    // 96 dots per inch here matches the 96 in pt_to_px and in the media resolution, so point sizes
    // and pixels agree everywhere.
    pango_cairo_context_set_resolution(m_pango, 96.0);
    // One layout is reused for every measurement and draw; each use sets its font and text first.
    m_layout = pango_layout_new(m_pango);
}

PageContainer::~PageContainer()
{
    // The layout is released before the context it was made from.
    g_object_unref(m_layout);
    g_object_unref(m_pango);
}

// The size feeds the client rect, the media features and the clips on axes that set_clip calls
// invalid.
void PageContainer::SetViewSize(int width, int height)
{
    m_width = width;
    m_height = height;
}

// A null or empty base falls back to the document base set by set_base_url; a null src is passed
// on as an empty string.
std::string PageContainer::Resolve(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl) const
{
    std::string base = baseurl && *baseurl ? baseurl : m_baseUrl;
    return m_resolver(src ? src : "", base);
}

// Builds a pango description from the engine's request, records its decorations, and fills the
// engine's metrics when it asks for them; the returned integer is the Font pointer itself.
litehtml::uint_ptr PageContainer::create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                              litehtml::font_style italic, unsigned int decoration,
                                              litehtml::font_metrics* fm)
{
    auto* font = new Font;
    font->description = pango_font_description_new();
    std::string families = faceName ? faceName : "";
    // CSS quotes family names; pango takes a plain comma list.
    std::string plain;
    // Dropping every quote turns a face list such as "Times New Roman", serif into Times New
    // Roman, serif; an empty result falls back to sans-serif.
    for (char c : families) {
        if (c != '"' && c != '\'')
            plain += c;
    }
    pango_font_description_set_family(font->description, plain.empty() ? "sans-serif" : plain.c_str());
    // The engine's size is already in pixels, so it is set as an absolute size in pango units.
    pango_font_description_set_absolute_size(font->description, size * PANGO_SCALE);
    // CSS weights 100 to 900 and pango weights share the same numbers, so the value is cast
    // straight across.
    pango_font_description_set_weight(font->description, static_cast<PangoWeight>(weight));
    pango_font_description_set_style(font->description,
                                     italic == litehtml::fontStyleItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    font->underline = decoration & litehtml::font_decoration_underline;
    font->lineThrough = decoration & litehtml::font_decoration_linethrough;
    font->overline = decoration & litehtml::font_decoration_overline;
    // The text form of the description becomes the font's part of the width-cache key, so equal
    // descriptions share cached widths.
    gchar* key = pango_font_description_to_string(font->description);
    font->key = key;
    g_free(key);
    PangoFontMetrics* metrics = pango_context_get_metrics(m_pango, font->description, nullptr);
    font->ascent = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(metrics));
    font->descent = PANGO_PIXELS_CEIL(pango_font_metrics_get_descent(metrics));
    pango_font_metrics_unref(metrics);
    if (fm) {
        fm->ascent = font->ascent;
        fm->descent = font->descent;
        fm->height = font->ascent + font->descent;
        // The height of a lowercase x as drawn: what 1ex is in this font.
        pango_layout_set_font_description(m_layout, font->description);
        pango_layout_set_text(m_layout, "x", 1);
        PangoRectangle ink{};
        pango_layout_get_pixel_extents(m_layout, &ink, nullptr);
        // If the ink extents of the x come back empty, half the ascent stands in, for example 6 px
        // for an ascent of 12.
        fm->x_height = ink.height > 0 ? ink.height : font->ascent / 2;
        // Spaces are drawn only when a decoration line has to run under or through them.
        fm->draw_spaces = font->underline || font->lineThrough || font->overline;
    }
    return reinterpret_cast<litehtml::uint_ptr>(font);
}

// A null handle is ignored; otherwise the description and then the Font are freed.
void PageContainer::delete_font(litehtml::uint_ptr handle)
{
    auto* font = reinterpret_cast<Font*>(handle);
    if (!font)
        return;
    pango_font_description_free(font->description);
    delete font;
}

int PageContainer::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr handle)
{
    auto* font = reinterpret_cast<Font*>(handle);
    // A null font or null text measures as zero.
    if (!font || !text)
        return 0;
    // Layout measures every word and runs again after each change a script makes; measuring through
    // pango dominates it, and the same words come back each time.
    std::string key = font->key;
    // The newline keeps the font part and the text part of the key apart.
    key += '\n';
    key += text;
    if (auto it = m_widths.find(key); it != m_widths.end())
        return it->second;
    pango_layout_set_font_description(m_layout, font->description);
    pango_layout_set_text(m_layout, text, -1);
    int width = 0;
    pango_layout_get_pixel_size(m_layout, &width, nullptr);
    // When the cache reaches kMaximumWidths entries it is emptied whole rather than trimmed, then
    // the new width is stored.
    if (m_widths.size() >= kMaximumWidths)
        m_widths.clear();
    m_widths.emplace(std::move(key), width);
    return width;
}

// Text is placed by baseline: the engine's box bottom minus the font descent gives the baseline,
// and the layout's own baseline is subtracted so its top lands at the right height.
void PageContainer::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr handle,
                              litehtml::web_color color, const litehtml::position& pos)
{
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    auto* font = reinterpret_cast<Font*>(handle);
    if (!cr || !font || !text)
        return;
    cairo_save(cr);
    m_clips.Apply(cr);
    pango_layout_set_font_description(m_layout, font->description);
    pango_layout_set_text(m_layout, text, -1);
    int baseline = pos.bottom() - font->descent;
    // For example, a box bottom of 40 and a descent of 4 give a baseline of 36; with a layout
    // baseline of 13 the layout's top is drawn at y 23.
    int layoutBaseline = pango_layout_get_baseline(m_layout) / PANGO_SCALE;
    SetColor(cr, color);
    cairo_move_to(cr, pos.x, baseline - layoutBaseline);
    pango_cairo_show_layout(cr, m_layout);
    int width = 0;
    pango_layout_get_pixel_size(m_layout, &width, nullptr);
    // Decoration lines are 1 px tall and as wide as the whole measured layout.
    auto line = [&](double y) {
        cairo_rectangle(cr, pos.x, y, width, 1);
        cairo_fill(cr);
    };
    if (font->underline)
        line(baseline + 1);
    // The line-through sits a third of the ascent above the baseline, for example 4 px for an
    // ascent of 12.
    if (font->lineThrough)
        line(baseline - font->ascent / 3);
    if (font->overline)
        line(baseline - font->ascent);
    cairo_restore(cr);
}

int PageContainer::pt_to_px(int pt) const
{
    // Rounded to the nearest pixel at 96 per 72: 12 pt gives 16 px and 10 pt gives 13 px.
    return static_cast<int>(std::lround(pt * 96.0 / 72.0));
}

int PageContainer::get_default_font_size() const
{
    return 16;
}

const litehtml::tchar_t* PageContainer::get_default_font_name() const
{
    return "sans-serif";
}

// Circle, square and none are drawn as their own cases; every other marker type, including disc,
// becomes a filled disc the width of the marker box.
void PageContainer::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker)
{
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    if (!cr)
        return;
    cairo_save(cr);
    m_clips.Apply(cr);
    SetColor(cr, marker.color);
    const litehtml::position& p = marker.pos;
    switch (marker.marker_type) {
    case litehtml::list_style_type_circle:
        cairo_set_line_width(cr, 1);
        // The radius is half a pixel smaller so that the 1 px stroke stays inside the marker box.
        cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, p.width / 2.0 - 0.5, 0, 2 * M_PI);
        cairo_stroke(cr);
        break;
    case litehtml::list_style_type_square:
        cairo_rectangle(cr, p.x, p.y, p.width, p.height);
        cairo_fill(cr);
        break;
    case litehtml::list_style_type_none:
        break;
    default:
        cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, p.width / 2.0, 0, 2 * M_PI);
        cairo_fill(cr);
        break;
    }
    cairo_restore(cr);
}

// Nothing is loaded here; a URL that resolves to nothing, is already cached or is already queued
// is skipped, so each missing URL is queued once, in the order it was first asked for.
void PageContainer::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool)
{
    std::string url = Resolve(src, baseurl);
    if (url.empty() || m_images.Contains(url))
        return;
    for (const std::string& missing : m_missingImages) {
        if (missing == url)
            return;
    }
    m_missingImages.push_back(url);
}

// Swapping hands back the whole queue and leaves it empty for the next round.
std::vector<std::string> PageContainer::TakeMissingImages()
{
    std::vector<std::string> missing;
    missing.swap(m_missingImages);
    return missing;
}

void PageContainer::ForgetImage(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl)
{
    std::string url = Resolve(src, baseurl);
    // Removes every queued copy of the resolved URL; one that is not queued leaves the queue
    // unchanged.
    m_missingImages.erase(std::remove(m_missingImages.begin(), m_missingImages.end(), url), m_missingImages.end());
}

bool PageContainer::ImageSize(const std::string& url, const std::string& baseUrl, int& width, int& height)
{
    return m_images.Size(Resolve(url.c_str(), baseUrl.c_str()), width, height);
}

cairo_surface_t* PageContainer::ImageSurface(const std::string& url, const std::string& baseUrl, int width, int height)
{
    return m_images.Surface(Resolve(url.c_str(), baseUrl.c_str()), width, height);
}

void PageContainer::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz)
{
    int width = 0, height = 0;
    // If the cache has no size, both values are set back to 0, so an unknown image lays out as 0
    // by 0.
    if (!m_images.Size(Resolve(src, baseurl), width, height))
        width = height = 0;
    sz.width = width;
    sz.height = height;
}

// Paints the colour inside the clip box, then the image tiled within the same rounded clip when
// the engine gave one with a positive size and the cache has a surface for it.
void PageContainer::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg)
{
    // Element boxes paint their own backgrounds; this paints what litehtml still paints itself (table rows).
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    if (!cr)
        return;
    cairo_save(cr);
    m_clips.Apply(cr);
    RoundedBox border(bg.border_box, bg.border_radius);
    // The inset on each side is the distance between the border box and the clip box; a border box
    // at x 10 with a clip box at x 13 gives a left inset of 3.
    SideWidths inset{static_cast<double>(bg.clip_box.x - bg.border_box.x), static_cast<double>(bg.clip_box.y - bg.border_box.y),
                     static_cast<double>(bg.border_box.right() - bg.clip_box.right()),
                     static_cast<double>(bg.border_box.bottom() - bg.clip_box.bottom())};
    RoundedBox clip = border.Shrunk(inset);
    BackgroundPainter::Paint(cr, *this, bg.color, {}, std::string(), clip, bg.origin_box);
    if (!bg.image.empty() && bg.image_size.width > 0 && bg.image_size.height > 0) {
        if (cairo_surface_t* image = ImageSurface(bg.image, bg.baseurl, bg.image_size.width, bg.image_size.height)) {
            bool repeatX = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_x;
            bool repeatY = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_y;
            // Any path left over is cleared before the rounded clip path is added, so the image
            // clip follows only that shape.
            cairo_new_path(cr);
            clip.AppendPath(cr);
            cairo_clip(cr);
            BackgroundPainter::PaintImage(cr, image, bg.position_x, bg.position_y, bg.image_size.width,
                                          bg.image_size.height, repeatX, repeatY);
        }
    }
    cairo_restore(cr);
}

void PageContainer::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                                 const litehtml::position& box, bool)
{
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    if (!cr)
        return;
    cairo_save(cr);
    m_clips.Apply(cr);
    // The rounded box comes from the engine's position and radii; BorderPainter draws every side
    // from it.
    BorderPainter::Paint(cr, RoundedBox(box, borders.radius), borders);
    cairo_restore(cr);
}

void PageContainer::set_caption(const litehtml::tchar_t*)
{
    // The title is read from the element tree, which script may have changed since layout.
}

void PageContainer::set_base_url(const litehtml::tchar_t* base_url)
{
    // A null base URL clears the document base to an empty string.
    m_baseUrl = base_url ? base_url : "";
}

void PageContainer::link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&)
{
}

void PageContainer::on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&)
{
    // Links are followed by the page host's default action for click, after script had its say.
}

void PageContainer::set_cursor(const litehtml::tchar_t*)
{
}

// Only uppercase and lowercase change the text; every other transform leaves it as it was.
void PageContainer::transform_text(litehtml::tstring& text, litehtml::text_transform tt)
{
    gchar* changed = nullptr;
    if (tt == litehtml::text_transform_uppercase)
        changed = g_utf8_strup(text.c_str(), -1);
    else if (tt == litehtml::text_transform_lowercase)
        changed = g_utf8_strdown(text.c_str(), -1);
    if (changed) {
        text = changed;
        g_free(changed);
    }
}

void PageContainer::SetStyleSheets(std::map<std::string, std::string> sheets)
{
    // Each sheet is normalized once here, not each time the engine imports it.
    for (auto& [url, text] : sheets)
        text = NormalizeCssStyleSheet(text);
    m_styleSheets = std::move(sheets);
}

// An unknown sheet imports as empty text. The base is replaced by the sheet's own absolute URL so
// that relative URLs inside the sheet resolve against it.
void PageContainer::import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl)
{
    std::string absolute = Resolve(url.c_str(), baseurl.c_str());
    auto it = m_styleSheets.find(absolute);
    text = it == m_styleSheets.end() ? std::string() : it->second;
    baseurl = absolute;
}

void PageContainer::set_clip(const litehtml::position& pos, const litehtml::border_radiuses& radius, bool valid_x,
                             bool valid_y)
{
    // An axis the engine marks invalid spans the whole view on that axis, from 0 to the view width
    // or height.
    litehtml::position clip = pos;
    if (!valid_x) {
        clip.x = 0;
        clip.width = m_width;
    }
    if (!valid_y) {
        clip.y = 0;
        clip.height = m_height;
    }
    m_clips.Push(RoundedBox(clip, radius));
}

void PageContainer::del_clip()
{
    m_clips.Pop();
}

void PageContainer::get_client_rect(litehtml::position& client) const
{
    client = litehtml::position(0, 0, m_width, m_height);
}

// A null tag becomes an empty one; every element the engine creates goes through MakeElementBox.
std::shared_ptr<litehtml::element> PageContainer::create_element(const litehtml::tchar_t* tag, const litehtml::string_map&,
                                                                 const std::shared_ptr<litehtml::document>& document)
{
    return MakeElementBox(tag ? tag : "", document);
}

void PageContainer::get_media_features(litehtml::media_features& media) const
{
    // Media queries see a screen the size of the view, with 8 bits per colour and 96 dpi.
    media.type = litehtml::media_type_screen;
    media.width = m_width;
    media.height = m_height;
    media.device_width = m_width;
    media.device_height = m_height;
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 256;
    media.resolution = 96;
}

void PageContainer::get_language(litehtml::tstring& language, litehtml::tstring& culture) const
{
    language = "en";
    culture = "";
}

litehtml::tstring PageContainer::resolve_color(const litehtml::tstring& color) const
{
    // A colour the parser reads becomes the engine's text form. Otherwise, a function named url or
    // one whose name contains gradient becomes fully transparent, and anything else returns empty.
    auto parsed = ParseCssColor(color);
    // litehtml takes a lone gradient or image of the background shorthand for its colour; that is no colour
    // at all (element boxes paint such layers themselves; ::before and ::after boxes leave them out).
    auto function = parsed ? std::nullopt : ParseCssFunction(color);
    if (function && (function->name == "url" || function->name.find("gradient") != std::string::npos))
        return CssColor{0, 0, 0, 0}.ToLayoutText();
    // currentColor needs the element; what asks here has none, so it stays unresolved (black).
    if (!parsed || parsed->current)
        return {};
    // Any parsed colour that is not currentColor reaches this point.
    return parsed->ToLayoutText();
}

// Display types, margins, list styles, link colour and the look of form controls, which each
// document reads before its own sheets.
const char* PageContainer::DefaultStyleSheet()
{
    return R"css(
html, body, div, p, address, blockquote, center, dl, dt, dd, fieldset, form, h1, h2, h3, h4, h5, h6, hr,
ol, ul, menu, pre, header, footer, nav, section, article, aside, main, figure, figcaption, details, summary,
legend { display: block; }
li { display: list-item; }
head, script, style, title, meta, link, base, template, noscript { display: none; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
thead { display: table-header-group; } tbody { display: table-row-group; } tfoot { display: table-footer-group; }
tr { display: table-row; } td, th { display: table-cell; padding: 1px; vertical-align: inherit; }
th { font-weight: bold; text-align: center; } caption { display: table-caption; text-align: center; }
col { display: table-column; } colgroup { display: table-column-group; }
body { margin: 8px; }
h1 { font-size: 2em; margin: 0.67em 0; font-weight: bold; }
h2 { font-size: 1.5em; margin: 0.83em 0; font-weight: bold; }
h3 { font-size: 1.17em; margin: 1em 0; font-weight: bold; }
h4 { margin: 1.33em 0; font-weight: bold; }
h5 { font-size: 0.83em; margin: 1.67em 0; font-weight: bold; }
h6 { font-size: 0.67em; margin: 2.33em 0; font-weight: bold; }
p, blockquote, dl, pre, fieldset { margin: 1em 0; }
blockquote { margin-left: 40px; margin-right: 40px; }
ul, ol, menu { margin: 1em 0; padding-left: 40px; }
ul { list-style-type: disc; } ol { list-style-type: decimal; }
ul ul { list-style-type: circle; margin: 0; } ol ol, ol ul, ul ol { margin: 0; }
dd { margin-left: 40px; }
b, strong, th { font-weight: bold; }
i, em, cite, var, address { font-style: italic; }
u, ins { text-decoration: underline; } s, strike, del { text-decoration: line-through; }
small { font-size: 0.83em; } big { font-size: 1.17em; }
sub { vertical-align: sub; font-size: 0.83em; } sup { vertical-align: super; font-size: 0.83em; }
a[href] { color: #0000ee; text-decoration: underline; cursor: pointer; }
code, kbd, samp, tt, pre { font-family: monospace; }
pre { white-space: pre; }
center { text-align: center; }
hr { border: 1px inset #808080; margin: 0.5em 0; }
img { display: inline-block; } br { display: inline-block; }
input, button, select, textarea { display: inline-block; font-family: sans-serif; font-size: 13.333px;
  font-weight: normal; font-style: normal; color: #000000; text-align: left; text-indent: 0; line-height: normal;
  text-transform: none; letter-spacing: normal; white-space: normal; cursor: auto; }
input, textarea { border: 1px solid #767676; border-radius: 2px; background-color: #ffffff; padding: 1px 3px; }
textarea { font-family: monospace; padding: 2px; }
select { border: 1px solid #767676; border-radius: 0; background-color: #ffffff; padding: 0; }
button, input[type=submit], input[type=reset], input[type=button], input[type=image] { border: 1px solid #767676;
  border-radius: 2px; background-color: #efefef; padding: 1px 7px; text-align: center; }
input[type=checkbox] { width: 13px; height: 13px; padding: 0; border: 0; margin: 3px 3px 3px 4px; background-color: transparent; }
input[type=radio] { width: 13px; height: 13px; padding: 0; border: 0; margin: 3px 3px 0 5px; background-color: transparent; }
input[type=hidden] { display: none; }
input:disabled, textarea:disabled, select:disabled { color: #6d6d6d; background-color: #fafafa; border-color: #c8c8c8; }
button:disabled, input[type=submit]:disabled, input[type=reset]:disabled, input[type=button]:disabled {
  color: #a0a0a0; background-color: #fafafa; border-color: #c8c8c8; }
fieldset { margin: 0 2px; padding: 0.35em 0.75em 0.625em; border: 2px groove #c0c0c0; }
legend { padding: 0 2px; }
)css";
}

} // namespace os::browser
