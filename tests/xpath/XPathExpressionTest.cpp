/*
 * Checks XPathExpression against one shared TinyXML document. Select compiles an absolute,
 * child-only path and fills a node vector in document order. Compile refuses anything outside that
 * subset with a message and a byte position, and a failed Select must leave its output vector
 * untouched. Predicates are attached to a compiled expression by step index and applied by
 * Evaluate, and empty or rootless documents must select nothing without an error.
 */
#include "xpath/XPathExpression.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <vector>

namespace {

// Returns the document by value; a parse error only fails the current test non-fatally, with
// TinyXML's description, and the caller goes on with whatever was parsed.
TiXmlDocument Parse(const char* text)
{
    TiXmlDocument document;
    document.Parse(text, nullptr, TIXML_ENCODING_UTF8);
    EXPECT_FALSE(document.Error()) << document.ErrorDesc();
    return document;
}

// The "id" attribute of each selected element, or the node's value for anything else.
std::vector<std::string> Ids(const std::vector<const TiXmlNode*>& nodes)
{
    std::vector<std::string> ids;
    for (const TiXmlNode* node : nodes) {
        const TiXmlElement* element = node->ToElement();
        const char* id = element ? element->Attribute("id") : nullptr;
        // Elements without an id, and text or comment nodes, fall back to their value, so a
        // wrongly selected text node would show up by its text.
        ids.push_back(id ? id : node->ValueStr());
    }
    return ids;
}

// A1 mixes a text node and a comment among its B children and nests a B inside a B, so a child
// step must skip non-elements and must not descend; the comment before Root sits at document level
// beside it.
const char* const kDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- a comment before the root -->
<Root id="root">
    <A id="a1">text<B id="a1b1"/><!-- c --><B id="a1b2"><B id="a1b2b"/></B></A>
    <C id="c"><B id="cb"/></C>
    <A id="a2"><B id="a2b1"/></A>
    <é id="e"><ü-x.y id="u"/></é>
</Root>)";

TEST(XPathExpressionTest, ChildPathsSelectElementsInDocumentOrder)
{
    const TiXmlDocument document = Parse(kDocument);
    struct Case {
        const char* path;
        std::vector<std::string> ids;
    };
    // Whitespace around slashes and names is ignored, as the tab case shows, and a path that
    // matches nothing still succeeds with an empty list.
    const Case cases[] = {
        {"/Root", {"root"}},
        {"/Root/A", {"a1", "a2"}},
        {"/Root/A/B", {"a1b1", "a1b2", "a2b1"}},
        {"/Root/A/B/B", {"a1b2b"}},
        {"/Root/C/B", {"cb"}},
        {"/Root/\xC3\xA9/\xC3\xBC-x.y", {"u"}},
        {"  / Root /\tA / B ", {"a1b1", "a1b2", "a2b1"}},
        // Names are compared exactly.
        {"/root", {}},
        {"/Root/a", {}},
        {"/A", {}},
        {"/Root/A/B/B/B", {}},
        {"/Root/Missing/B", {}},
    };
    for (const Case& c : cases) {
        std::vector<const TiXmlNode*> nodes;
        XPathError error;
        ASSERT_TRUE(XPathExpression::Select(document, c.path, nodes, error)) << c.path << ": " << error.message;
        EXPECT_EQ(Ids(nodes), c.ids) << c.path;
    }
}

