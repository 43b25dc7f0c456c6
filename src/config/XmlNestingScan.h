// XmlNestingScan: a cheap pass over XML text that finds how deeply its elements nest, before a parser that
// recurses once per level is let near it.
#pragma once

#include <cstddef>
#include <string_view>

// The scan reads the text the way the XML parser does as far as nesting goes: comments, CDATA sections,
// declarations and other "<!" or "<?" constructs hold no elements; quoted attribute values may hold '>' and
// "/>"; "/>" closes an empty element; "</" ends one. Where the two could read a text differently the scan
// counts at least as deep as the parser would get, so a text the scan lets through never takes the parser
// deeper than the limit. The text ends at its end or at a NUL, as it does for the parser.
class CXmlNestingScan {
public:
    struct Result {
        bool withinLimit = true;
        std::size_t depth = 0;  // the deepest nesting seen (up to the first level over the limit)
        std::size_t offset = 0; // where the first element over the limit starts (when not within the limit)
        int row = 0;            // the same place as a 1-based line and column
        int column = 0;
    };

    // Stops at the first element that would nest deeper than `maxDepth`.
    static Result Scan(std::string_view text, std::size_t maxDepth);
};
