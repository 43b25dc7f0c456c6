// HtmlWriter: an element tree written back as HTML text, for innerHTML and outerHTML.
#pragma once

#include <string>

namespace os::browser {

class DomNode;

class HtmlWriter {
public:
    // The markup of the node's children, and of the node itself with them. Trees of any depth are written
    // without deep recursion.
    static std::string Inner(const DomNode& node);
    static std::string Outer(const DomNode& node);
};

} // namespace os::browser
