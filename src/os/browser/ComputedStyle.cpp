/*
 * Maps each supported CSS property name to a function that reads a laid-out litehtml element and
 * writes the value the way a browser reports it. Properties() builds that table once, on first
 * use. ComputedStyle::Value looks a name up and runs its function, and Computes only asks whether
 * the name is in the table. Where litehtml keeps a used value (display, float, box metrics, font
 * size), the functions read it. Otherwise they read the declared style text, trimmed and
 * lower-cased, as for the flex properties and layout modes litehtml does not model. Colour, font
 * weight and whether the element is rendered are found by walking up the parent chain, because
 * each depends on ancestors.
 */
#include "os/browser/ComputedStyle.h"

#include <litehtml/litehtml.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <unordered_map>
#include <vector>

#include "os/browser/CssColor.h"

namespace os::browser {

namespace {

using Box = litehtml::element;
using Compute = std::function<std::string(Box&)>;

// The enumerators index kSideNames by their underlying value, so their order must match the order
// of the names below.
enum class Side { Top, Right, Bottom, Left };
constexpr const char* kSideNames[] = {"top", "right", "bottom", "left"};

// A declared value without blanks around it, in lower case.
std::string Normalized(const char* value)
{
    std::string text = value;
    litehtml::trim(text);
    litehtml::lcase(text);
    return text;
}

// What the element's style says for a property (its own declaration, or the parent's for an inherited
// property without one), trimmed and in lower case; empty when nothing says.
std::string Declared(const Box& box, const std::string& name, bool inherited = false)
{
    // A null result, meaning nothing is declared, becomes the empty string, and callers read an
    // empty string as "not declared".
    const char* value = box.get_style_property(name.c_str(), inherited, nullptr);
    return value ? Normalized(value) : std::string();
}

bool OneOf(const std::string& value, std::initializer_list<const char*> keywords)
{
    // An exact, case-sensitive comparison; callers pass values that Normalized has already
    // lower-cased.
    return std::any_of(keywords.begin(), keywords.end(), [&](const char* k) { return value == k; });
}

std::string KeywordOr(const std::string& value, std::initializer_list<const char*> keywords, const char* fallback)
{
    // Any value outside the list, including an empty one, gives the fallback.
    return OneOf(value, keywords) ? value : fallback;
}

// The n-th keyword of one of litehtml's ";"-separated keyword lists.
std::string NthKeyword(const char* list, int index)
{
    std::string text(list);
    std::size_t start = 0;
    // Each pass skips past one more ';'. For example, with the list "a;b;c" and index 2, start
    // goes from 0 to 2 and then to 4, and the substring from there is "c"; an index past the last
    // keyword gives the empty string.
    for (int i = 0; i < index; ++i) {
        start = text.find(';', start);
        if (start == std::string::npos)
            return {};
        ++start;
    }
    // For the last keyword find returns npos, and substr clamps the oversized length to the end of
    // the string.
    return text.substr(start, text.find(';', start) - start);
}

std::string Px(int value)
{
    return std::to_string(value) + "px";
}

std::string Number(double value)
{
    char buffer[32];
    // %g keeps at most six significant digits and drops trailing zeros, so 0.5 prints as "0.5" and
    // 1.0 as "1".
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

bool IsNumber(const std::string& text)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // The whole text must be consumed and the value finite, so "1px", "inf" and "nan" are all
    // rejected.
    return end == text.c_str() + text.size() && std::isfinite(value);
}

// An alpha written as browsers write it: the shortest decimal that stands for the same byte.
std::string AlphaText(std::uint8_t alpha)
{
    // Tries one, then two, then three decimals. Alpha 128 is 0.50196 of 255; one decimal gives
    // 0.5, and 0.5 × 255 = 127.5 rounds back to 128, so the result is "0.5".
    for (double scale : {10.0, 100.0, 1000.0}) {
        double candidate = std::round(alpha / 255.0 * scale) / scale;
        if (std::lround(candidate * 255.0) == alpha)
            return Number(candidate);
    }
    // If no short decimal maps back to the byte, the plain fraction is printed with %g's six
    // digits.
    return Number(alpha / 255.0);
}

std::string ColorText(const CssColor& color)
{
    std::string rgb = std::to_string(color.red) + ", " + std::to_string(color.green) + ", " + std::to_string(color.blue);
    // Only a fully opaque colour uses rgb(). For example, red at alpha 128 is written "rgba(255,
    // 0, 0, 0.5)".
    return color.alpha == 255 ? "rgb(" + rgb + ")" : "rgba(" + rgb + ", " + AlphaText(color.alpha) + ")";
}

// The element's colour: the nearest colour declared on it or an ancestor that reads as one (a browser drops
// a declaration it cannot read, and colour inherits); black at the top.
CssColor ElementColor(const Box& box)
{
    for (auto element = box.shared_from_this(); element; element = element->parent()) {
        const char* value = element->get_style_property("color", false, nullptr);
        if (!value)
            continue;
        auto color = ParseCssColor(value);
        // A currentColor on the color property itself stands for the inherited colour, so the walk
        // goes on to the parent.
        if (color && !color->current)
            return *color;
    }
    return CssColor{};
}

// A colour property that is not inherited: its declared colour, currentColor (also when nothing is declared
// and `currentByDefault`) or transparent.
std::string ColorProperty(const Box& box, const std::string& name, bool currentByDefault)
{
    const char* value = box.get_style_property(name.c_str(), false, nullptr);
    auto color = value ? ParseCssColor(value) : std::nullopt;
    // Border colours pass currentByDefault and so fall back to the element's colour;
    // background-color does not, and falls back to transparent.
    if (!color && currentByDefault)
        return ColorText(ElementColor(box));
    if (!color)
        return "rgba(0, 0, 0, 0)";
    return ColorText(color->current ? ElementColor(box) : *color);
}

// Whether the element takes part in layout: neither it nor an ancestor is display: none.
bool Rendered(const Box& box)
{
    for (auto element = box.shared_from_this(); element; element = element->parent()) {
        if (element->get_display() == litehtml::display_none)
            return false;
    }
    return true;
}

std::string Display(const Box& box)
{
    litehtml::style_display used = box.get_display();
    std::string declared = Declared(box, "display");
    // Layout modes litehtml has no value of its own for keep the keyword the style gives; floating and
    // absolute positioning make a box a block-level one.
    if (used != litehtml::display_none && OneOf(declared, {"flex", "inline-flex", "grid", "inline-grid"})) {
        litehtml::element_position position = box.get_element_position();
        bool blockified = box.get_float() != litehtml::float_none || position == litehtml::element_position_absolute ||
                          position == litehtml::element_position_fixed;
        // "inline-" is seven characters, so a floated or absolutely positioned "inline-flex" is
        // reported as "flex".
        if (blockified && declared.rfind("inline-", 0) == 0)
            return declared.substr(7);
        return declared;
    }
    // litehtml's internal kind for text runs has no CSS keyword and is reported as "inline".
    if (used == litehtml::display_inline_text)
        return "inline";
    // The display enum's value indexes litehtml's keyword list, so the two must keep the same
    // order.
    return NthKeyword(style_display_strings, used);
}

std::string Size(Box& box, bool width)
{
    const char* name = width ? "width" : "height";
    // A box that is not laid out has no measured size, so the declared text such as "50%" is given
    // back as written.
    if (!Rendered(box)) {
        std::string declared = Declared(box, name);
        return declared.empty() ? "auto" : declared;
    }
    litehtml::style_display display = box.get_display();
    // Inline boxes that are not replaced have no width or height of their own, as in browsers.
    if ((display == litehtml::display_inline || display == litehtml::display_inline_text) && !box.is_replaced())
        return "auto";
    const litehtml::position& content = box.get_position();
    int size = width ? content.width : content.height;
    // get_position holds the content box. Under border-box the padding and border are added: a
    // content width of 100 with padding 10 + 10 and border 2 + 2 reports "124px".
    if (Declared(box, "box-sizing") == "border-box") {
        size += width ? box.padding_left() + box.padding_right() + box.border_left() + box.border_right()
                      : box.padding_top() + box.padding_bottom() + box.border_top() + box.border_bottom();
    }
    return Px(size);
}

std::string BorderStyle(const Box& box, Side side)
{
    return KeywordOr(Declared(box, std::string("border-") + kSideNames[static_cast<int>(side)] + "-style"),
                     {"none", "hidden", "dotted", "dashed", "solid", "double", "groove", "ridge", "inset", "outset"},
                     "none");
}

std::string BorderWidth(const Box& box, Side side)
{
    // A side whose style is none or hidden reports zero whatever width litehtml holds for it.
    if (OneOf(BorderStyle(box, side), {"none", "hidden"}))
        return "0px";
    switch (side) {
    case Side::Top: return Px(box.border_top());
    case Side::Right: return Px(box.border_right());
    case Side::Bottom: return Px(box.border_bottom());
    case Side::Left: return Px(box.border_left());
    }
    // Reached only if a Side outside the four enumerators is passed.
    return "0px";
}

int WeightFrom(const std::string& value, int inherited)
{
    if (value == "normal")
        return 400;
    if (value == "bold")
        return 700;
    // The relative keywords step from the parent's weight: bolder from 400 gives 700, bolder from
    // 700 gives 900, and lighter from 700 gives 400.
    if (value == "bolder")
        return inherited < 350 ? 400 : inherited < 550 ? 700 : inherited < 900 ? 900 : inherited;
    if (value == "lighter")
        return inherited < 100 ? inherited : inherited < 550 ? 100 : inherited < 750 ? 400 : 700;
    if (IsNumber(value)) {
        double weight = std::strtod(value.c_str(), nullptr);
        // A numeric weight from 1 to 1000 is truncated to an integer, so "350.7" gives 350;
        // numbers out of range and unknown words keep the parent's weight.
        if (weight >= 1 && weight <= 1000)
            return static_cast<int>(weight);
    }
    return inherited;
}

std::string FontWeight(const Box& box)
{
    // Relative weights depend on the parent's, so the weight is worked out from the top down.
    std::vector<const Box*> chain;
    // The chain runs from the element up to the root; iterating it in reverse applies the root's
    // declaration first. A root "bold" with a child "lighter" gives 700 and then 400.
    for (auto element = box.shared_from_this(); element; element = element->parent())
        chain.push_back(element.get());
    int weight = 400;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const char* value = (*it)->get_style_property("font-weight", false, nullptr);
        if (value)
            weight = WeightFrom(Normalized(value), weight);
    }
    return std::to_string(weight);
}

std::string Opacity(const Box& box)
{
    std::string value = Declared(box, "opacity");
    // A percentage is divided by 100, so "50%" gives 0.5.
    bool percent = !value.empty() && value.back() == '%';
    if (percent)
        value.pop_back();
    if (!IsNumber(value))
        return "1";
    double opacity = std::strtod(value.c_str(), nullptr) / (percent ? 100.0 : 1.0);
    // Values outside 0 to 1 are clamped, so "1.5" reports "1"; unreadable text has already given
    // "1".
    return Number(std::clamp(opacity, 0.0, 1.0));
}

std::string Overflow(const Box& box)
{
    litehtml::overflow overflow = box.get_overflow();
    // These two values are litehtml's own and have no CSS keyword, so they are reported as
    // visible.
    if (overflow == litehtml::overflow_no_display || overflow == litehtml::overflow_no_content)
        return "visible";
    return NthKeyword(overflow_strings, overflow);
}

// The flex shorthand's grow, shrink and basis ("flex: 1" is 1 1 0%).
struct FlexParts {
    // The defaults are those of "flex: initial", that is 0 1 auto.
    std::string grow = "0";
    std::string shrink = "1";
    std::string basis = "auto";
};

FlexParts ParseFlex(const std::string& value)
{
    FlexParts parts;
    if (value.empty() || value == "initial")
        return parts;
    if (value == "none")
        return {"0", "0", "auto"};
    if (value == "auto")
        return {"1", "1", "auto"};
    std::vector<std::string> words;
    litehtml::split_string(value, words, " \t");
    std::vector<std::string> numbers;
    std::string basis;
    // Up to two numbers before any basis become grow and shrink, and the first other word becomes
    // the basis; words after the basis are ignored. A "0" can only be the basis in third place, as
    // in "1 1 0", and it is then written "0px".
    for (const std::string& word : words) {
        if (IsNumber(word) && numbers.size() < 2 && basis.empty())
            numbers.push_back(Number(std::strtod(word.c_str(), nullptr)));
        else if (basis.empty())
            basis = word == "0" ? "0px" : word;
    }
    if (numbers.empty())
        return {"1", "1", basis.empty() ? "auto" : basis};
    parts.grow = numbers[0];
    parts.shrink = numbers.size() > 1 ? numbers[1] : "1";
    // One or two numbers without a basis give a basis of 0%, so "flex: 2" is 2 1 0%.
    parts.basis = basis.empty() ? "0%" : basis;
    return parts;
}

// A flex longhand: its own declaration when it reads, else what the shorthand gives.
std::string FlexPart(const Box& box, const char* name, std::string FlexParts::*part)
{
    std::string declared = Declared(box, name);
    // A non-negative numeric grow or shrink longhand wins over the shorthand, and Number rewrites
    // it, so "1.50" reports "1.5".
    if (part != &FlexParts::basis && IsNumber(declared) && std::strtod(declared.c_str(), nullptr) >= 0)
        return Number(std::strtod(declared.c_str(), nullptr));
    // Any declared basis wins as written, except a bare 0, which gets a unit.
    if (part == &FlexParts::basis && !declared.empty())
        return declared == "0" ? "0px" : declared;
    // The member pointer picks which of the shorthand's three parts to return.
    return ParseFlex(Declared(box, "flex")).*part;
}

// flex-direction or flex-wrap: its own declaration, else the matching word of flex-flow.
std::string FlexFlowPart(const Box& box, const char* name, std::initializer_list<const char*> keywords, const char* fallback)
{
    std::string declared = Declared(box, name);
    if (OneOf(declared, keywords))
        return declared;
    std::vector<std::string> words;
    litehtml::split_string(Declared(box, "flex-flow"), words, " \t");
    for (const std::string& word : words) {
        // For flex-flow "column wrap", flex-direction takes "column" and flex-wrap takes "wrap",
        // since each passes only its own keywords.
        if (OneOf(word, keywords))
            return word;
    }
    return fallback;
}

std::string DeclaredOr(const Box& box, const char* name, const char* fallback)
{
    // The declared text is returned without checking it against any keyword list.
    std::string declared = Declared(box, name);
    return declared.empty() ? fallback : declared;
}

std::unordered_map<std::string, Compute> BuildProperties()
{
    std::unordered_map<std::string, Compute> map{
        {"display", [](Box& b) { return Display(b); }},
        {"position", [](Box& b) {
             return KeywordOr(Declared(b, "position"), {"static", "relative", "absolute", "fixed", "sticky"}, "static");
         }},
        {"float", [](Box& b) { return NthKeyword(element_float_strings, b.get_float()); }},
        {"color", [](Box& b) { return ColorText(ElementColor(b)); }},
        {"background-color", [](Box& b) { return ColorProperty(b, "background-color", false); }},
        {"width", [](Box& b) { return Size(b, true); }},
        {"height", [](Box& b) { return Size(b, false); }},
        {"margin-top", [](Box& b) { return Px(b.margin_top()); }},
        {"margin-right", [](Box& b) { return Px(b.margin_right()); }},
        {"margin-bottom", [](Box& b) { return Px(b.margin_bottom()); }},
        {"margin-left", [](Box& b) { return Px(b.margin_left()); }},
        {"padding-top", [](Box& b) { return Px(b.padding_top()); }},
        {"padding-right", [](Box& b) { return Px(b.padding_right()); }},
        {"padding-bottom", [](Box& b) { return Px(b.padding_bottom()); }},
        {"padding-left", [](Box& b) { return Px(b.padding_left()); }},
        {"font-size", [](Box& b) { return Px(b.get_font_size()); }},
        {"font-weight", [](Box& b) { return FontWeight(b); }},
        {"opacity", [](Box& b) { return Opacity(b); }},
        {"visibility", [](Box& b) { return NthKeyword(visibility_strings, b.get_visibility()); }},
        {"overflow", [](Box& b) { return Overflow(b); }},
        {"overflow-x", [](Box& b) { return Overflow(b); }},
        {"overflow-y", [](Box& b) { return Overflow(b); }},
        {"box-sizing", [](Box& b) { return KeywordOr(Declared(b, "box-sizing"), {"content-box", "border-box"}, "content-box"); }},
        {"z-index", [](Box& b) {
             std::string declared = Declared(b, "z-index");
             bool positioned = b.get_element_position() != litehtml::element_position_static;
             // Only positioned elements report a numeric z-index. atoi truncates, so a declared
             // "2.5" reports "2".
             return positioned && IsNumber(declared) ? std::to_string(std::atoi(declared.c_str())) : std::string("auto");
         }},
        {"flex-direction", [](Box& b) {
             return FlexFlowPart(b, "flex-direction", {"row", "row-reverse", "column", "column-reverse"}, "row");
         }},
        {"flex-wrap", [](Box& b) { return FlexFlowPart(b, "flex-wrap", {"nowrap", "wrap", "wrap-reverse"}, "nowrap"); }},
        {"flex-grow", [](Box& b) { return FlexPart(b, "flex-grow", &FlexParts::grow); }},
        {"flex-shrink", [](Box& b) { return FlexPart(b, "flex-shrink", &FlexParts::shrink); }},
        {"flex-basis", [](Box& b) { return FlexPart(b, "flex-basis", &FlexParts::basis); }},
        {"justify-content", [](Box& b) { return DeclaredOr(b, "justify-content", "normal"); }},
        {"align-items", [](Box& b) { return DeclaredOr(b, "align-items", "normal"); }},
        {"align-content", [](Box& b) { return DeclaredOr(b, "align-content", "normal"); }},
        {"align-self", [](Box& b) { return DeclaredOr(b, "align-self", "auto"); }},
        {"order", [](Box& b) {
             std::string declared = Declared(b, "order");
             // Non-numeric or missing order gives "0"; numbers are truncated as for z-index.
             return IsNumber(declared) ? std::to_string(std::atoi(declared.c_str())) : std::string("0");
         }},
    };
    // The twelve border longhands are added after the initial list, one width, style and colour
    // entry per side.
    for (Side side : {Side::Top, Side::Right, Side::Bottom, Side::Left}) {
        std::string prefix = std::string("border-") + kSideNames[static_cast<int>(side)];
        map[prefix + "-width"] = [side](Box& b) { return BorderWidth(b, side); };
        map[prefix + "-style"] = [side](Box& b) { return BorderStyle(b, side); };
        // prefix is captured by value, so each lambda keeps its own side's name after the loop
        // moves on.
        map[prefix + "-color"] = [prefix](Box& b) { return ColorProperty(b, prefix + "-color", true); };
    }
    return map;
}

const std::unordered_map<std::string, Compute>& Properties()
{
    // A function-local static is built once, on the first call, and C++ makes that initialisation
    // thread-safe.
    static const std::unordered_map<std::string, Compute> properties = BuildProperties();
    return properties;
}

} // namespace

bool ComputedStyle::Computes(const std::string& property)
{
    return Properties().count(property) > 0;
}

std::optional<std::string> ComputedStyle::Value(litehtml::element& box, const std::string& property)
{
    auto found = Properties().find(property);
    if (found == Properties().end())
        return std::nullopt;
    // Each call reads the element's current state again; nothing is cached between calls.
    return found->second(box);
}

} // namespace os::browser
