#include "os/browser/BoxShadow.h"

#include <algorithm>
#include <cmath>

#include "os/browser/AlphaBlur.h"

namespace os::browser {

namespace {

struct Area {
    double x0, y0, x1, y1;

    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    Area Grown(double by) const { return {x0 - by, y0 - by, x1 + by, y1 + by}; }
    Area Moved(double dx, double dy) const { return {x0 + dx, y0 + dy, x1 + dx, y1 + dy}; }
    Area Meet(const Area& other) const
    {
        return {std::max(x0, other.x0), std::max(y0, other.y0), std::min(x1, other.x1), std::min(y1, other.y1)};
    }
};

Area AreaOf(const RoundedBox& box)
{
    return {box.X(), box.Y(), box.Right(), box.Bottom()};
}

Area ClipArea(cairo_t* cr)
{
    Area area{};
    cairo_clip_extents(cr, &area.x0, &area.y0, &area.x1, &area.y1);
    return area;
}

void SetColor(cairo_t* cr, const CssColor& color)
{
    cairo_set_source_rgba(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0);
}

// An alpha mask of `shape` (or, `inverted`, of everything but it) blurred by `sigma`, covering `source` at
// 1/scale of its resolution.
cairo_surface_t* BlurredMask(const RoundedBox& shape, bool inverted, double sigma, const Area& source, double scale)
{
    int maskWidth = static_cast<int>(std::ceil((source.x1 - source.x0) / scale)) + 1;
    int maskHeight = static_cast<int>(std::ceil((source.y1 - source.y0) / scale)) + 1;
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, maskWidth, maskHeight);
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(mask);
        return nullptr;
    }
    cairo_t* m = cairo_create(mask);
    cairo_scale(m, 1 / scale, 1 / scale);
    cairo_translate(m, -source.x0, -source.y0);
    if (inverted) {
        cairo_paint(m);
        cairo_set_operator(m, CAIRO_OPERATOR_CLEAR);
    }
    shape.AppendPath(m);
    cairo_fill(m);
    cairo_destroy(m);
    BlurAlpha(mask, sigma / scale);
    return mask;
}

// Fills the part of the context's clip that `shape` covers (or, `inverted`, does not cover) through a mask
// blurred by `blur`, in `color`. Only what falls in `visible` is worked out. Masks of whole outer shadows
// are kept in `masks` for the next time.
void PaintBlurred(cairo_t* cr, const RoundedBox& shape, bool inverted, double blur, const CssColor& color,
                  Area visible, ShadowMasks* masks)
{
    double sigma = std::min(blur, BoxShadow::kMaximumBlur) / 2;
    double margin = std::ceil(3 * sigma) + 2;
    Area influence = AreaOf(shape).Grown(margin);
    // A shadow whose whole mask is small is worked out whole (and kept, since it depends on its shape
    // alone); a larger one only where it shows.
    bool whole = !inverted && masks && influence.x1 - influence.x0 <= BoxShadow::kMaximumMaskSide &&
                 influence.y1 - influence.y0 <= BoxShadow::kMaximumMaskSide;
    if (!inverted)
        visible = visible.Meet(influence);
    if (visible.Empty())
        return;
    // What lies within a margin of the visible part affects it through the blur.
    Area source = whole ? influence.Grown(margin) : visible.Grown(margin);
    double w = source.x1 - source.x0, h = source.y1 - source.y0;
    double scale = std::max({1.0, sigma / 8, w / BoxShadow::kMaximumMaskSide, h / BoxShadow::kMaximumMaskSide});
    cairo_surface_t* mask = nullptr;
    if (whole) {
        // Drawn at the shape's place relative to the mask, the mask does not depend on where the shape is.
        if ((mask = masks->Find(shape, blur, scale)))
            cairo_surface_reference(mask);
        else if ((mask = BlurredMask(shape.Moved(-source.x0, -source.y0), false, sigma, source.Moved(-source.x0, -source.y0), scale)))
            masks->Keep(shape, blur, scale, cairo_surface_reference(mask));
    } else {
        mask = BlurredMask(shape, inverted, sigma, source, scale);
    }
    if (!mask)
        return;
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(mask);
    cairo_matrix_t matrix;
    cairo_matrix_init_scale(&matrix, 1 / scale, 1 / scale);
    cairo_matrix_translate(&matrix, -source.x0, -source.y0);
    cairo_pattern_set_matrix(pattern, &matrix);
    cairo_pattern_set_filter(pattern, scale > 1 ? CAIRO_FILTER_GOOD : CAIRO_FILTER_FAST);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_save(cr);
    cairo_rectangle(cr, visible.x0, visible.y0, visible.x1 - visible.x0, visible.y1 - visible.y0);
    cairo_clip(cr);
    SetColor(cr, color);
    cairo_mask(cr, pattern);
    cairo_restore(cr);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(mask);
}

