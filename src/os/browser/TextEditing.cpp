/*
 * Edits UTF-8 text one whole character at a time and breaks it into lines of a given pixel width.
 * Caret moves, inserts and deletes all step through Previous and Next, which skip continuation
 * bytes so that offsets land between characters. Wrap splits the text at each LF and passes each
 * paragraph to WrapParagraph. WrapParagraph prefers to break after blanks and falls back to
 * FitCharacters, a binary search between characters. LineOf and OffsetAtX map a caret or a pixel x
 * back onto those lines, so they need the same Measure that the wrap used.
 */
#include "os/browser/TextEditing.h"

#include <algorithm>

namespace os::browser::TextEditing {

namespace {

// A UTF-8 continuation byte has the bit pattern 10xxxxxx, so masking with 0xC0 and comparing with
// 0x80 picks out exactly those bytes.
bool IsContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Every character boundary of [begin, end], in order.
std::vector<std::size_t> Boundaries(std::string_view text, std::size_t begin, std::size_t end)
{
    std::vector<std::size_t> at;
    for (std::size_t i = begin; i < end; i = Next(text, i))
        at.push_back(i);
    // end is pushed even when the loop adds nothing, so the list is never empty: begin == end
    // gives just {end}.
    at.push_back(end);
    return at;
}

// No line holds more bytes than this for a width (every character is at least a pixel wide and at most four
// bytes long): what breaking a line looks at stays in proportion to the line, however long the text.
std::size_t Reach(int width)
{
    // Example: a width of 10 pixels gives a reach of 44 bytes.
    return static_cast<std::size_t>(width) * 4 + 4;
}

// The longest run from `begin` that fits `width`, broken between characters (at least one character).
std::size_t FitCharacters(std::string_view text, std::size_t begin, std::size_t end, int width, const Measure& measure)
{
    // end is cut to the character boundary just past begin + Reach(width), which keeps the
    // boundary list and the search short on a long paragraph.
    end = std::min(end, Next(text, std::min(begin + Reach(width), text.size())));
    std::vector<std::size_t> at = Boundaries(text, begin, end);
    // low starts at 1, not 0, so a first character wider than width is still taken and the wrap
    // always moves forward.
    std::size_t low = 1;
    std::size_t high = at.size() - 1;
    while (low < high) {
        // Rounding middle up means low = middle always changes low, so the loop cannot stall when
        // high is low + 1.
        std::size_t middle = (low + high + 1) / 2;
        if (measure(text.substr(begin, at[middle] - begin)) <= width)
            low = middle;
        else
            high = middle - 1;
    }
    return at[low];
}

void WrapParagraph(std::string_view text, std::size_t begin, std::size_t end, int width, const Measure& measure,
                   std::vector<Line>& lines)
{
    // An empty paragraph (two LFs in a row, or text ending in LF) still gives one empty line for
    // the caret to sit on.
    if (begin == end) {
        lines.push_back({begin, end});
        return;
    }
    std::size_t lineBegin = begin;
    while (lineBegin < end) {
        std::size_t reach = std::min(end, lineBegin + Reach(width));
        // The whole rest is measured at once only when it lies within reach; otherwise it is
        // measured piece by piece below.
        if (reach == end && measure(text.substr(lineBegin, end - lineBegin)) <= width) {
            lines.push_back({lineBegin, end});
            return;
        }
        // The last place after a blank where the line still fits.
        std::size_t fitEnd = std::string_view::npos;
        std::size_t nextBegin = end;
        // Blanks at a break hang past the line's end; the next line starts after them.
        for (std::size_t i = lineBegin + 1; i <= reach; ++i) {
            // A break candidate is the end of a run of blanks: the byte before i is blank, and the
            // byte at i is not blank or is the paragraph's end.
            if (!IsBlank(text[i - 1]) || (i < end && IsBlank(text[i])))
                continue;
            std::size_t contentEnd = i;
            // contentEnd backs over the whole run of blanks, so the line excludes its trailing
            // blanks while nextBegin = i skips them.
            while (contentEnd > lineBegin && IsBlank(text[contentEnd - 1]))
                --contentEnd;
            // Blanks at the very start of the line are no break point, so leading blanks stay on
            // the line.
            if (contentEnd == lineBegin)
                continue;
            // The scan stops at the first break that no longer fits, on the assumption that later
            // breaks are only wider. Example: with "ab cd", where "ab cd" is too wide but "ab"
            // fits, the lines are [0,2) and [3,5).
            if (measure(text.substr(lineBegin, contentEnd - lineBegin)) > width)
                break;
            fitEnd = contentEnd;
            nextBegin = i;
        }
        // No break after a blank fits (a single long word, or a first word wider than width), so
        // the line is cut between characters and the next line starts at the cut with nothing
        // skipped.
        if (fitEnd == std::string_view::npos) {
            std::size_t cut = FitCharacters(text, lineBegin, end, width, measure);
            lines.push_back({lineBegin, cut});
            lineBegin = cut;
            continue;
        }
        lines.push_back({lineBegin, fitEnd});
        lineBegin = nextBegin;
    }
}

} // namespace

std::size_t Previous(std::string_view text, std::size_t at)
{
    // Offsets past the end are clamped first, so a huge offset gives the start of the last
    // character.
    at = std::min(at, text.size());
    if (at == 0)
        return 0;
    --at;
    // The loop stops at 0 even when the text begins with stray continuation bytes.
    while (at > 0 && IsContinuation(text[at]))
        --at;
    return at;
}

std::size_t Next(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        return text.size();
    ++at;
    while (at < text.size() && IsContinuation(text[at]))
        ++at;
    return at;
}

std::size_t ScriptLength(std::string_view text)
{
    // Counts one per lead byte and two for a four-byte lead: "é" (2 bytes) counts 1, and a 4-byte
    // emoji counts 2.
    std::size_t length = 0;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (IsContinuation(c))
            continue;
        // A character beyond the basic plane is two UTF-16 code units.
        length += byte >= 0xF0 ? 2 : 1;
    }
    return length;
}

