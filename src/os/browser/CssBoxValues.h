// CssBoxValues: the computed values of one element box. litehtml reads every value through the box's
// get_style_property; what the normalizer left for computed time (var(), calc(), currentcolor, shorthands that
// held var(), initial and unset) is worked out here against the element, its ancestors and the viewport, and
// kept until the box is styled again. Lengths whose percentages need the containing block wait for layout.
#pragma once

#include <litehtml/litehtml.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace os::browser {

// Used on the page's UI thread by the box that owns it.
class CssBoxValues {
public:
    // What the box shows of itself.
    struct Box {
        const litehtml::element& element;
        const litehtml::style& style; // its declared values
        litehtml::uint_ptr font;      // its font, once litehtml made it
        const litehtml::font_metrics& metrics;
    };

    // The lengths litehtml lays the box out with whose percentages refer to the containing block, in this
    // order: width, height, min-width, min-height, max-width, max-height, margin top right bottom left, padding
    // top right bottom left, top, right, bottom, left, text-indent.
    static constexpr int kLayoutLengths = 19;
    struct Lengths {
        litehtml::css_length* values[kLayoutLengths];
    };

    CssBoxValues();
    ~CssBoxValues();
    CssBoxValues(const CssBoxValues&) = delete;
    CssBoxValues& operator=(const CssBoxValues&) = delete;

    // The computed value of a property, as litehtml's get_style_property gives it: the declared value unless it
    // needs computing, an ancestor's for inherited properties, `def` otherwise. The text lives until Reset.
    const char* Value(const Box& box, const char* name, bool inherited, const char* def) const;

    // The style attribute in the form litehtml reads (normalized once per text).
    const std::string& StyleAttribute(const std::string& text);

    // Before the box is laid out in a containing block `containingWidth` wide: lengths whose calc() holds a
    // percentage get their size.
    void BeforeLayout(const Box& box, const Lengths& lengths, int containingWidth) const;

    // The ::before and ::after boxes of `element` are litehtml's own and read their declared values as they
    // are: once they are styled, what they hold for computed time is worked out and they are styled again.
    static void ResolvePseudoElements(litehtml::element& element);

    // Forgets every computed value (the box is styled again).
    void Reset();

private:
    struct State;

    State& Ensure() const;
    const char* Computed(const Box& box, const char* name, const char* own, bool inherited, const char* def) const;
    std::optional<std::string> Resolve(const Box& box, const char* name, std::string_view own, bool& waits) const;

    mutable std::unique_ptr<State> m_state;
};

} // namespace os::browser
