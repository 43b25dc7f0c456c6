// HtmlParser: HTML text to element-tree nodes, through gumbo.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace os::browser {

class DomDocument;
class DomNode;
class ParseArena;

class HtmlParser {
public:
    // Text that is not valid UTF-8 has each bad byte replaced by U+FFFD, so every later consumer (the
    // parser, the script engine, the layout) sees valid text.
    static std::string SanitizeUtf8(std::string_view text);
    // Parses a whole document into the document node. `arena` (optional) is the parser's memory, kept by the
    // caller from one parse to the next. Content nested deeper than the tree may go (DomNode::kMaximumDepth)
    // is attached at that depth, in document order, as browsers do.
    static void ParseDocument(DomDocument& document, std::string_view html, ParseArena* arena = nullptr);
    // Parses a fragment as the content of an element with the tag `context` (rows in a tbody, cells in a
    // row, options in a select) at `depth` in its tree, and returns the top-level nodes, unattached; the same
    // depth rule holds, so that they fit into that element.
    static std::vector<DomNode*> ParseFragment(DomDocument& document, std::string_view html,
                                               const std::string& context = "div", std::size_t depth = 1);
};

} // namespace os::browser
