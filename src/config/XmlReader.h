// XmlReader: reads XML text into a TinyXML document. The text is read by expat, which reads without recursing
// into elements, and the document is built from what it reports, so the nesting bound is counted by the same
// reading that builds the tree: no text can nest deeper than the bound, whatever its declarations, processing
// instructions, comments, CDATA sections or attribute values hold.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class TiXmlDocument;

struct XmlReadProblem {
    std::string description;
    int row = 0; // 1-based line and column of where the reading stopped
    int column = 0;
    bool tooDeep = false; // the document nests deeper than the bound
};

class CXmlReader {
public:
    // Reads `text` into `document` (cleared first); false with `problem` set when it does not read. Refused
    // before any parsing: text that is not well-formed UTF-8 and text holding a NUL. Refused while reading:
    // anything that is not well-formed XML, a declaration naming an encoding other than UTF-8 (or its subset
    // US-ASCII), a document type declaration (so no entities but XML's own), and an element nested deeper than
    // `maxDepth` (the root element is at depth 1). A text that holds no element at all reads as a document
    // without a root element; one that holds nothing but white space does not read.
    //
    // The tree is the one TinyXML builds: elements with their attributes in document order; text with white
    // space condensed as TinyXML does by default (leading and trailing white space dropped, runs of it made one
    // blank, text of white space only left out) unless condensing is switched off; CDATA sections as CDATA text;
    // comments; the declaration; processing instructions as unknown nodes.
    static bool Read(std::string_view text, std::size_t maxDepth, TiXmlDocument& document, XmlReadProblem& problem);
};