TEST(XPathExpressionTest, AnythingOutsideTheSubsetIsRefusedWithItsPlace)
{
    struct Case {
        const char* path;
        const char* message;
        size_t position;
    };
    // Positions are byte offsets of the offending token after blanks are skipped: in "/Root/A =
    // 'x'" offset 7 is the space and 8 the '=', and in "//A" offset 1 is the second slash.
    const Case cases[] = {
        {"", "the expression is empty", 0},
        {"   ", "the expression is empty", 3},
        {"Root/A", "only absolute paths are supported", 0},
        {"/", "the path ends where an element name is expected", 1},
        {"/Root/", "the path ends where an element name is expected", 6},
        {"//A", "'//' (descendants) is not supported", 1},
        {"/Root//A", "'//' (descendants) is not supported", 6},
        {"/Root/.", "'.' (self) is not supported", 6},
        {"/Root/..", "'..' (parent) is not supported", 6},
        {"/Root/@id", "attributes are not supported", 6},
        {"/Root/*", "'*' (any element) is not supported", 6},
        {"/Root/A[1]", "predicates are not supported", 7},
        {"/Root/text()", "functions and node tests are not supported", 6},
        {"/Root/child::A", "axes other than the child axis written as '/' are not supported", 6},
        {"/ns:Root", "namespace prefixes are not supported", 3},
        {"/Root | /A", "unexpected text after a step", 6},
        {"/Root/A = 'x'", "unexpected text after a step", 8},
        {"/Root/1A", "an element name is expected", 6},
        {"/Root/$v", "variables are not supported", 6},
        {"/Root/'A'", "literals are not supported", 6},
        {"/(Root)", "grouping is not supported", 1},
        {"/Root/&amp;", "an element name is expected", 6},
    };
    const TiXmlDocument document = Parse(kDocument);
    for (const Case& c : cases) {
        XPathExpression expression;
        XPathError error;
        EXPECT_FALSE(XPathExpression::Compile(c.path, expression, error)) << c.path;
        EXPECT_EQ(error.message, c.message) << c.path;
        EXPECT_EQ(error.position, c.position) << c.path;
        // Seeded with one node so the check below can see whether a failed Select touched the
        // output.
        std::vector<const TiXmlNode*> nodes{&document};
        EXPECT_FALSE(XPathExpression::Select(document, c.path, nodes, error)) << c.path;
        EXPECT_EQ(nodes.size(), 1u) << "the output is left alone on failure: " << c.path;
    }
}

// Keeps the node at one position of its step's set.
class PositionPredicate : public XPathPredicate {
public:
    explicit PositionPredicate(size_t position) : m_position(position) {}
    // Positions count from 1 within the set, so PositionPredicate(1) keeps the first node.
    bool Keeps(const TiXmlNode&, size_t position, size_t) const override { return position == m_position; }

private:
    size_t m_position;
};

// Keeps the last node of the set.
class LastPredicate : public XPathPredicate {
public:
    bool Keeps(const TiXmlNode&, size_t position, size_t size) const override { return position == size; }
};

TEST(XPathExpressionTest, PredicatesFilterEachStepPerContextNode)
{
    const TiXmlDocument document = Parse(kDocument);
    XPathExpression expression;
    XPathError error;
    ASSERT_TRUE(XPathExpression::Compile("/Root/A/B", expression, error));
    // Step indexes start at 0, so a three-step path has no step 3 and the predicate is refused.
    EXPECT_FALSE(expression.AddPredicate(3, std::make_shared<LastPredicate>()));
    // B[last()] under each A: the position counts within each A's children, as XPath counts it.
    ASSERT_TRUE(expression.AddPredicate(2, std::make_shared<LastPredicate>()));
    // A1's child Bs are a1b1 and a1b2, so its last is a1b2 (a1b2b is a grandchild); a2 has only
    // a2b1.
    EXPECT_EQ(Ids(expression.Evaluate(document)), (std::vector<std::string>{"a1b2", "a2b1"}));
    // A second predicate sees only what the first kept.
    ASSERT_TRUE(expression.AddPredicate(2, std::make_shared<PositionPredicate>(1)));
    // After last() each A keeps one B, so position 1 keeps that same B and the result is
    // unchanged.
    EXPECT_EQ(Ids(expression.Evaluate(document)), (std::vector<std::string>{"a1b2", "a2b1"}));
    ASSERT_TRUE(expression.AddPredicate(1, std::make_shared<PositionPredicate>(2)));
    // Step 1 is A: Root's A children are a1 and a2, and position 2 keeps a2, leaving only a2b1; C
    // is not counted because the step names A.
    EXPECT_EQ(Ids(expression.Evaluate(document)), (std::vector<std::string>{"a2b1"}));
}

TEST(XPathExpressionTest, EmptyAndRootlessDocuments)
{
    TiXmlDocument empty;
    std::vector<const TiXmlNode*> nodes;
    XPathError error;
    // A default-constructed document has no children, yet Select succeeds with an empty result.
    ASSERT_TRUE(XPathExpression::Select(empty, "/Root/A", nodes, error));
    EXPECT_TRUE(nodes.empty());

    const TiXmlDocument commentOnly = Parse("<!-- only a comment -->");
    ASSERT_TRUE(XPathExpression::Select(commentOnly, "/Root", nodes, error));
    EXPECT_TRUE(nodes.empty());
}

} // namespace
