// HtmlWriter: an element tree written back as HTML text, for innerHTML and for the layout engine.
#pragma once

#include <string>

namespace os::browser {

class DomNode;

class HtmlWriter {
public:
    enum class Ids { Omit, Mark };
    // The markup of the node's children. With Ids::Mark every element carries its node id in the attribute
    // "data-pane-node", which is how a laid-out box is traced back to its node, and script contents are
    // left out (the layout engine has no use for them).
    static std::string Inner(const DomNode& node, Ids ids = Ids::Omit);
    static std::string Outer(const DomNode& node, Ids ids = Ids::Omit);
    static constexpr const char* kNodeIdAttribute = "data-pane-node";
};

} // namespace os::browser