double Clamp(double length)
{
    return std::clamp(length, -BoxShadow::kMaximumLength, BoxShadow::kMaximumLength);
}

} // namespace

std::optional<std::vector<BoxShadow>> BoxShadow::ParseList(std::string_view value, const CssLengthBase& base,
                                                           const CssColor& currentColor)
{
    std::vector<BoxShadow> shadows;
    if (EqualsIgnoringCase(TrimCss(value), "none"))
        return shadows;
    auto items = SplitCssList(value);
    if (items.empty())
        return std::nullopt;
    for (std::string_view item : items) {
        BoxShadow shadow;
        std::optional<CssColor> color;
        std::vector<double> lengths;
        bool lengthsDone = false;
        for (std::string_view word : SplitCssWords(item)) {
            if (EqualsIgnoringCase(word, "inset") && !shadow.inset) {
                shadow.inset = true;
                lengthsDone = !lengths.empty();
                continue;
            }
            if (auto length = ParseCssLength(word, base); length && !length->percent) {
                // The lengths stand together; a colour or inset between them makes the value invalid.
                if (lengthsDone || lengths.size() == 4)
                    return std::nullopt;
                lengths.push_back(Clamp(length->value));
                continue;
            }
            auto parsed = ParseCssColor(word);
            if (!parsed || color)
                return std::nullopt;
            color = parsed->current ? currentColor : *parsed;
            lengthsDone = !lengths.empty();
        }
        if (lengths.size() < 2 || (lengths.size() > 2 && lengths[2] < 0))
            return std::nullopt;
        shadow.x = lengths[0];
        shadow.y = lengths[1];
        shadow.blur = lengths.size() > 2 ? std::min(lengths[2], kMaximumBlur) : 0;
        shadow.spread = lengths.size() > 3 ? lengths[3] : 0;
        shadow.color = color ? *color : currentColor;
        if (shadows.size() < kMaximumShadows)
            shadows.push_back(shadow);
    }
    return shadows;
}

double BoxShadow::Reach() const
{
    if (inset)
        return 0;
    return std::max(0.0, std::max(std::abs(x), std::abs(y)) + spread + 1.5 * blur + 2);
}

void BoxShadow::PaintOuter(cairo_t* cr, const std::vector<BoxShadow>& shadows, const RoundedBox& border,
                           ShadowMasks* masks)
{
    for (auto it = shadows.rbegin(); it != shadows.rend(); ++it) {
        const BoxShadow& shadow = *it;
        if (shadow.inset || shadow.color.alpha == 0)
            continue;
        RoundedBox shape = border.Spread(shadow.spread).Moved(shadow.x, shadow.y);
        if (shape.IsEmpty())
            continue;
        // Only the area the shadow can reach is worked on.
        Area reach = AreaOf(shape).Grown(std::ceil(1.5 * std::min(shadow.blur, kMaximumBlur)) + 2);
        Area clip = ClipArea(cr).Meet(reach);
        if (clip.Empty())
            continue;
        cairo_save(cr);
        // An outer shadow never shows through the box itself, even where the box is translucent.
        cairo_new_path(cr);
        cairo_rectangle(cr, clip.x0, clip.y0, clip.x1 - clip.x0, clip.y1 - clip.y0);
        border.AppendPath(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_clip(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        if (shadow.blur > 0) {
            PaintBlurred(cr, shape, false, shadow.blur, shadow.color, ClipArea(cr), masks);
        } else {
            shape.AppendPath(cr);
            SetColor(cr, shadow.color);
            cairo_fill(cr);
        }
        cairo_restore(cr);
    }
}

void BoxShadow::PaintInset(cairo_t* cr, const std::vector<BoxShadow>& shadows, const RoundedBox& padding)
{
    if (padding.IsEmpty())
        return;
    for (auto it = shadows.rbegin(); it != shadows.rend(); ++it) {
        const BoxShadow& shadow = *it;
        if (!shadow.inset || shadow.color.alpha == 0)
            continue;
        // The shadow falls from everything outside the padding box, shrunk by the spread and offset.
        RoundedBox hole = padding.Spread(-shadow.spread).Moved(shadow.x, shadow.y);
        cairo_save(cr);
        cairo_new_path(cr);
        padding.AppendPath(cr);
        cairo_clip(cr);
        if (shadow.blur > 0) {
            PaintBlurred(cr, hole, true, shadow.blur, shadow.color, ClipArea(cr), nullptr);
        } else {
            Area clip = ClipArea(cr);
            cairo_rectangle(cr, clip.x0, clip.y0, clip.x1 - clip.x0, clip.y1 - clip.y0);
            if (!hole.IsEmpty())
                hole.AppendPath(cr);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            SetColor(cr, shadow.color);
            cairo_fill(cr);
        }
        cairo_restore(cr);
    }
}

} // namespace os::browser
