/*
 * Fills a PaintStyle from an element's style properties through litehtml's get_style_property:
 * opacity, box shadows, object-fit and object-position, and the background colour, images, sizes,
 * positions and repeats, parsed with the shared CSS value readers. Read also rewrites litehtml's
 * own background record for the element. An unreadable colour becomes transparent, a lone gradient
 * in the colour becomes a layer, and m_image holds either the one image URL or kLayersMarker.
 * Last, it asks the document's container to load each layer's URL, and a PageContainer to forget
 * an image litehtml took from a value that is no layer.
 */
#include "os/browser/PaintStyle.h"

#include <algorithm>

#include "os/browser/PageContainer.h"

namespace os::browser {

namespace {

// The font sizes that em and rem lengths are relative to: the element's own, and that of the
// topmost element reached through parent(). A size that is not positive falls back to 16.
CssLengthBase LengthBase(const litehtml::element& element)
{
    CssLengthBase base;
    base.fontSize = element.get_font_size();
    const litehtml::element* top = &element;
    for (auto up = element.parent(); up; up = up->parent())
        top = up.get();
    base.rootFontSize = top->get_font_size();
    if (base.fontSize <= 0)
        base.fontSize = 16;
    if (base.rootFontSize <= 0)
        base.rootFontSize = 16;
    return base;
}

CssColor FromWeb(const litehtml::web_color& color)
{
    return CssColor{color.red, color.green, color.blue, color.alpha};
}

litehtml::web_color ToWeb(const CssColor& color)
{
    return litehtml::web_color(color.red, color.green, color.blue, color.alpha);
}

// Null when the property is unset and no fallback is given, which callers use as "not set".
const char* Property(const litehtml::element& element, const char* name, const char* fallback = nullptr)
{
    return element.get_style_property(name, false, fallback);
}

// A percentage is divided by 100, so "50%" reads as 0.5. A plain number is returned as is and
// clamped by the caller.
std::optional<double> ReadOpacity(const char* text)
{
    if (!text)
        return std::nullopt;
    std::string_view value = TrimCss(text);
    if (!value.empty() && value.back() == '%') {
        auto number = ParseCssNumber(value.substr(0, value.size() - 1));
        return number ? std::optional<double>(*number / 100) : std::nullopt;
    }
    return ParseCssNumber(value);
}

// One item of a background-image list. "none" gives an empty layer, which stays in the list so the
// layers after it keep their index into the size, position and repeat lists. A url() gives its URL
// as written, and a gradient is parsed against the length base and current colour; anything else
// fails.
std::optional<BackgroundLayer> ReadImage(std::string_view text, const CssLengthBase& base, const CssColor& current)
{
    BackgroundLayer layer;
    if (EqualsIgnoringCase(text, "none"))
        return layer;
    if (auto url = ParseCssUrl(text)) {
        layer.url = *url;
        return layer;
    }
    if (auto gradient = CssGradient::Parse(text, base, current)) {
        layer.gradient = std::move(gradient);
        return layer;
    }
    return std::nullopt;
}

// One or two words give width, then height, and "auto" leaves its slot empty. "10px auto" sets
// only the width. A negative or unreadable length, or more than two words, rejects the whole
// value.
std::optional<BackgroundSize> ReadSize(std::string_view text, const CssLengthBase& base)
{
    BackgroundSize size;
    if (EqualsIgnoringCase(text, "cover")) {
        size.kind = BackgroundSize::Kind::Cover;
        return size;
    }
    if (EqualsIgnoringCase(text, "contain")) {
        size.kind = BackgroundSize::Kind::Contain;
        return size;
    }
    auto words = SplitCssWords(text);
    if (words.empty() || words.size() > 2)
        return std::nullopt;
    std::optional<CssLength>* slots[] = {&size.width, &size.height};
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (EqualsIgnoringCase(words[i], "auto"))
            continue;
        auto length = ParseCssLength(words[i], base);
        if (!length || length->value < 0)
            return std::nullopt;
        *slots[i] = length;
    }
    return size;
}

// "space" and "round" count as repeating. On failure x and y are left as they were, so the layer
// keeps repeating both ways.
bool ReadRepeat(std::string_view text, bool& x, bool& y)
{
    auto words = SplitCssWords(text);
    auto repeats = [](std::string_view word) -> std::optional<bool> {
        if (EqualsIgnoringCase(word, "repeat") || EqualsIgnoringCase(word, "space") || EqualsIgnoringCase(word, "round"))
            return true;
        if (EqualsIgnoringCase(word, "no-repeat"))
            return false;
        return std::nullopt;
    };
    if (words.size() == 1) {
        if (EqualsIgnoringCase(words[0], "repeat-x")) {
            x = true, y = false;
            return true;
        }
        if (EqualsIgnoringCase(words[0], "repeat-y")) {
            x = false, y = true;
            return true;
        }
        auto both = repeats(words[0]);
        if (!both)
            return false;
        x = y = *both;
        return true;
    }
    if (words.size() != 2)
        return false;
    auto first = repeats(words[0]), second = repeats(words[1]);
    if (!first || !second)
        return false;
    x = *first;
    y = *second;
    return true;
}

// The value of `items` that applies to layer `index`: a list shorter than the layers repeats.
std::string_view ForLayer(const std::vector<std::string_view>& items, std::size_t index)
{
    // With two items, layer 2 takes item 0 and layer 3 takes item 1. An empty list gives an empty
    // string.
    return items.empty() ? std::string_view() : items[index % items.size()];
}

} // namespace

