// PaintStyle: what an element's style says about its painting beyond what litehtml reads itself: opacity,
// box shadows, background layers (gradients and images, with their sizes, positions and repeats), and how
// a replaced image fits its box.
#pragma once

#include <litehtml/litehtml.h>

#include <optional>
#include <string>
#include <vector>

#include "os/browser/BoxShadow.h"
#include "os/browser/CssGradient.h"
#include "os/browser/CssValueText.h"

namespace os::browser {

struct BackgroundSize {
    enum class Kind { Lengths, Cover, Contain };
    Kind kind = Kind::Lengths;
    // Nothing stands for auto.
    std::optional<CssLength> width;
    std::optional<CssLength> height;
};

struct BackgroundLayer {
    // A layer is a gradient, an image by URL (as written; resolved against the style's base), or none.
    std::optional<CssGradient> gradient;
    std::string url;
    BackgroundSize size;
    CssPosition position{{0, 0}, {0, 0}};
    bool repeatX = true;
    bool repeatY = true;

    bool Empty() const { return !gradient && url.empty(); }
};

enum class ObjectFit { Fill, Contain, Cover, None, ScaleDown };

class PaintStyle {
public:
    // More layers than this are not painted.
    static constexpr std::size_t kMaximumLayers = 16;
    // What litehtml's own background holds for an element whose layers only this style can paint, so that
    // litehtml still takes the element as having a background.
    static constexpr const char* kLayersMarker = "about:background-layers";

    double opacity = 1;
    std::vector<BoxShadow> shadows;
    // Topmost first, as the style lists them.
    std::vector<BackgroundLayer> layers;
    std::string baseUrl;
    ObjectFit objectFit = ObjectFit::Fill;
    CssPosition objectPosition;

    // Reads the element's computed style, once it has been styled. Mends litehtml's reading of the same
    // background (`background`, the element's own): a colour litehtml could not read is no colour at all
    // rather than black, and what litehtml took for an image URL inside a gradient is not loaded. Asks the
    // document's container to load the images of every layer.
    void Read(litehtml::element& element, litehtml::background& background);

    // Whether the element is painted as one group (its whole subtree at once, then made translucent).
    bool IsGroup() const { return opacity < 1; }
    // How far outside the border box the element's shadows reach.
    double ShadowReach() const;
};

} // namespace os::browser
