// The XML reader: the nesting bound counted by the reading that builds the tree, the tree TinyXML would build,
// and the texts refused before or while they are read.
#include "config/XmlReader.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <string>

namespace {

std::string Repeated(const std::string& text, int times)
{
    std::string out;
    out.reserve(text.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// The document printed back, so a case can state the whole tree it expects.
std::string Printed(const TiXmlDocument& document)
{
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    document.Accept(&printer);
    return printer.Str();
}

} // namespace

TEST(XmlReaderTest, DepthIsCountedAsTheDocumentNests)
{
    struct Case {
        const char* what;
        std::string text;
        std::size_t depth;
    };
    const Case cases[] = {
        {"one element", "<a/>", 1},
        {"siblings", "<r><a/><b></b><c>t</c></r>", 2},
        {"nested", "<r><a><b><c/></b></a></r>", 4},
        {"declaration and comment hold no elements", "<?xml version=\"1.0\"?><!-- <a><b><c> --><r/>", 1},
        {"CDATA holds no elements", "<r><![CDATA[<a><b><c>]]></r>", 1},
        {"a processing instruction holds no elements", "<r><?pi <a><b><c> ?></r>", 1},
        {"quoted '>' and '/>'", "<r a=\">\" b='/>'><s/></r>", 2},
        {"UTF-8 names", "<\xC3\xA9l\xC3\xA9ment><x/></\xC3\xA9l\xC3\xA9ment>", 2},
    };
    for (const Case& c : cases) {
        TiXmlDocument document;
        XmlReadProblem problem;
        EXPECT_TRUE(CXmlReader::Read(c.text, c.depth, document, problem)) << c.what << ": " << problem.description;
        EXPECT_FALSE(CXmlReader::Read(c.text, c.depth - 1, document, problem)) << c.what;
        EXPECT_TRUE(problem.tooDeep) << c.what << ": " << problem.description;
        EXPECT_EQ(document.RootElement(), nullptr) << c.what << ": a refused text leaves no tree";
    }
}

// Elements hidden in every construct the reader knows, 200,000 of them: whatever the construct holds, the
// depth that counts is the depth of the tree, and a text that nests deeper than the bound is refused as soon as
// it does, however it hides it.
TEST(XmlReaderTest, NestingHiddenInAnyConstructIsCountedAsItIsRead)
{
    struct Case {
        const char* what;
        std::string level; // opens one element and hides a closing tag in the construct
        bool wellFormed;   // with its closing tags added, the text is XML
    };
    const Case cases[] = {
        {"declaration", "<a><?xml version=\"></a>\"?>", false},
        {"processing instruction", "<a><?pi ></a>?>", true},
        {"comment", "<a><!-- ></a> -->", true},
        {"CDATA section", "<a><![CDATA[></a>]]>", true},
        {"document type declaration", "<a><!DOCTYPE a [<!ENTITY e \"></a>\">]>", false},
        {"attribute value", "<a x='/></a>'>", false},
        {"attribute value without a '<'", "<a x='/>'>", true},
    };
    for (const Case& c : cases) {
        TiXmlDocument document;
        XmlReadProblem problem;
        EXPECT_FALSE(CXmlReader::Read(Repeated(c.level, 200000), 512, document, problem)) << c.what;
        EXPECT_EQ(problem.tooDeep, c.wellFormed) << c.what << ": " << problem.description;
        // Within the bound, the constructs count for nothing and the tree is as deep as its elements.
        const std::string shallow = Repeated(c.level, 100) + Repeated("</a>", 100);
        EXPECT_EQ(CXmlReader::Read(shallow, 100, document, problem), c.wellFormed) << c.what << ": " << problem.description;
        if (c.wellFormed) {
            int depth = 0;
            for (const TiXmlElement* e = document.RootElement(); e; e = e->FirstChildElement())
                ++depth;
            EXPECT_EQ(depth, 100) << c.what;
        }
    }
}

TEST(XmlReaderTest, BuildsTheTreeTinyXmlBuilds)
{
    struct Case {
        const char* what;
        std::string text;
        std::string printed;
    };
    const Case cases[] = {
        {"white space condensed", "<r>\n  <a>  two \n\t words  </a>\n  <b> </b>\n</r>",
         "<r><a>two words</a><b /></r>"},
        {"mixed content", "<r>before<a/>after</r>", "<r>before<a />after</r>"},
        {"attributes in order, entities read", "<r z=\"1\" a=\"&lt;&amp;&#x41;\">&gt;&#66;</r>",
         "<r z=\"1\" a=\"&lt;&amp;A\">&gt;B</r>"},
        {"CDATA kept as it is", "<r><![CDATA[ <a> & b ]]></r>", "<r><![CDATA[ <a> & b ]]></r>"},
        {"comments and processing instructions", "<r><!-- note --><?pi data?></r>", "<r><!-- note --><?pi data?></r>"},
        {"declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>", "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><r />"},
    };
    for (const Case& c : cases) {
        TiXmlDocument document;
        XmlReadProblem problem;
        ASSERT_TRUE(CXmlReader::Read(c.text, 10, document, problem)) << c.what << ": " << problem.description;
        EXPECT_EQ(Printed(document), c.printed) << c.what;
    }
    // Comments and a declaration only: a document without a root element, not a failure.
    TiXmlDocument document;
    XmlReadProblem problem;
    ASSERT_TRUE(CXmlReader::Read("<?xml version=\"1.0\"?><!-- nothing else -->", 10, document, problem));
    EXPECT_EQ(document.RootElement(), nullptr);
}

TEST(XmlReaderTest, RefusesWhatIsNotUtf8XmlAndSaysWhere)
{
    struct Case {
        const char* what;
        std::string text;
        const char* description;
        int row;
        int column;
    };
    // The shape the fuzzer found: a document that ends inside a UTF-8 sequence after stray bytes in a tag.
    const std::string cutShort = "<ProductAdapterConfigurationManager version=\"1.6\">\n<Key attribute=\"1\" "
                                 "name=\"Software\\Norvale\\Corvane\">\n<Key attrib\x91\x8b ger>\n\xce\xce\xce";
    const Case cases[] = {
        {"ISO-8859-1", "<r>caf\xE9</r>", "the text is not UTF-8", 1, 7},
        {"ISO-8859-1 as declared",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r>caf\xE9</r>", "the text is not UTF-8", 2, 7},
        {"cut inside a sequence", cutShort, "the text is not UTF-8", 3, 12},
        {"a NUL", std::string("<r>\n<a/>\0<b/></r>", 17), "the text holds a NUL character", 2, 5},
        {"another encoding declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>plain</r>",
         "the declaration names the encoding ISO-8859-1, only UTF-8 is read", 1, 0},
        {"entities declared",
         "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><r>&b;</r>",
         "the document has a document type declaration, which is not read", 1, 0},
        {"an entity never declared", "<r>&nbsp;</r>", "undefined entity", 1, 0},
        {"nothing", "", "the document is empty", 1, 1},
        {"white space only", " \n\t", "the document is empty", 2, 2},
        {"not closed", "<r><a></r>", "mismatched tag", 1, 0},
        {"two roots", "<r/><s/>", "junk after document element", 1, 0},
    };
    for (const Case& c : cases) {
        TiXmlDocument document;
        XmlReadProblem problem;
        EXPECT_FALSE(CXmlReader::Read(c.text, 10, document, problem)) << c.what;
        EXPECT_EQ(problem.description, c.description) << c.what;
        EXPECT_FALSE(problem.tooDeep) << c.what;
        EXPECT_EQ(problem.row, c.row) << c.what;
        if (c.column > 0) {
            EXPECT_EQ(problem.column, c.column) << c.what;
        }
    }
}
