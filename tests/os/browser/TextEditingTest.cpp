// Editing a field's UTF-8 text (insert within a limit, delete whole characters) and breaking a text area's
// text into lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/browser/TextEditing.h"

namespace te = os::browser::TextEditing;

namespace {

// One pixel per byte: line breaking is then easy to follow.
int Bytes(std::string_view text)
{
    return static_cast<int>(text.size());
}

std::vector<std::string> WrapToText(const std::string& text, int width)
{
    std::vector<std::string> out;
    for (const te::Line& line : te::Wrap(text, width, Bytes))
        out.push_back(text.substr(line.begin, line.end - line.begin));
    return out;
}

} // namespace

TEST(TextEditingTest, InsertKeepsWithinTheLimitCountingAsScriptDoes)
{
    struct Case {
        std::string text;
        std::size_t caret;
        std::string insert;
        std::size_t limit;
        std::string expected;
        std::size_t caretAfter;
    };
    const Case cases[] = {
        {"Ann", 3, "ie", te::kNoLimit, "Annie", 5},
        {"Ann", 1, "x", te::kNoLimit, "Axnn", 2},
        {"Ann", 3, "abc", 5, "Annab", 5},
        {"Ann", 3, "a", 3, "Ann", 3},                             // full: nothing goes in
        {"ab", 2, "\xC3\xA9\xC3\xA9", 3, "ab\xC3\xA9", 4},        // whole characters only
        {"ab", 2, "\xF0\x9F\x98\x80", 3, "ab", 2},                // an emoji is two code units
        {"ab", 99, "c", te::kNoLimit, "abc", 3},                  // a caret past the end is at the end
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        std::size_t caret = c.caret;
        te::Insert(text, caret, c.insert, c.limit);
        EXPECT_EQ(text, c.expected) << c.text << " + " << c.insert;
        EXPECT_EQ(caret, c.caretAfter) << c.text << " + " << c.insert;
    }
}

TEST(TextEditingTest, DeletionAndCaretMovesTakeWholeCharacters)
{
    std::string text = "a\xC3\xA9z"; // a, e acute (two bytes), z
    std::size_t caret = 3;
    EXPECT_TRUE(te::DeleteBackward(text, caret));
    EXPECT_EQ(text, "az");
    EXPECT_EQ(caret, 1u);
    EXPECT_TRUE(te::DeleteForward(text, caret));
    EXPECT_EQ(text, "a");
    EXPECT_FALSE(te::DeleteForward(text, caret)); // Delete at the end does nothing
    caret = 0;
    EXPECT_FALSE(te::DeleteBackward(text, caret));

    std::string word = "x\xE2\x82\xACy"; // x, euro sign (three bytes), y
    EXPECT_EQ(te::Next(word, 1), 4u);
    EXPECT_EQ(te::Previous(word, 4), 1u);
    EXPECT_EQ(te::Previous(word, 0), 0u);
    EXPECT_EQ(te::Next(word, word.size()), word.size());
    EXPECT_EQ(te::ScriptLength(word), 3u);
}

TEST(TextEditingTest, LineBreaksAreCleanedForEachKindOfField)
{
    EXPECT_EQ(te::WithoutLineBreaks("a\r\nb\nc"), "abc");
    EXPECT_EQ(te::NormalizeLineBreaks("a\r\nb\rc\n"), "a\nb\nc\n");
}

TEST(TextEditingTest, WrapBreaksAtBlanksThenBetweenCharacters)
{
    struct Case {
        std::string text;
        int width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"hello world foo", 11, {"hello world", "foo"}},
        {"hello world foo", 15, {"hello world foo"}},
        {"hello   world", 8, {"hello", "world"}}, // blanks at the break hang
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},   // a word wider than the line breaks anywhere
        {"ab\n\ncd", 10, {"ab", "", "cd"}},
        {"", 10, {""}},
        {"ab\n", 10, {"ab", ""}},
        {"word ", 4, {"word"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrapToText(c.text, c.width), c.lines) << c.text << " in " << c.width;
}

TEST(TextEditingTest, CaretFindsItsLineAndNearestOffset)
{
    std::string text = "hello world foo";
    std::vector<te::Line> lines = te::Wrap(text, 11, Bytes);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(te::LineOf(lines, 3), 0u);
    EXPECT_EQ(te::LineOf(lines, 11), 0u);
    EXPECT_EQ(te::LineOf(lines, 12), 1u); // where the wrapped line starts
    EXPECT_EQ(te::LineOf(lines, 15), 1u);
    EXPECT_EQ(te::OffsetAtX(text, lines[0], 4, Bytes), 4u);
    EXPECT_EQ(te::OffsetAtX(text, lines[0], -3, Bytes), 0u);
    EXPECT_EQ(te::OffsetAtX(text, lines[1], 50, Bytes), 15u);
}
