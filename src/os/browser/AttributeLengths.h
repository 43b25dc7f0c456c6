// AttributeLengths: the presentational size attributes of an element (width="100", cellspacing="2" ...) read
// as HTML reads them, a number with an optional '%', for as long as litehtml reads the element's attributes.
// litehtml would take any CSS length from them, and fails on some (rem).
#pragma once

#include <litehtml/litehtml.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace os::browser {

// Used on the page's UI thread around one call that reads an element's attributes.
class AttributeLengths {
public:
    // Puts what HTML reads of each size attribute in `attributes` (removing those that read as nothing).
    explicit AttributeLengths(litehtml::string_map& attributes);
    // Puts the attributes back as they were written.
    ~AttributeLengths();
    AttributeLengths(const AttributeLengths&) = delete;
    AttributeLengths& operator=(const AttributeLengths&) = delete;

private:
    litehtml::string_map& m_attributes;
    std::vector<std::pair<std::string, std::string>> m_written;
};

// What HTML reads of a dimension attribute: leading digits with an optional fraction, and a '%' after them
// where `percent` allows it ("12.5px" reads as "12.5"); empty when it does not start with a number.
std::string HtmlDimension(std::string_view text, bool percent);

} // namespace os::browser
