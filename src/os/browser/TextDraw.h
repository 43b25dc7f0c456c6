// TextDraw: how the words and blanks of a page's text are measured and drawn beyond what litehtml does:
// letter-spacing, and the ellipsis that ends a line cut short by a box with text-overflow: ellipsis.
#pragma once

#include <litehtml/litehtml.h>

#include <string>

namespace os::browser {

// The letter-spacing a piece of text takes from its element's style, in pixels (0 for normal).
int LetterSpacing(const litehtml::element& piece);
// The width of `text`, `width` wide without spacing, with `spacing` added after each of its characters.
int SpacedWidth(int width, const std::string& text, int spacing);
// Draws a word or a blank (as litehtml's el_text::draw does, letter by letter when spaced): cut short with an
// ellipsis, or left out, where its line overflows a box with overflow other than visible and text-overflow:
// ellipsis.
void DrawTextPiece(litehtml::element& piece, const std::string& text, int spacing, bool drawSpaces,
                   litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip);

} // namespace os::browser
