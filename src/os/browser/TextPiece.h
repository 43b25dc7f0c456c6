// TextPiece: a word or a blank of a text node as the layout holds it, and the split of text into them.
#pragma once

#include <litehtml/litehtml.h>
#include <litehtml/el_space.h>
#include <litehtml/el_text.h>

#include <memory>
#include <string>
#include <vector>

namespace os::browser {

// A word (TextPiece) or one blank character (SpacePiece), each an inline box of its parent element.
class TextPiece final : public litehtml::el_text {
public:
    TextPiece(const std::string& text, const std::shared_ptr<litehtml::document>& document)
        : litehtml::el_text(text.c_str(), document)
    {
    }
    void MoveToDocument(const std::shared_ptr<litehtml::document>& document) { m_doc = document; }
};

class SpacePiece final : public litehtml::el_space {
public:
    SpacePiece(const std::string& text, const std::shared_ptr<litehtml::document>& document)
        : litehtml::el_space(text.c_str(), document)
    {
    }
    void MoveToDocument(const std::shared_ptr<litehtml::document>& document) { m_doc = document; }
};

// Text as the layout holds it: words, and each blank character on its own; an ideograph is a word by
// itself, so that lines may break around it. At most `limit` pieces: the text beyond is left out.
std::vector<std::shared_ptr<litehtml::element>> SplitText(const std::string& text,
                                                          const std::shared_ptr<litehtml::document>& document,
                                                          std::size_t limit);

// Moves a piece made by SplitText to another document.
void MovePieceToDocument(litehtml::element& piece, const std::shared_ptr<litehtml::document>& document);

} // namespace os::browser
