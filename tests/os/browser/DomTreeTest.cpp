// The element tree: parsing repairs broken markup, innerHTML writes back what it read, selectors pick the
// elements they name, and inline style declarations are read and replaced one by one.
#include "os/browser/DomDocument.h"
#include "os/browser/HtmlParser.h"
#include "os/browser/HtmlWriter.h"
#include "os/browser/Selector.h"

#include <gtest/gtest.h>

using namespace os::browser;

namespace {

TEST(DomTreeTest, BrokenMarkupAndBadBytesStillGiveAWholeDocument)
{
    DomDocument document;
    // The input mixes a lone 0xE9 byte, a div opened inside an unclosed p, b and i closed only by
    // </div>, and a tr outside any table.
    document.Load("<p id=a>caf\xe9 <div><b>bold <i>both</div><tr>stray");
    ASSERT_NE(document.Body(), nullptr);
    ASSERT_NE(document.Head(), nullptr);
    DomNode* a = document.ElementById("a");
    ASSERT_NE(a, nullptr);
    // The byte that is not UTF-8 became U+FFFD; the unclosed elements were closed.
    EXPECT_EQ(a->TextContent(), "caf\xEF\xBF\xBD ");
    // The div closes the p, and </div> closes the i and b inside it; the text after the stray tr
    // is wrapped in new b and i, so formatting still open is rebuilt, and the tr leaves no
    // element.
    EXPECT_EQ(HtmlWriter::Inner(*document.Body()),
              "<p id=\"a\">caf\xEF\xBF\xBD </p><div><b>bold <i>both</i></b></div><b><i>stray</i></b>");

    // Even empty input yields a body, so callers may take Body() as non-null after any Load.
    DomDocument empty;
    empty.Load("");
    EXPECT_NE(empty.Body(), nullptr);
}

TEST(DomTreeTest, Utf8SanitizingKeepsValidTextAndReplacesBadBytes)
{
    struct Case {
        std::string in;
        std::string out;
    };
    // Each bad byte becomes one U+FFFD (EF BF BD): the overlong pair gives two, the encoded
    // surrogate three, the cut-off three-byte sequence two for its two bytes, and the NUL byte
    // one.
    const Case cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},      // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // surrogate
        {"ab\xE2\x82", "ab\xEF\xBF\xBD\xEF\xBF\xBD"},  // truncated
        {std::string("a\0b", 3), "a\xEF\xBF\xBD" "b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HtmlParser::SanitizeUtf8(c.in), c.out);
}

TEST(DomTreeTest, SelectorsPickTheElementsTheyName)
{
    DomDocument document;
    document.Load("<div id=top class='a b'><p class=a>1</p><section><p class='a c' data-x=y>2</p></section></div>"
                  "<p id=last>3</p>");
    struct Case {
        const char* selector;
        const char* texts; // the matching elements' text, in document order
    };
    // ".a" also matches the div, whose text is "12" from both paragraphs; for "*" the div gives
    // "12" and the section "2" before its own p.
    const Case cases[] = {
        {"p", "1,2,3"},
        {".a", "12,1,2"},
        {"p.a", "1,2"},
        {"#top > p", "1"},
        {"#top p", "1,2"},
        {"div .c", "2"},
        {"[data-x]", "2"},
        {"[data-x=y]", "2"},
        {"[data-x='z']", ""},
        {"#last, .c", "2,3"},
        {"*", "12,1,2,2,3"},
        {"section > p.a.c", "2"},
    };
    for (const Case& c : cases) {
        auto selector = Selector::Parse(c.selector);
        ASSERT_TRUE(selector) << c.selector;
        std::string texts;
        // Elements(Body()) walks the descendants in document order without the body itself, which
        // is why "*" has no "123" entry.
        for (DomNode* element : document.Elements(document.Body())) {
            if (selector->Matches(*element))
                texts += (texts.empty() ? "" : ",") + element->TextContent();
        }
        EXPECT_EQ(texts, c.texts) << c.selector;
    }
    // Parse gives an empty result for empty input, a dangling combinator, a doubled dot, an
    // unclosed attribute, an empty list item, a pseudo-class and a bare '#'.
    for (const char* bad : {"", "p >", "..a", "[x", "a,,b", "p:hover", "#"})
        EXPECT_FALSE(Selector::Parse(bad)) << bad;
}

TEST(DomTreeTest, InlineStyleDeclarationsAreReadAndReplaced)
{
    DomDocument document;
    document.Load("<div id=d style='color: red; Margin-Left:4px'></div>");
    DomNode* d = document.ElementById("d");
    EXPECT_EQ(d->GetStyleProperty("color"), "red");
    EXPECT_EQ(d->GetStyleProperty("margin-left"), "4px");
    d->SetStyleProperty("color", "blue");
    // The names are matched without regard to case ("Margin-Left" was read as margin-left). An
    // empty value removes the declaration, a replaced one keeps its place, and a new one is added
    // at the end.
    d->SetStyleProperty("margin-left", "");
    d->SetStyleProperty("background-color", "#fff");
    EXPECT_EQ(*d->GetAttribute("style"), "color: blue; background-color: #fff;");
}

TEST(DomTreeTest, NodesCannotBeInsertedIntoThemselves)
{
    DomDocument document;
    document.Load("<div id=a><div id=b></div></div>");
    DomNode* a = document.ElementById("a");
    DomNode* b = document.ElementById("b");
    // Inserting an ancestor into its own descendant, or a node into itself, returns false and
    // leaves b under a.
    EXPECT_FALSE(b->InsertBefore(a, nullptr));
    EXPECT_FALSE(a->InsertBefore(a, nullptr));
    EXPECT_EQ(b->Parent(), a);
    // Moving a node takes it from its old parent.
    EXPECT_TRUE(document.Body()->InsertBefore(b, a));
    EXPECT_TRUE(a->Children().empty());
    EXPECT_EQ(document.Body()->Children().front(), b);
}

} // namespace
