/*
 * Computes declared CSS values litehtml cannot take as written, for one element's box: those with
 * var(), calc(), currentcolor, a pending shorthand or a CSS-wide keyword. Results are cached per
 * property name in a State made on first need. Value is the entry: plain values pass through and
 * inherit goes to the parent. Values flagged by NeedsComputedCss go to Computed, which stops
 * cycles and memoises, then to Resolve, which substitutes variables, expands shorthands and hands
 * the text to ComputeFunctions. Layout lengths whose calc() needs a percentage basis are marked in
 * a bit set and finished in BeforeLayout once the containing block is known. ResolvePseudoElements
 * runs the same computation for ::before and ::after boxes and writes the results back.
 */
#include "os/browser/CssBoxValues.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "os/browser/CssCalc.h"
#include "os/browser/CssNormalizer.h"
#include "os/browser/CssProperties.h"
#include "os/browser/CssSyntax.h"
#include "os/browser/CssVariables.h"
#include "os/browser/PageContainer.h"

namespace os::browser {

namespace {

using Box = CssBoxValues::Box;

// How many values of one box may wait on each other (custom properties naming custom properties ...).
constexpr std::size_t kMaxResolving = 32;

// The order gives each length its bit in State::waiting and the indices Vertical and MayBeNegative
// test; the 19 names fit in the 32-bit mask.
constexpr const char* kLayoutNames[CssBoxValues::kLayoutLengths] = {
    "width",         "height",       "min-width",      "min-height",  "max-width",   "max-height", "margin-top",
    "margin-right",  "margin-bottom", "margin-left",   "padding-top", "padding-right", "padding-bottom",
    "padding-left",  "top",          "right",          "bottom",      "left",        "text-indent"};

constexpr const char* kBlack = "#000000";

// Lengths whose percentages refer to the containing block's height rather than its width.
bool Vertical(int index)
{
    // 1, 3 and 5 are height, min-height and max-height; 14 and 16 are top and bottom.
    return index == 1 || index == 3 || index == 5 || index == 14 || index == 16;
}

// Margins, offsets and text-indent may be negative.
bool MayBeNegative(int index)
{
    return (index >= 6 && index <= 9) || index >= 14;
}

int LayoutIndex(std::string_view name)
{
    // A linear search; -1 for any name outside the table, which Computed takes as no layout
    // length.
    for (int i = 0; i < CssBoxValues::kLayoutLengths; ++i) {
        if (name == kLayoutNames[i])
            return i;
    }
    return -1;
}

// A value that is invalid when computed acts as if it was not declared: inherited, or the initial value.
const char* Unset(const litehtml::element& element, const char* name, bool inherited, const char* def)
{
    // At the root an inherited property has no parent to ask and also falls back to `def`.
    if (inherited) {
        if (auto parent = element.parent())
            return parent->get_style_property(name, true, def);
    }
    return def;
}

// What currentcolor stands for: the element's colour (in `color` itself, the parent's).
std::string CurrentColor(const litehtml::element& element, std::string_view property)
{
    // In `color` itself currentcolor would refer to its own value, so the parent's colour is used
    // (black at the root).
    if (property == "color")
        return Unset(element, "color", true, kBlack);
    return element.get_style_property("color", true, kBlack);
}

litehtml::document_container* ContainerOf(const litehtml::element& element)
{
    auto document = element.get_document();
    return document ? document->container() : nullptr;
}

CalcContext ContextFor(const Box& box, std::string_view name, std::string_view value)
{
    CalcContext context;
    const litehtml::element& element = box.element;
    litehtml::document_container* container = ContainerOf(element);
    // Without a document container, sizes fall back to 16px and no viewport size is set.
    int defaultSize = container ? container->get_default_font_size() : 16;
    // A font size is relative to the parent's font.
    bool ofParent = name == "font-size";
    litehtml::element::ptr parent = element.parent();
    litehtml::uint_ptr font = box.font;
    litehtml::font_metrics metrics = box.metrics;
    // For font-size the em, the font used to measure ch and the x-height all come from the parent;
    // the metrics start empty so a parent without a font gives no x-height.
    if (ofParent) {
        metrics = litehtml::font_metrics{};
        font = parent ? parent->get_font(&metrics) : 0;
        context.em = parent ? parent->get_font_size() : defaultSize;
    } else {
        context.em = element.get_font_size();
    }
    // A zero or negative font size would make em-based lengths collapse, so the default size is
    // used instead.
    if (context.em <= 0)
        context.em = defaultSize;
    // The root is sought from the parent, so an element without one takes the default size as rem
    // for font-size and its own em otherwise.
    litehtml::element::ptr root = parent;
    while (root && root->parent())
        root = root->parent();
    context.rem = root ? root->get_font_size() : (ofParent ? defaultSize : context.em);
    context.ex = metrics.x_height > 0 ? metrics.x_height : context.em / 2;
    context.ch = context.em / 2;
    // The width of "0" is measured only when the value mentions "ch", which avoids a text
    // measurement for most values; otherwise ch stays at half an em.
    if (font && container && value.find("ch") != std::string_view::npos) {
        if (int zero = container->text_width("0", font); zero > 0)
            context.ch = zero;
    }
    if (container) {
        litehtml::media_features media;
        container->get_media_features(media);
        context.viewportWidth = media.width;
        context.viewportHeight = media.height;
    }
    // font-size percentages refer to the parent's em and line-height percentages to the element's
    // own size. Other properties leave the base unset here, so their percentages wait for
    // BeforeLayout.
    if (ofParent)
        context.percentBase = context.em;
    else if (name == "line-height")
        context.percentBase = element.get_font_size();
    return context;
}

bool NameChar(char c)
{
    // Used to require a word boundary, so "xcalc(" or a name ending in "currentcolor" is copied as
    // it stands.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// calc() and currentcolor in a normalized value, computed for the box; a calc() whose percentages cannot be
// known yet is left with its other lengths in px, and `waits` says so.
std::optional<std::string> ComputeFunctions(const Box& box, std::string_view name, std::string_view value, bool& waits)
{
    waits = false;
    // A value with neither function is copied through unchanged and never waits.
    if (value.find("calc(") == std::string_view::npos && value.find("currentcolor") == std::string_view::npos)
        return std::string(value);
    const CssProperty* property = FindCssProperty(name);
    // Only length properties without kCssNegative clamp: calc(10px - 20px) in width gives -10,
    // written as "0px".
    bool nonNegative = property && property->grammar == CssGrammar::Length && !(property->flags & kCssNegative);
    std::optional<CalcContext> context;
    std::string out;
    std::size_t i = 0;
    while (i < value.size()) {
        char c = value[i];
        bool boundary = i == 0 || !NameChar(value[i - 1]);
        // Quoted strings are copied untouched so a "calc(" inside one is not evaluated; an
        // unterminated quote makes the whole value invalid.
        if (c == '"' || c == '\'') {
            std::size_t end = CssBlockEnd(value, i);
            if (end == std::string_view::npos)
                return std::nullopt;
            out.append(value.substr(i, end + 1 - i));
            i = end + 1;
        } else if (boundary && value.compare(i, 5, "calc(") == 0) {
            // The block end is sought from the '(' at i+4, so `expression` spans from "calc("
            // through its closing parenthesis.
            std::size_t end = CssBlockEnd(value, i + 4);
            if (end == std::string_view::npos)
                return std::nullopt;
            std::string_view expression = value.substr(i, end + 1 - i);
            // The context is built once, on the first calc(), and shared by every later calc() in
            // the same value.
            if (!context)
                context = ContextFor(box, name, value);
            CalcResult result = EvaluateCalc(expression, *context);
            if (result.usedViewport) {
                // The page is told that viewport units were used, only when its container is a
                // PageContainer.
                if (auto* page = dynamic_cast<PageContainer*>(ContainerOf(box.element)))
                    page->NoteViewportUnits();
            }
            if (result.outcome == CalcResult::Outcome::Invalid)
                return std::nullopt;
            // The calc() text is kept with its other lengths in px, and `waits` tells Computed to
            // mark the length for BeforeLayout.
            if (result.outcome == CalcResult::Outcome::NeedsPercentBase) {
                out += CalcInPixels(expression, *context);
                waits = true;
            } else {
                // A number without a length (such as a line-height factor) gets no unit.
                out += FormatCssNumber(nonNegative ? std::max(0.0, result.value) : result.value);
                if (result.isLength)
                    out += "px";
            }
            i = end + 1;
        } else if (boundary && value.compare(i, 12, "currentcolor") == 0) {
            out += CurrentColor(box.element, name);
            i += 12;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

std::optional<std::string> SubstituteFor(const litehtml::element& element, std::string_view value)
{
    // Each var() name is looked up as an inherited property of the element; a name with no value
    // is reported as absent.
    return SubstituteCssVariables(value, [&](const std::string& name) -> std::optional<std::string_view> {
        const char* text = element.get_style_property(name.c_str(), true, nullptr);
        if (!text)
            return std::nullopt;
        return std::string_view(text);
    });
}

// A border with a style but no colour of its own takes the element's colour (litehtml would paint it black).
const char* InitialBorderColor(const Box& box, const char* name)
{
    struct Side {
        const char* color;
        const char* style;
    };
    static constexpr Side kSides[] = {{"border-top-color", "border-top-style"},
                                      {"border-right-color", "border-right-style"},
                                      {"border-bottom-color", "border-bottom-style"},
                                      {"border-left-color", "border-left-style"}};
    // Most names fail this prefix test, which spares the four comparisons below.
    if (std::strncmp(name, "border-", 7) != 0)
        return nullptr;
    for (const Side& side : kSides) {
        if (std::strcmp(name, side.color) != 0)
            continue;
        const char* style = box.style.get_property(side.style);
        if (!style)
            return nullptr;
        // The side's style may itself need computing (a var(), say), so the element's computed
        // style is asked instead.
        if (NeedsComputedCss(style))
            style = box.element.get_style_property(side.style, false, "none");
        if (!style || std::strcmp(style, "none") == 0 || std::strcmp(style, "hidden") == 0)
            return nullptr;
        // border-top-style: solid with no border-top-color gives the element's color, not black.
        return box.element.get_style_property("color", true, kBlack);
    }
    return nullptr;
}

std::optional<double> ContainingHeight(const litehtml::element& element)
{
    auto parent = element.parent();
    // The root's containing block is the client area; elsewhere only a parent with a predefined
    // height gives a basis, and nullopt makes a vertical percentage auto.
    if (!parent) {
        litehtml::document_container* container = ContainerOf(element);
        if (!container)
            return std::nullopt;
        litehtml::position client;
        container->get_client_rect(client);
        return client.height;
    }
    int height = 0;
    if (parent->get_predefined_height(height))
        return height;
    return std::nullopt;
}

} // namespace

struct CssBoxValues::State {
    struct Entry {
        bool valid = false;
        std::string text;
    };
    // Keyed by property name. An entry with `valid` false records a value found invalid, so it is
    // not computed again and falls back as unset.
    std::unordered_map<std::string, Entry> computed;
    // The properties being computed now, innermost last: one met again refers to itself.
    std::vector<std::string> resolving;
    // Bits of the layout lengths (kLayoutNames) whose calc() waits for the containing block.
    std::uint32_t waiting = 0;
    // The last style attribute text and its normalized form; it is normalized again only when the
    // text changes.
    std::string attribute;
    std::string attributeCss;
    bool attributeRead = false;
};

CssBoxValues::CssBoxValues() = default;
CssBoxValues::~CssBoxValues() = default;

CssBoxValues::State& CssBoxValues::Ensure() const
{
    // m_state is made on first need, so boxes whose values need no computing carry no State.
    if (!m_state)
        m_state = std::make_unique<State>();
    return *m_state;
}

void CssBoxValues::Reset()
{
    // Clears the computed values and waiting bits but keeps the style-attribute cache, which
    // checks its own text on each use.
    if (!m_state)
        return;
    m_state->computed.clear();
    m_state->resolving.clear();
    m_state->waiting = 0;
}

const std::string& CssBoxValues::StyleAttribute(const std::string& text)
{
    State& state = Ensure();
    if (!state.attributeRead || state.attribute != text) {
        state.attribute = text;
        state.attributeCss = NormalizeCssDeclarations(text);
        state.attributeRead = true;
    }
    return state.attributeCss;
}

const char* CssBoxValues::Value(const Box& box, const char* name, bool inherited, const char* def) const
{
    const char* own = box.style.get_property(name);
    // Order: the own declared value (computed if needed, inherit taken from the parent), then a
    // border's default colour, then inheritance, then `def`.
    if (own) {
        if (NeedsComputedCss(own))
            return Computed(box, name, own, inherited, def);
        // Testing the first character spares the string comparison for most values.
        if (own[0] == 'i' && std::strcmp(own, "inherit") == 0) {
            auto parent = box.element.parent();
            return parent ? parent->get_style_property(name, inherited, def) : def;
        }
        return own;
    }
    if (const char* color = InitialBorderColor(box, name))
        return color;
    if (inherited) {
        if (auto parent = box.element.parent())
            return parent->get_style_property(name, true, def);
    }
    return def;
}

const char* CssBoxValues::Computed(const Box& box, const char* name, const char* own, bool inherited, const char* def) const
{
    if (std::strcmp(own, "initial") == 0)
        return def;
    // unset and revert both act as inherited or initial by the property's kind.
    if (std::strcmp(own, "unset") == 0 || std::strcmp(own, "revert") == 0)
        return Unset(box.element, name, inherited, def);
    State& state = Ensure();
    std::string key = name;
    if (auto it = state.computed.find(key); it != state.computed.end())
        return it->second.valid ? it->second.text.c_str() : Unset(box.element, name, inherited, def);
    bool custom = key.compare(0, 2, "--") == 0;
    // Resolving stops at 32 nested properties or when this name is already being resolved, which
    // is how a var() cycle ends.
    if (state.resolving.size() >= kMaxResolving ||
        std::find(state.resolving.begin(), state.resolving.end(), key) != state.resolving.end()) {
        // A custom property that refers to itself has no value; a property that does is invalid.
        return custom ? nullptr : Unset(box.element, name, inherited, def);
    }
    // The name stays on the stack while Resolve runs, so a lookup that comes back to it meanwhile
    // is caught above.
    state.resolving.push_back(key);
    bool waits = false;
    std::optional<std::string> value = Resolve(box, name, own, waits);
    state.resolving.pop_back();
    // Invalid results are cached too, so the fallback is chosen without resolving again.
    State::Entry& entry = state.computed[key];
    entry.valid = value.has_value();
    if (value)
        entry.text = std::move(*value);
    // Only the layout lengths get a bit: width: calc(50% - 10px) sets bit 0.
    if (int index = LayoutIndex(key); waits && index >= 0)
        state.waiting |= 1u << index;
    return entry.valid ? entry.text.c_str() : Unset(box.element, name, inherited, def);
}

std::optional<std::string> CssBoxValues::Resolve(const Box& box, const char* name, std::string_view own, bool& waits) const
{
    std::string_view shorthand, text;
    // A pending shorthand carries both the shorthand's name and its text; the text is what gets
    // substituted.
    bool pending = ReadPendingShorthand(own, shorthand, text);
    std::string value(pending ? text : own);
    bool substituted = HasCssVariable(value);
    if (substituted) {
        auto replaced = SubstituteFor(box.element, value);
        if (!replaced)
            return std::nullopt;
        value = std::move(*replaced);
    }
    // A custom property's value is only tokens: what its functions mean depends on where it is used.
    if (std::strncmp(name, "--", 2) == 0)
        return value;
    // A plain declared value needs no new normalizing and goes straight to its functions.
    if (!pending && !substituted)
        return ComputeFunctions(box, name, value, waits);
    // After substitution the text is normalized again as a declaration, under the shorthand's name
    // when one was pending.
    auto declarations = NormalizeCssDeclaration(pending ? shorthand : std::string_view(name), value);
    if (!declarations || declarations->empty())
        return std::nullopt;
    std::string_view again, expandedText;
    // If the result is still the shorthand or still pending, its functions are computed over the
    // whole text. litehtml's own style then expands it, and this longhand is read from that.
    if (pending && (declarations->front().name == shorthand ||
                    ReadPendingShorthand(declarations->front().value, again, expandedText))) {
        // A shorthand litehtml expands by splitting its text: its functions are computed first.
        std::string_view whole = declarations->front().name == shorthand ? declarations->front().value : expandedText;
        // Percentages inside a shorthand mark no waiting length.
        bool unused = false;
        auto computed = ComputeFunctions(box, shorthand, whole, unused);
        if (!computed)
            return std::nullopt;
        litehtml::style expanded;
        expanded.add_property(std::string(shorthand).c_str(), computed->c_str(), nullptr, false, nullptr);
        const char* longhand = expanded.get_property(name);
        if (!longhand)
            return std::nullopt;
        return std::string(longhand);
    }
    // Otherwise the longhand is taken from the normalized declarations; inherit gives the parent's
    // value, and the other CSS-wide keywords count as invalid so Computed falls back to Unset.
    for (const CssDeclaration& declaration : *declarations) {
        if (declaration.name != name)
            continue;
        if (declaration.value == "inherit") {
            const char* inherited = Unset(box.element, name, true, nullptr);
            return inherited ? std::optional<std::string>(inherited) : std::nullopt;
        }
        if (declaration.value == "initial" || declaration.value == "unset" || declaration.value == "revert")
            return std::nullopt;
        return ComputeFunctions(box, name, declaration.value, waits);
    }
    return std::nullopt;
}

void CssBoxValues::BeforeLayout(const Box& box, const Lengths& lengths, int containingWidth) const
{
    // Nothing waits unless Computed marked a layout length.
    if (!m_state || !m_state->waiting)
        return;
    for (int i = 0; i < kLayoutLengths; ++i) {
        if (!(m_state->waiting & (1u << i)) || !lengths.values[i])
            continue;
        const char* value = box.element.get_style_property(kLayoutNames[i], false, nullptr);
        // Only a value still starting with calc( is worked out; any other value needs no
        // percentage base.
        if (!value || std::strncmp(value, "calc(", 5) != 0)
            continue;
        CalcContext context;
        // With a containing width of 400, width: calc(50% - 10px) becomes 190px.
        context.percentBase = Vertical(i) ? ContainingHeight(box.element) : std::optional<double>(containingWidth);
        CalcResult result = context.percentBase ? EvaluateCalc(value, context) : CalcResult{};
        litehtml::css_length& length = *lengths.values[i];
        // An unknown height leaves no percent base and an empty result, so the length becomes
        // auto.
        if (result.outcome != CalcResult::Outcome::Done) {
            // A percentage of a height that is not known: the length is auto.
            length.predef(0);
            continue;
        }
        // Margins, offsets and text-indent keep negatives; padding-left: calc(10% - 50px) at width
        // 400 gives -10, clamped to 0.
        double px = MayBeNegative(i) ? result.value : std::max(0.0, result.value);
        length.set_value(static_cast<float>(px), litehtml::css_units_px);
    }
}

namespace {

// litehtml's ::before and ::after boxes are html_tag objects of its own; their declared values and font are
// reached through this derived type, the standard way to name a protected member of another object.
struct PseudoAccess : litehtml::html_tag {
    // Naming the member through the derived type gives a pointer-to-member that can be applied to
    // any html_tag.
    static litehtml::style& Style(litehtml::html_tag& tag) { return tag.*(&PseudoAccess::m_style); }
    static litehtml::uint_ptr Font(litehtml::html_tag& tag) { return tag.*(&PseudoAccess::m_font); }
    static const litehtml::font_metrics& Metrics(litehtml::html_tag& tag) { return tag.*(&PseudoAccess::m_font_metrics); }
};

struct PseudoProperty {
    const char* name;
    bool inherited;
    const char* initial;
};

// What litehtml reads of a ::before or ::after box that a page commonly writes with var(), calc() or
// currentcolor.
constexpr PseudoProperty kPseudoProperties[] = {
    {"color", true, nullptr},
    {"background-color", false, "transparent"},
    {"background-image", false, ""},
    {"background-position", false, "0% 0%"},
    {"background-size", false, "auto"},
    {"background-repeat", false, "repeat"},
    {"border-top-color", false, nullptr},
    {"border-right-color", false, nullptr},
    {"border-bottom-color", false, nullptr},
    {"border-left-color", false, nullptr},
    {"border-top-width", false, "medium"},
    {"border-right-width", false, "medium"},
    {"border-bottom-width", false, "medium"},
    {"border-left-width", false, "medium"},
    {"border-top-style", false, "none"},
    {"border-right-style", false, "none"},
    {"border-bottom-style", false, "none"},
    {"border-left-style", false, "none"},
    {"border-top-left-radius-x", false, "0"},
    {"border-top-left-radius-y", false, "0"},
    {"border-top-right-radius-x", false, "0"},
    {"border-top-right-radius-y", false, "0"},
    {"border-bottom-right-radius-x", false, "0"},
    {"border-bottom-right-radius-y", false, "0"},
    {"border-bottom-left-radius-x", false, "0"},
    {"border-bottom-left-radius-y", false, "0"},
    {"width", false, "auto"},
    {"height", false, "auto"},
    {"min-width", false, "0"},
    {"min-height", false, "0"},
    {"max-width", false, "none"},
    {"max-height", false, "none"},
    {"margin-top", false, "0"},
    {"margin-right", false, "0"},
    {"margin-bottom", false, "0"},
    {"margin-left", false, "0"},
    {"padding-top", false, "0"},
    {"padding-right", false, "0"},
    {"padding-bottom", false, "0"},
    {"padding-left", false, "0"},
    {"top", false, "auto"},
    {"right", false, "auto"},
    {"bottom", false, "auto"},
    {"left", false, "auto"},
    {"display", false, "inline"},
    {"position", false, "static"},
    {"float", false, "none"},
    {"vertical-align", false, "baseline"},
    {"font-size", true, nullptr},
    {"font-weight", true, nullptr},
    {"font-family", true, nullptr},
    {"line-height", true, nullptr},
    {"visibility", true, nullptr},
};

} // namespace

void CssBoxValues::ResolvePseudoElements(litehtml::element& element)
{
    // litehtml puts a ::before box first among the children and an ::after box last.
    std::size_t count = element.get_children_count();
    // With no children the loop below does not run, so count - 1 is never used; a lone child is
    // checked once, as index 0.
    const std::size_t ends[] = {0, count - 1};
    for (std::size_t end = 0; end < std::min<std::size_t>(count, 2); ++end) {
        litehtml::element::ptr child = element.get_child(static_cast<int>(ends[end]));
        const char* tag = child ? child->get_tagName() : nullptr;
        auto* pseudo = tag && (std::strcmp(tag, "::before") == 0 || std::strcmp(tag, "::after") == 0)
                           ? dynamic_cast<litehtml::html_tag*>(child.get())
                           : nullptr;
        if (!pseudo)
            continue;
        litehtml::style& style = PseudoAccess::Style(*pseudo);
        // Each pseudo box gets its own values and cache, apart from its element's.
        CssBoxValues values;
        Box box{*pseudo, style, PseudoAccess::Font(*pseudo), PseudoAccess::Metrics(*pseudo)};
        std::vector<CssDeclaration> computed;
        for (const PseudoProperty& property : kPseudoProperties) {
            const char* own = style.get_property(property.name);
            // Only properties whose declared value needs computing are rewritten; the rest stay as
            // litehtml read them.
            if (!own || !NeedsComputedCss(own))
                continue;
            const char* value = values.Value(box, property.name, property.inherited, property.initial);
            // A property left without a value is written as inherit when it inherits.
            computed.push_back({property.name, value ? value : property.inherited ? "inherit" : ""});
        }
        if (computed.empty())
            continue;
        for (const CssDeclaration& declaration : computed)
            style.add_property(declaration.name.c_str(), declaration.value.c_str(), nullptr, true, nullptr);
        pseudo->parse_styles(true);
    }
}

} // namespace os::browser
