// TextPiece: a word or a blank of a text node as the layout holds it, and the split of text into them.
#pragma once

#include <litehtml/litehtml.h>
#include <litehtml/el_space.h>
#include <litehtml/el_text.h>

#include <memory>
#include <string>
#include <vector>

#include "os/browser/TextDraw.h"

namespace os::browser {

// What the engine adds to litehtml's text: letter-spacing, and the ellipsis of a line cut short (TextDraw).
template <class Base>
class PieceOfText : public Base {
public:
    PieceOfText(const std::string& text, const std::shared_ptr<litehtml::document>& document)
        : Base(text.c_str(), document)
    {
    }
    void MoveToDocument(const std::shared_ptr<litehtml::document>& document) { this->m_doc = document; }

    void parse_styles(bool is_reparse) override
    {
        Base::parse_styles(is_reparse);
        m_letterSpacing = LetterSpacing(*this);
    }
    void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override
    {
        DrawTextPiece(*this, this->m_use_transformed ? this->m_transformed_text : this->m_text, m_letterSpacing,
                      this->m_draw_spaces, hdc, x, y, clip);
    }

protected:
    void get_content_size(litehtml::size& size, int max_width) override
    {
        Base::get_content_size(size, max_width);
        size.width = SpacedWidth(size.width, this->m_use_transformed ? this->m_transformed_text : this->m_text,
                                 m_letterSpacing);
    }

private:
    int m_letterSpacing = 0;
};

// A word (TextPiece) or one blank character (SpacePiece), each an inline box of its parent element.
class TextPiece final : public PieceOfText<litehtml::el_text> {
public:
    using PieceOfText::PieceOfText;
};

class SpacePiece final : public PieceOfText<litehtml::el_space> {
public:
    using PieceOfText::PieceOfText;
};

// Text as the layout holds it: words, and each blank character on its own; an ideograph is a word by
// itself, so that lines may break around it. At most `limit` pieces: the text beyond is left out.
std::vector<std::shared_ptr<litehtml::element>> SplitText(const std::string& text,
                                                          const std::shared_ptr<litehtml::document>& document,
                                                          std::size_t limit);

// Moves a piece made by SplitText to another document.
void MovePieceToDocument(litehtml::element& piece, const std::shared_ptr<litehtml::document>& document);

} // namespace os::browser
