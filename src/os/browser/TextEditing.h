// TextEditing: what typing does to the UTF-8 text of a text field (insert, delete, move the caret by a
// character or a line) and how a text area's text breaks into lines of a given width.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace os::browser::TextEditing {

// No limit on the length of a field's text.
inline constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);

// Caret positions are byte offsets that fall between characters. Each function takes any offset (clamped to
// the text) and gives one between characters.
std::size_t Previous(std::string_view text, std::size_t at);
std::size_t Next(std::string_view text, std::size_t at);
// The length as page script counts it (UTF-16 code units), which maxlength limits.
std::size_t ScriptLength(std::string_view text);
// The text with every line break taken out (what a single-line field holds).
std::string WithoutLineBreaks(std::string_view text);
// The text with CR LF and lone CR made LF (what a text area holds).
std::string NormalizeLineBreaks(std::string_view text);

// Inserts at the caret and moves the caret after what went in. With a limit, only as much goes in as keeps
// the text within it. False when nothing changed.
bool Insert(std::string& text, std::size_t& caret, std::string_view insert, std::size_t limit = kNoLimit);
// Backspace and Delete.
bool DeleteBackward(std::string& text, std::size_t& caret);
bool DeleteForward(std::string& text, std::size_t& caret);

// A line of wrapped text: the bytes [begin, end); the line break or the blanks it broke at are not in it.
struct Line {
    std::size_t begin = 0;
    std::size_t end = 0;
};
using Measure = std::function<int(std::string_view)>;
// The lines of `text` laid into `width` pixels: at each LF, and where a line would grow wider than `width`
// (after a blank when there is one on the line, else between characters). Never empty.
std::vector<Line> Wrap(std::string_view text, int width, const Measure& measure);
// The line that shows the caret (a caret where a wrapped line ends shows at the start of the next).
std::size_t LineOf(const std::vector<Line>& lines, std::size_t caret);
// The offset on `line` whose position is nearest to `x` pixels from the line's start.
std::size_t OffsetAtX(std::string_view text, const Line& line, int x, const Measure& measure);

} // namespace os::browser::TextEditing
