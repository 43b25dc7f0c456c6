/*
 * Draws litehtml's text pieces through the document container, applying CSS letter-spacing and a
 * text-overflow ellipsis. LetterSpacing and SpacedWidth give the spacing and the width it adds.
 * DrawTextPiece asks EllipsisFit whether its piece shows whole, cut or not at all. It then draws
 * either the whole text or the characters that fit, followed by kEllipsis. Spaced text is drawn
 * one character at a time because draw_text takes no spacing.
 */
#include "os/browser/TextDraw.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "os/browser/LayoutStyle.h"
#include "os/browser/TagAccess.h"

namespace os::browser {

namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";
// Letter spacing beyond this is held at it: wider gaps show nothing more and only risk overflowing widths.
constexpr int kLargestSpacing = 1000;

// The characters of UTF-8 text, each as its own string.
std::vector<std::string> Characters(const std::string& text)
{
    std::vector<std::string> characters;
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length of a UTF-8 sequence. A byte that leads none is taken
        // alone, and a sequence cut off by the end is shortened so substr stays within the text.
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        length = std::min(length, text.size() - i);
        characters.push_back(text.substr(i, length));
        i += length;
    }
    return characters;
}

std::size_t CountCharacters(const std::string& text)
{
    // Counts the bytes that are not UTF-8 continuation bytes, which is one per character.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

enum class Fit { Whole, Cut, Hidden };

// How much of a piece shows before the ellipsis of its line: all of it, `room` pixels of it, or none. `blank` is
// how far left of the piece the blanks just before it begin: an ellipsis right after them goes where they start.
Fit EllipsisFit(litehtml::element& piece, int ellipsisWidth, int& room, int& blank)
{
    // The box whose lines hold the piece: its nearest ancestor that is not inline.
    int offset = 0;
    // The x of each inline ancestor is added, bringing the piece into the block's coordinates.
    litehtml::element::ptr block = piece.parent();
    while (block && block->get_display() == litehtml::display_inline) {
        offset += block->get_position().x;
        block = block->parent();
    }
    if (!block || block->get_overflow() == litehtml::overflow_visible)
        return Fit::Whole;
    const char* overflow = block->get_style_property("text-overflow", false, nullptr);
    if (!overflow || std::strstr(overflow, "ellipsis") == nullptr)
        return Fit::Whole;
    // For example, a block 200 wide with an ellipsis 12 wide gives a limit of 188. A piece at 150
    // with width 50 ends at 200, past the limit but not past the block.
    const int width = block->get_position().width;
    const int left = piece.get_position().x + offset;
    const int right = left + piece.get_position().width;
    const int limit = width - ellipsisWidth;
    if (right <= limit)
        return Fit::Whole;
    if (left >= width)
        return Fit::Hidden; // clipped anyway
    // Only a line that overflows gets an ellipsis: find its right end among the pieces placed on it.
    litehtml::box* line = TagAccess::PlacedIn(piece);
    // A depth-first walk through inline descendants finds the rightmost end of every piece on the
    // same line box, and the extent of each blank on it.
    int lineRight = right;
    std::vector<std::pair<int, int>> blanks;
    std::vector<std::pair<litehtml::element*, int>> stack;
    for (std::size_t i = block->get_children_count(); i-- > 0;)
        stack.emplace_back(block->get_child(static_cast<int>(i)).get(), 0);
    while (!stack.empty()) {
        auto [element, shift] = stack.back();
        stack.pop_back();
        if (element->get_display() == litehtml::display_inline) {
            for (std::size_t i = element->get_children_count(); i-- > 0;)
                stack.emplace_back(element->get_child(static_cast<int>(i)).get(), shift + element->get_position().x);
        } else if (line && TagAccess::PlacedIn(*element) == line && !element->skip()) {
            lineRight = std::max(lineRight, shift + element->get_position().right());
            if (element->is_white_space())
                blanks.emplace_back(shift + element->get_position().left(), shift + element->get_position().right());
        }
    }
    // A line that fits the block keeps all its text, even when one piece passes the limit.
    if (lineRight <= width)
        return Fit::Whole;
    if (left > limit)
        return Fit::Hidden;
    room = limit - left;
    int start = left;
    // Walks left through blanks that end exactly where the last one began: blanks at 130-140 and
    // 140-150 before a piece at 150 give blank 20.
    for (bool moved = true; moved;) {
        auto before = std::find_if(blanks.begin(), blanks.end(), [&](const auto& b) { return b.second == start && b.first < start; });
        moved = before != blanks.end();
        if (moved)
            start = before->first;
    }
    blank = left - start;
    return Fit::Cut;
}

} // namespace

