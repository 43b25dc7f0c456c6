// CssColor: a colour as CSS writes it: a name, #rgb, #rgba, #rrggbb, #rrggbbaa, rgb()/rgba() and
// hsl()/hsla() (comma or space syntax, numbers or percentages, an optional alpha), transparent, and
// currentColor (the element's own colour, resolved where the element is known).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace os::browser {

struct CssColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;
    // currentColor: the components are meaningless until resolved against an element's colour.
    bool current = false;

    // The colour in the one form litehtml reads exactly: "#rrggbb" when opaque, "rgba(r,g,b,a)" otherwise,
    // "currentcolor" for currentColor.
    std::string ToLayoutText() const;
};

// The colour a value names, or nothing when the text is not a colour (a case-insensitive match of the
// whole text, surrounding blanks allowed).
std::optional<CssColor> ParseCssColor(std::string_view text);

} // namespace os::browser