void PaintStyle::Read(litehtml::element& element, litehtml::background& background)
{
    *this = PaintStyle();
    // Most elements set none of these; what the values are relative to is looked up only for those that do.
    const char* shadowText = Property(element, "box-shadow");
    const char* colorText = Property(element, "background-color");
    const char* imageText = Property(element, "background-image");
    const char* positionText = Property(element, "object-position");
    // Only when one of these is set are the font sizes walked up the tree and the current colour
    // read; otherwise defaults are passed and never used.
    bool relative = shadowText || colorText || imageText || positionText;
    CssLengthBase base = relative ? LengthBase(element) : CssLengthBase{};
    // currentColor resolves to the element's `color`, or black when it has none.
    CssColor current = relative ? FromWeb(element.get_color("color", true, litehtml::web_color(0, 0, 0))) : CssColor{};

    // Clamped into [0, 1], so 1.5 gives 1 and -0.2 gives 0. An unreadable value leaves 1.
    if (auto value = ReadOpacity(Property(element, "opacity")))
        opacity = std::clamp(*value, 0.0, 1.0);
    if (shadowText) {
        // A shadow list that fails to parse leaves no shadows at all.
        if (auto list = BoxShadow::ParseList(shadowText, base, current))
            shadows = std::move(*list);
    }
    // An unknown keyword leaves Fill.
    if (const char* text = Property(element, "object-fit")) {
        std::string_view fit = TrimCss(text);
        if (EqualsIgnoringCase(fit, "contain"))
            objectFit = ObjectFit::Contain;
        else if (EqualsIgnoringCase(fit, "cover"))
            objectFit = ObjectFit::Cover;
        else if (EqualsIgnoringCase(fit, "none"))
            objectFit = ObjectFit::None;
        else if (EqualsIgnoringCase(fit, "scale-down"))
            objectFit = ObjectFit::ScaleDown;
    }
    if (positionText) {
        if (auto position = ParseCssPosition(SplitCssWords(positionText), base))
            objectPosition = *position;
    }

    // The background colour: litehtml reads what it cannot parse as black; such a value is no colour.
    // The background shorthand leaves a lone gradient in the colour.
    std::optional<BackgroundLayer> shorthandLayer;
    if (colorText) {
        if (auto color = ParseCssColor(colorText)) {
            // A colour written as currentColor takes the element's `color`.
            background.m_color = ToWeb(color->current ? current : *color);
        } else {
            background.m_color = litehtml::web_color(0, 0, 0, 0);
            if (auto gradient = CssGradient::Parse(colorText, base, current)) {
                shorthandLayer.emplace();
                shorthandLayer->gradient = std::move(gradient);
            }
        }
    }

    // What litehtml stored as the image before this read, kept to compare with the layers once
    // they are known.
    std::string misread = background.m_image;
    if (imageText) {
        std::vector<BackgroundLayer> read;
        for (std::string_view item : SplitCssList(imageText)) {
            auto layer = ReadImage(item, base, current);
            if (!layer) {
                // One unreadable item discards the whole list, leaving no layers. Items past
                // kMaximumLayers are parsed but dropped.
                read.clear();
                break;
            }
            if (read.size() < kMaximumLayers)
                read.push_back(std::move(*layer));
        }
        layers = std::move(read);
    }
    // A list of only "none" layers counts as no layers.
    bool anyLayer = std::any_of(layers.begin(), layers.end(), [](const BackgroundLayer& l) { return !l.Empty(); });
    // The gradient from the colour is used only when background-image gave no real layer.
    if (!anyLayer && shorthandLayer) {
        layers = {std::move(*shorthandLayer)};
        anyLayer = true;
    }
    if (!anyLayer) {
        layers.clear();
        background.m_image.clear();
    } else {
        // The fallbacks are used when a property is unset.
        auto sizes = SplitCssList(Property(element, "background-size", "auto"));
        auto positions = SplitCssList(Property(element, "background-position", "0% 0%"));
        auto repeats = SplitCssList(Property(element, "background-repeat", "repeat"));
        for (std::size_t i = 0; i < layers.size(); ++i) {
            BackgroundLayer& layer = layers[i];
            if (auto size = ReadSize(ForLayer(sizes, i), base))
                layer.size = *size;
            if (auto position = ParseCssPosition(SplitCssWords(ForLayer(positions, i)), base))
                layer.position = *position;
            // A repeat value that does not parse leaves both directions repeating.
            ReadRepeat(ForLayer(repeats, i), layer.repeatX, layer.repeatY);
        }
        // litehtml keeps a single plain image itself. A gradient or several layers store the
        // marker, so litehtml still sees a background.
        bool oneImage = layers.size() == 1 && !layers[0].url.empty();
        background.m_image = oneImage ? layers[0].url : kLayersMarker;
    }
    baseUrl = Property(element, "background-image-baseurl", "");
    background.m_baseurl = baseUrl;

    auto document = element.get_document();
    litehtml::document_container* container = document ? document->container() : nullptr;
    if (!container)
        return;
    // An image litehtml read out of the style that is no layer's URL, such as a URL inside a
    // gradient, is forgotten by the page's container and not loaded.
    bool misreadIsLayer = std::any_of(layers.begin(), layers.end(), [&](const BackgroundLayer& l) { return l.url == misread; });
    if (!misread.empty() && !misreadIsLayer) {
        if (auto* page = dynamic_cast<PageContainer*>(container))
            page->ForgetImage(misread.c_str(), baseUrl.c_str());
    }
    for (const BackgroundLayer& layer : layers) {
        // Images resolve against the style's base URL, or against none when it is empty.
        if (!layer.url.empty())
            container->load_image(layer.url.c_str(), baseUrl.empty() ? nullptr : baseUrl.c_str(), true);
    }
}

// The largest reach of any shadow, 0 when there are none.
double PaintStyle::ShadowReach() const
{
    double reach = 0;
    for (const BoxShadow& shadow : shadows)
        reach = std::max(reach, shadow.Reach());
    return reach;
}

} // namespace os::browser