int LetterSpacing(const litehtml::element& piece)
{
    const char* value = piece.get_style_property("letter-spacing", true, "normal");
    auto parent = piece.parent();
    auto* tag = dynamic_cast<const litehtml::html_tag*>(parent.get());
    if (!value || !tag)
        return 0;
    litehtml::css_length length;
    length.fromString(value, "normal");
    if (length.is_predefined() || length.units() == litehtml::css_units_percentage)
        return 0;
    // The length is resolved against the piece's parent box. Normal and percentages give no
    // spacing, and the clamp holds the result within kLargestSpacing either way.
    return std::clamp(LengthInPixels(length, *tag, 0), -kLargestSpacing, kLargestSpacing);
}

int SpacedWidth(int width, const std::string& text, int spacing)
{
    if (spacing == 0)
        return width;
    // One spacing is added per character, in long long so that a large count cannot overflow:
    // width 40, four characters and spacing 3 give 52.
    long long spaced = width + static_cast<long long>(spacing) * static_cast<long long>(CountCharacters(text));
    return static_cast<int>(std::clamp<long long>(spaced, 0, INT_MAX / 4));
}

void DrawTextPiece(litehtml::element& piece, const std::string& text, int spacing, bool drawSpaces,
                   litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip)
{
    litehtml::position position = piece.get_position();
    position.x += x;
    position.y += y;
    auto parent = piece.parent();
    auto document = piece.get_document();
    if (!parent || !document || !position.does_intersect(clip))
        return;
    litehtml::document_container* container = document->container();
    litehtml::uint_ptr font = parent->get_font();
    litehtml::web_color color = parent->get_color("color", true, document->get_def_color());
    // A white-space piece is drawn only with drawSpaces, yet it still takes part in the ellipsis
    // placement below.
    const bool shows = !piece.is_white_space() || drawSpaces;

    auto widthOf = [&](const std::string& characters) {
        return SpacedWidth(container->text_width(characters.c_str(), font), characters, spacing);
    };
    // Draws `characters` from `left`, letter by letter when spaced; returns where it ended.
    auto draw = [&](const std::string& characters, int left) {
        if (spacing == 0) {
            litehtml::position at = position;
            at.x = left;
            container->draw_text(hdc, characters.c_str(), font, color, at);
            return left + container->text_width(characters.c_str(), font);
        }
        for (const std::string& character : Characters(characters)) {
            litehtml::position at = position;
            at.x = left;
            container->draw_text(hdc, character.c_str(), font, color, at);
            // Each character advances by its own width plus the spacing, matching the sum that
            // widthOf counts.
            left += container->text_width(character.c_str(), font) + spacing;
        }
        return left;
    };

    int room = 0;
    int blank = 0;
    switch (EllipsisFit(piece, widthOf(kEllipsis), room, blank)) {
    case Fit::Whole:
        if (shows)
            draw(text, position.x);
        return;
    case Fit::Hidden:
        return;
    case Fit::Cut:
        break;
    }
    std::string shown;
    int shownWidth = 0;
    if (shows) {
        // Characters are kept while the running spaced width stays within `room`; the first
        // character that passes it ends the text.
        for (const std::string& character : Characters(text)) {
            shownWidth += widthOf(character);
            if (shownWidth > room)
                break;
            shown += character;
        }
    }
    // The ellipsis follows the drawn characters. When none show, it moves back over the preceding
    // blanks to where they begin.
    draw(kEllipsis, shown.empty() ? position.x - blank : draw(shown, position.x));
}

} // namespace os::browser
