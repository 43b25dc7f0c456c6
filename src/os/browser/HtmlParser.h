// HtmlParser: HTML text to element-tree nodes, through gumbo.
#pragma once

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
    // Parses a whole document into `parent` (the document node). `arena` (optional) is the parser's memory,
    // kept by the caller from one parse to the next.
    static void ParseDocument(DomDocument& document, std::string_view html, ParseArena* arena = nullptr);
    // Parses a fragment as the content of a div; returns the top-level nodes, unattached.
    static std::vector<DomNode*> ParseFragment(DomDocument& document, std::string_view html);
};

} // namespace os::browser