std::string WithoutLineBreaks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\r' && c != '\n')
            out += c;
    }
    return out;
}

std::string NormalizeLineBreaks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
            continue;
        }
        out += '\n';
        // CR followed by LF is one break, so the LF is skipped: "a\r\nb" becomes "a\nb", not
        // "a\n\nb".
        if (i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
    }
    return out;
}

bool Insert(std::string& text, std::size_t& caret, std::string_view insert, std::size_t limit)
{
    // The caret is clamped before use, so a stale caret past the end inserts at the end.
    caret = std::min(caret, text.size());
    std::size_t room = insert.size();
    if (limit != kNoLimit) {
        std::size_t length = ScriptLength(text);
        if (length >= limit)
            return false;
        // Take whole characters while they fit.
        std::size_t left = limit - length;
        // room grows to the byte length of the longest prefix of whole characters that fits, so a
        // four-byte character never gets in on one remaining unit. Example: limit 5, text of
        // length 4, insert "ab": left is 1, "a" uses it, room is 1.
        room = 0;
        while (room < insert.size()) {
            std::size_t next = Next(insert, room);
            std::size_t units = ScriptLength(insert.substr(room, next - room));
            if (units > left)
                break;
            left -= units;
            room = next;
        }
    }
    // Nothing fits, or insert is empty: the text stays unchanged.
    if (room == 0)
        return false;
    text.insert(caret, insert.substr(0, room));
    caret += room;
    return true;
}

bool DeleteBackward(std::string& text, std::size_t& caret)
{
    caret = std::min(caret, text.size());
    if (caret == 0)
        return false;
    // Erases the whole character before the caret, so one Backspace removes every byte of a
    // multi-byte character.
    std::size_t from = Previous(text, caret);
    text.erase(from, caret - from);
    caret = from;
    return true;
}

bool DeleteForward(std::string& text, std::size_t& caret)
{
    caret = std::min(caret, text.size());
    if (caret >= text.size())
        return false;
    // Erases up to the next character boundary, and the caret stays where it was.
    text.erase(caret, Next(text, caret) - caret);
    return true;
}

std::vector<Line> Wrap(std::string_view text, int width, const Measure& measure)
{
    std::vector<Line> lines;
    // A width below 1 is raised to 1 so that Reach and the fit tests always allow progress.
    width = std::max(width, 1);
    std::size_t begin = 0;
    while (true) {
        // Each LF ends a paragraph and belongs to no line: "a\n" gives [0,1) and an empty line at
        // 2, and empty text gives one empty line.
        std::size_t end = text.find('\n', begin);
        if (end == std::string_view::npos) {
            WrapParagraph(text, begin, text.size(), width, measure, lines);
            break;
        }
        WrapParagraph(text, begin, end, width, measure, lines);
        begin = end + 1;
    }
    return lines;
}

std::size_t LineOf(const std::vector<Line>& lines, std::size_t caret)
{
    // Scans back from the last line to the first one that begins at or before the caret. A caret
    // inside the blanks skipped at a break therefore maps to the earlier line.
    for (std::size_t i = lines.size(); i-- > 0;) {
        if (lines[i].begin <= caret)
            return i;
    }
    return 0;
}

std::size_t OffsetAtX(std::string_view text, const Line& line, int x, const Measure& measure)
{
    // An x at or left of the start, or an empty line, gives the line's start.
    if (x <= 0 || line.begin >= line.end)
        return line.begin;
    std::vector<std::size_t> at = Boundaries(text, line.begin, line.end);
    // The last boundary at or left of x, then whichever of it and the next is nearer.
    std::size_t low = 0;
    std::size_t high = at.size() - 1;
    while (low < high) {
        std::size_t middle = (low + high + 1) / 2;
        if (measure(text.substr(line.begin, at[middle] - line.begin)) <= x)
            low = middle;
        else
            high = middle - 1;
    }
    // An x at or beyond the last boundary's width gives the line's end.
    if (low + 1 >= at.size())
        return at[low];
    int left = measure(text.substr(line.begin, at[low] - line.begin));
    int right = measure(text.substr(line.begin, at[low + 1] - line.begin));
    // A tie goes left. Example: boundaries at 10px and 18px: x = 14 gives the left offset (4 <=
    // 4), and x = 15 gives the right one (5 > 3).
    return x - left <= right - x ? at[low] : at[low + 1];
}

} // namespace os::browser::TextEditing
