/*
 * Reads XML text into a TinyXML document by driving expat and building the tree from its
 * callbacks. Read first refuses text with a NUL, invalid UTF-8, nothing but white space or a
 * length beyond int, then creates a parser fixed to UTF-8, registers TreeBuilder's static handlers
 * with the builder as user data, and parses the whole text in one call. TreeBuilder keeps the open
 * nodes on a vector, gathers character data until the next structural event, and stops the parser
 * through Refuse when depth, encoding or a document type is not accepted. After a failed parse,
 * Read prefers the builder's reason over expat's message and takes the position from expat.
 */
#include "config/XmlReader.h"

#include "os/kernel/Text.h"

#include <expat.h>
#include <tinyxml.h>

#include <climits>
#include <memory>
#include <strings.h>
#include <vector>

namespace {

// Lets the unique_ptr in Read free the expat parser on every return.
struct ParserDeleter {
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// TinyXML's condensed form of a text: no leading or trailing white space, each run of it one blank.
std::string Condensed(const std::string& text)
{
    std::string out;
    bool space = false;
    for (char c : text) {
        if (IsXmlSpace(c)) {
            // A space is remembered only once something was output and written only before the
            // next non-space, so leading and trailing white space vanish: "  a \n b  " gives "a
            // b".
            space = !out.empty();
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// 1-based line and column of a byte offset.
void Locate(std::string_view text, std::size_t offset, XmlReadProblem& problem)
{
    // Every byte counts as one column, so a multi-byte UTF-8 character moves the column by its
    // byte count; offsets past the end stop at the text's end.
    problem.row = 1;
    problem.column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++problem.row;
            problem.column = 1;
        } else {
            ++problem.column;
        }
    }
}

// Builds the document from what expat reports. The open elements are a stack of ours, not of the machine.
class TreeBuilder {
public:
    TreeBuilder(XML_Parser parser, TiXmlDocument& document, std::size_t maxDepth)
        : m_parser(parser), m_maxDepth(maxDepth)
    {
        // The document is the bottom of the stack and OnEnd never pops it, so nodes outside the
        // root element are linked to the document.
        m_open.push_back(&document);
    }

    // Set when a handler stopped the parser; expat's own error is then only "aborted".
    const std::string& Refusal() const { return m_refusal; }
    bool TooDeep() const { return m_tooDeep; }
    bool SawElement() const { return m_sawElement; }

    static void OnStart(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        auto* self = static_cast<TreeBuilder*>(data);
        self->m_sawElement = true;
        // The stack size is the depth the new element would get: with maxDepth 2, the root (size
        // 1) and its child (size 2) pass, a grandchild finds size 3 and is refused.
        if (self->m_open.size() > self->m_maxDepth) {
            self->m_tooDeep = true;
            self->Refuse("the document nests deeper than " + std::to_string(self->m_maxDepth) + " levels");
            return;
        }
        // Text gathered so far precedes this element, so it is linked into the parent first.
        self->FlushText();
        auto element = std::make_unique<TiXmlElement>(name);
        // expat passes attributes as a null-terminated array of name and value pairs.
        for (const XML_Char** pair = attributes; pair[0]; pair += 2)
            element->SetAttribute(pair[0], pair[1]);
        // The parent takes ownership of the released element, and the node LinkEndChild returns
        // becomes the new top of the stack.
        TiXmlNode* linked = self->m_open.back()->LinkEndChild(element.release());
        self->m_open.push_back(linked);
    }

    static void OnEnd(void* data, const XML_Char*)
    {
        auto* self = static_cast<TreeBuilder*>(data);
        self->FlushText();
        if (self->m_open.size() > 1)
            self->m_open.pop_back();
    }

    static void OnText(void* data, const XML_Char* text, int length)
    {
        // expat may split one run of text over several calls, so pieces are only appended here and
        // become one node in FlushText.
        static_cast<TreeBuilder*>(data)->m_text.append(text, static_cast<std::size_t>(length));
    }

    static void OnCdataStart(void* data)
    {
        auto* self = static_cast<TreeBuilder*>(data);
        self->FlushText();
        // While this flag is set FlushText leaves the buffer alone, keeping the section's content
        // whole for OnCdataEnd.
        self->m_inCdata = true;
    }

    static void OnCdataEnd(void* data)
    {
        auto* self = static_cast<TreeBuilder*>(data);
        // The section's content becomes one CDATA text node, without condensing and even when it
        // is empty.
        auto text = std::make_unique<TiXmlText>(self->m_text.c_str());
        text->SetCDATA(true);
        self->m_open.back()->LinkEndChild(text.release());
        self->m_text.clear();
        self->m_inCdata = false;
    }

    static void OnComment(void* data, const XML_Char* text)
    {
        auto* self = static_cast<TreeBuilder*>(data);
        self->FlushText();
        auto comment = std::make_unique<TiXmlComment>();
        comment->SetValue(text);
        self->m_open.back()->LinkEndChild(comment.release());
    }

    static void OnProcessingInstruction(void* data, const XML_Char* target, const XML_Char* content)
    {
        auto* self = static_cast<TreeBuilder*>(data);
        self->FlushText();
        // An instruction <?app go?> becomes the value "?app go?"; one without content gives
        // "?app?".
        std::string value = std::string("?") + target;
        if (content && *content)
            value += std::string(" ") + content;
        value += "?";
        auto unknown = std::make_unique<TiXmlUnknown>();
        unknown->SetValue(value.c_str());
        self->m_open.back()->LinkEndChild(unknown.release());
    }

    static void OnDeclaration(void* data, const XML_Char* version, const XML_Char* encoding, int standalone)
    {
        auto* self = static_cast<TreeBuilder*>(data);
        // Letter case is ignored, and a declaration that names no encoding passes.
        if (encoding && strcasecmp(encoding, "UTF-8") != 0 && strcasecmp(encoding, "US-ASCII") != 0) {
            self->Refuse(std::string("the declaration names the encoding ") + encoding + ", only UTF-8 is read");
            return;
        }
        // Standalone 1 and 0 give "yes" and "no"; any other value gives an empty text.
        const char* standaloneText = standalone == 1 ? "yes" : standalone == 0 ? "no" : "";
        self->m_open.back()->LinkEndChild(
            new TiXmlDeclaration(version ? version : "", encoding ? encoding : "", standaloneText));
    }

    static void OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        // Any document type declaration stops the reading where it starts, so no declared entity
        // is ever defined.
        static_cast<TreeBuilder*>(data)->Refuse("the document has a document type declaration, which is not read");
    }

private:
    void Refuse(std::string reason)
    {
        // Only the first reason is kept, so the message names what stopped the parser first.
        if (m_refusal.empty())
            m_refusal = std::move(reason);
        // A stop that cannot be resumed makes XML_Parse fail with an abort error, which Read
        // replaces with the reason kept here.
        XML_StopParser(m_parser, XML_FALSE);
    }

    void FlushText()
    {
        // Inside a CDATA section the buffer belongs to OnCdataEnd.
        if (m_inCdata)
            return;
        std::string text = TiXmlBase::IsWhiteSpaceCondensed() ? Condensed(m_text) : m_text;
        m_text.clear();
        // Runs of white space only, such as indentation between elements, make no node.
        if (text.empty() || (text.find_first_not_of(" \t\r\n") == std::string::npos))
            return;
        m_open.back()->LinkEndChild(new TiXmlText(text.c_str()));
    }

    XML_Parser m_parser;
    std::size_t m_maxDepth;
    std::vector<TiXmlNode*> m_open; // the document, then each open element
    std::string m_text;             // text not yet made a node
    bool m_inCdata = false;
    bool m_tooDeep = false;
    bool m_sawElement = false;
    std::string m_refusal;
};

} // namespace

bool CXmlReader::Read(std::string_view text, std::size_t maxDepth, TiXmlDocument& document, XmlReadProblem& problem)
{
    // Document and problem are reset first, so a failure leaves an empty document and only the
    // problem fields set below.
    document.Clear();
    document.ClearError();
    problem = XmlReadProblem{};
    // Each check before parsing places the problem at the offending byte; the empty case points
    // just past the last byte.
    if (std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        problem.description = "the text holds a NUL character";
        Locate(text, nul, problem);
        return false;
    }
    if (std::size_t bad = os::kernel::FirstInvalidUtf8(text); bad != std::string_view::npos) {
        problem.description = "the text is not UTF-8";
        Locate(text, bad, problem);
        return false;
    }
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        problem.description = "the document is empty";
        Locate(text, text.size(), problem);
        return false;
    }
    // XML_Parse takes an int length, so longer text is refused here, with no position.
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        problem.description = "the document is too large";
        return false;
    }

    // The encoding given here overrides the declaration's, which the builder checks itself.
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate("UTF-8"));
    if (!parser) {
        problem.description = "out of memory";
        return false;
    }
    TreeBuilder builder(parser.get(), document, maxDepth);
    XML_SetUserData(parser.get(), &builder);
    XML_SetElementHandler(parser.get(), TreeBuilder::OnStart, TreeBuilder::OnEnd);
    XML_SetCharacterDataHandler(parser.get(), TreeBuilder::OnText);
    XML_SetCdataSectionHandler(parser.get(), TreeBuilder::OnCdataStart, TreeBuilder::OnCdataEnd);
    XML_SetCommentHandler(parser.get(), TreeBuilder::OnComment);
    XML_SetProcessingInstructionHandler(parser.get(), TreeBuilder::OnProcessingInstruction);
    XML_SetXmlDeclHandler(parser.get(), TreeBuilder::OnDeclaration);
    XML_SetStartDoctypeDeclHandler(parser.get(), TreeBuilder::OnDoctype);
    // Parameter entities are never parsed.
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    // The whole text goes in one final call, so success means the document was complete.
    if (XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK)
        return true;
    const XML_Error code = XML_GetErrorCode(parser.get());
    // A text of comments and declarations only is a document without a root element, as TinyXML reads it (expat
    // says "no element found" for it, and also for a root element that is never closed).
    if (code == XML_ERROR_NO_ELEMENTS && !builder.SawElement() && builder.Refusal().empty())
        return true;
    // A partial tree built before the failure is discarded.
    document.Clear();
    problem.description = !builder.Refusal().empty() ? builder.Refusal() : XML_ErrorString(code);
    problem.tooDeep = builder.TooDeep();
    problem.row = static_cast<int>(XML_GetCurrentLineNumber(parser.get()));
    // expat's column is 0-based, the problem's 1-based.
    problem.column = static_cast<int>(XML_GetCurrentColumnNumber(parser.get())) + 1;
    return false;
}
