/*
 * Tests that CXmlNestingScan::Scan measures nesting in raw text without building a tree. The depth
 * it reports is the most elements open at once, and empty elements do not count. For example,
 * "<r><a><b><c/></b></a></r>" keeps r, a and b open together, so its depth is 3. The second test
 * checks that a limit stops the scan at the first start tag that goes past it, and that the scan
 * reports that tag's offset, row and column.
 */
#include "config/XmlNestingScan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(XmlNestingScanTest, DepthAsTheParserWouldNest)
{
    struct Case {
        const char* what;
        std::string text;
        size_t depth;
    };
    const Case cases[] = {
        {"nothing", "", 0},
        {"text only", "no markup > here", 0},
        {"one element", "<a/>", 0},
        {"siblings", "<r><a/><b></b><c>t</c></r>", 2},
        {"nested", "<r><a><b><c/></b></a></r>", 3},
        {"declaration and comment", "<?xml version=\"1.0\"?><!-- <a><b><c> --><r/>", 0},
        {"CDATA holds no elements", "<r><![CDATA[<a><b><c>]]></r>", 1},
        {"quoted '>' and '/>'", "<r a=\">\" b='/>'><s/></r>", 1},
        {"unquoted value before '/>'", "<r a=x/><s/>", 0},
        {"'/ >' is not an empty element", "<r/ ><s>", 2},
        {"an unknown construct ends at its '>'", "<?pi><a><b>?>", 2},
        {"doctype", "<!DOCTYPE r><r><a/></r>", 1},
        {"stray '<'", "< a><1><r>", 1},
        {"UTF-8 name", "<\xC3\xA9l\xC3\xA9ment><x/></\xC3\xA9l\xC3\xA9ment>", 1},
        {"a NUL ends the text", std::string("<r>\0<a><b>", 10), 1},
        {"unclosed comment", "<r><!-- <a><b>", 1},
        {"unterminated quote", "<r a=\"<b><c>", 1},
        {"end tags never go below zero", "</a></b><r><s>", 2},
    };
    for (const Case& c : cases) {
        // A limit of 100 is far above every case's depth, so withinLimit must hold and only the
        // measured depth is compared.
        auto result = CXmlNestingScan::Scan(c.text, 100);
        EXPECT_TRUE(result.withinLimit) << c.what;
        EXPECT_EQ(result.depth, c.depth) << c.what;
    }
}

TEST(XmlNestingScanTest, StopsAtTheFirstElementOverTheLimitAndSaysWhere)
{
    // Trace: r opens depth 1, a depth 2, b depth 3, the empty c adds nothing, and d reaches 4. A
    // limit of 4 passes, while a limit of 3 stops at "<d>" on row 4, column 5, after its four
    // leading spaces.
    const std::string text = "<r>\n  <a>\n    <b><c/>\n    <d>";
    auto atLimit = CXmlNestingScan::Scan(text, 4);
    EXPECT_TRUE(atLimit.withinLimit);
    EXPECT_EQ(atLimit.depth, 4u);

    auto over = CXmlNestingScan::Scan(text, 3);
    EXPECT_FALSE(over.withinLimit);
    EXPECT_EQ(over.depth, 4u);
    EXPECT_EQ(over.offset, text.find("<d>"));
    EXPECT_EQ(over.row, 4);
    EXPECT_EQ(over.column, 5);
}

} // namespace
