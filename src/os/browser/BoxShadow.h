// BoxShadow: the shadows of a box-shadow declaration, and how they are painted: outer shadows outside the
// border box, inset shadows inside the padding box, each blurred, spread and offset, following the box's
// rounded corners.
#pragma once

#include <cairo.h>

#include <optional>
#include <string_view>
#include <vector>

#include "os/browser/CssColor.h"
#include "os/browser/CssValueText.h"
#include "os/browser/RoundedBox.h"
#include "os/browser/ShadowMasks.h"

namespace os::browser {

struct BoxShadow {
    double x = 0;
    double y = 0;
    double blur = 0;
    double spread = 0;
    CssColor color;
    bool inset = false;

    // A declaration may list any number of shadows; past this many the rest are not painted.
    static constexpr std::size_t kMaximumShadows = 32;
    // Blur radii are capped here (a shadow this soft is as good as gone); the work a blur takes is bounded
    // by kMaximumMaskSide whatever its radius.
    static constexpr double kMaximumBlur = 4096;
    // Lengths beyond this are taken as this, far past anything a window shows.
    static constexpr double kMaximumLength = 100000;
    // The side of the alpha mask a blurred shadow is drawn through, in mask pixels: larger shadows are blurred
    // at a lower resolution and scaled up, which a blur hides.
    static constexpr int kMaximumMaskSide = 1024;

    // The shadows of a box-shadow value ("none" gives none); nothing when the value is not valid.
    static std::optional<std::vector<BoxShadow>> ParseList(std::string_view value, const CssLengthBase& base,
                                                           const CssColor& currentColor);

    // How far outside the border box the shadow may darken.
    double Reach() const;

    // Paints the outer shadows of `shadows` around the border box `border` (inset ones are skipped), the
    // first listed on top, keeping their masks in `masks` when given. The caller has set up the context's
    // clip.
    static void PaintOuter(cairo_t* cr, const std::vector<BoxShadow>& shadows, const RoundedBox& border,
                           ShadowMasks* masks = nullptr);
    // Paints the inset shadows inside the padding box `padding`.
    static void PaintInset(cairo_t* cr, const std::vector<BoxShadow>& shadows, const RoundedBox& padding);
};

} // namespace os::browser
