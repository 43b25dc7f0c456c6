// ComputedStyle: the computed value of a CSS property of a laid-out element, read from its litehtml box and
// written as a browser writes it (colours as rgb()/rgba(), lengths in px, keywords in lower case).
#pragma once

#include <optional>
#include <string>

namespace litehtml {
class element;
}

namespace os::browser {

class ComputedStyle {
public:
    // Whether `property` (lower case, hyphenated) is one this engine computes.
    static bool Computes(const std::string& property);
    // The value of `property` for the element of `box` as the last layout left it; nothing for a property
    // this engine does not compute. Lengths of an element that is not rendered (display: none, or inside
    // such an element) are what its style declares.
    static std::optional<std::string> Value(litehtml::element& box, const std::string& property);
};

} // namespace os::browser
