/*
 * Splits a text node's string into layout pieces: a SpacePiece for each blank character, and a
 * TextPiece for each run of other characters. Each ideograph in the range checked becomes a
 * TextPiece of its own. Characters collect in a word buffer that flush turns into a piece. Every
 * push checks the limit, so once limit pieces exist, the rest of the text is dropped.
 * MovePieceToDocument gives a piece of either kind a new document.
 */
#include "os/browser/TextPiece.h"

#include <algorithm>

namespace os::browser {

namespace {

constexpr std::size_t kLongestWord = 4096;

} // namespace

std::vector<std::shared_ptr<litehtml::element>> SplitText(const std::string& text,
                                                          const std::shared_ptr<litehtml::document>& document,
                                                          std::size_t limit)
{
    std::vector<std::shared_ptr<litehtml::element>> pieces;
    std::string word;
    auto flush = [&] {
        if (!word.empty() && pieces.size() < limit)
            pieces.push_back(std::make_shared<TextPiece>(word, document));
        word.clear();
    };
    std::size_t i = 0;
    while (i < text.size() && pieces.size() < limit) {
        auto c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length (110xxxxx two, 1110xxxx three, else four).
        // Clamping to what remains keeps a truncated sequence at the end from reading past the
        // string.
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
        length = std::min(length, text.size() - i);
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            flush();
            if (pieces.size() < limit)
                pieces.push_back(std::make_shared<SpacePiece>(std::string(1, static_cast<char>(c)), document));
        } else if (length == 3) {
            // Decodes the three-byte sequence to its code point. 0x4E00 to 0x9FCC is the CJK
            // Unified Ideographs block, so each such character flushes the word before it and
            // stands alone.
            unsigned value = ((c & 0x0F) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
                             (static_cast<unsigned char>(text[i + 2]) & 0x3F);
            if (value >= 0x4E00 && value <= 0x9FCC) {
                flush();
                if (pieces.size() < limit)
                    pieces.push_back(std::make_shared<TextPiece>(text.substr(i, length), document));
            } else {
                word.append(text, i, length);
            }
        } else {
            word.append(text, i, length);
        }
        // A run without blanks longer than any word is cut into pieces the text measurer takes quickly.
        if (word.size() >= kLongestWord)
            flush();
        i += length;
    }
    flush();
    return pieces;
}

void MovePieceToDocument(litehtml::element& piece, const std::shared_ptr<litehtml::document>& document)
{
    // dynamic_cast picks the piece's concrete type; an element of neither type is left as it is.
    if (auto* space = dynamic_cast<SpacePiece*>(&piece))
        space->MoveToDocument(document);
    else if (auto* text = dynamic_cast<TextPiece*>(&piece))
        text->MoveToDocument(document);
}

} // namespace os::browser
