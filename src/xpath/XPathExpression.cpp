/*
 * Compiles a small subset of XPath, absolute paths of named child steps, into a list of steps and
 * evaluates it over a TinyXML document. Compile scans the text once with a single offset: a
 * leading '/', then repeated "/name" steps, with blanks allowed before a '/' and on either side of
 * a name. It stops at the first construct it refuses and records the message and offset through
 * Fail. Evaluate walks the steps from the document node, filtering each step's matches by any
 * predicates attached through AddPredicate; Select just chains Compile and Evaluate.
 */
#include "xpath/XPathExpression.h"

#include <tinyxml.h>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Names as XML has them: a letter, '_' or any non-ASCII character first, then also digits, '-' and '.'. A ':'
// would start a namespace prefix, which the subset does not have.
bool StartsName(unsigned char c)
{
    // Every byte of a UTF-8 multibyte sequence is 0x80 or above, so a non-ASCII character passes
    // here and in ContinuesName one byte at a time.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

bool ContinuesName(unsigned char c)
{
    return StartsName(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// What a character that cannot come next stands for, to say what is refused.
std::string Unsupported(std::string_view text, std::size_t at)
{
    // Reached for a trailing '/' such as "/a/": the blanks after it are skipped and the offset
    // lands at the end.
    if (at >= text.size())
        return "the path ends where an element name is expected";
    switch (text[at]) {
    case '/':
        return "'//' (descendants) is not supported";
    case '.':
        // at is below size here, and substr clamps its count, so a lone final '.' compares as "."
        // without reading past the end.
        return text.substr(at, 2) == ".." ? "'..' (parent) is not supported" : "'.' (self) is not supported";
    case '@':
        return "attributes are not supported";
    case '*':
        return "'*' (any element) is not supported";
    case '[':
        return "predicates are not supported";
    case '(':
        return "grouping is not supported";
    case '$':
        return "variables are not supported";
    case '"':
    case '\'':
        return "literals are not supported";
    default:
        return "an element name is expected";
    }
}

std::size_t SkipBlanks(std::string_view text, std::size_t at)
{
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    return at;
}

bool Fail(XPathError& error, std::string message, std::size_t position)
{
    error.message = std::move(message);
    error.position = position;
    return false;
}

} // namespace

bool XPathExpression::Compile(std::string_view text, XPathExpression& expression, XPathError& error)
{
    std::vector<Step> steps;
    // For "  /a" the scan starts at 2; an empty or all-blank text fails below with the position
    // equal to the text's length.
    std::size_t at = SkipBlanks(text, 0);
    if (at >= text.size())
        return Fail(error, "the expression is empty", at);
    if (text[at] != '/')
        return Fail(error, "only absolute paths are supported", at);
    // Invariant: at each pass at points to a '/', because the checks after a name let only a '/'
    // or the end follow it.
    while (at < text.size()) {
        // Here: a '/' that starts a step.
        at = SkipBlanks(text, at + 1);
        if (at >= text.size() || !StartsName(static_cast<unsigned char>(text[at])))
            return Fail(error, Unsupported(text, at), at);
        const std::size_t start = at;
        while (at < text.size() && ContinuesName(static_cast<unsigned char>(text[at])))
            ++at;
        Step step;
        step.name.assign(text.substr(start, at - start));
        at = SkipBlanks(text, at);
        // After SkipBlanks at is at most size, so substr returns an empty view at the end instead
        // of throwing. "::" is tested before the single ':' so "/child::a" reports the axis,
        // positioned at the name's start.
        if (text.substr(at, 2) == "::")
            return Fail(error, "axes other than the child axis written as '/' are not supported", start);
        if (at < text.size() && text[at] == ':')
            return Fail(error, "namespace prefixes are not supported", at);
        if (at < text.size() && text[at] == '(')
            return Fail(error, "functions and node tests are not supported", start);
        if (at < text.size() && text[at] == '[')
            return Fail(error, "predicates are not supported", at);
        // For "/a b" the blank is skipped and the step fails at offset 3, the 'b'.
        if (at < text.size() && text[at] != '/')
            return Fail(error, "unexpected text after a step", at);
        steps.push_back(std::move(step));
    }
    // The output expression is replaced only on success; on any failure it keeps the steps it had.
    expression.m_steps = std::move(steps);
    return true;
}

std::vector<const TiXmlNode*> XPathExpression::Evaluate(const TiXmlDocument& document) const
{
    // Child steps from nodes in document order give nodes in document order, each once: the children of
    // different nodes of one set never overlap, and come in the order of their parents.
    std::vector<const TiXmlNode*> current{&document};
    for (const Step& step : m_steps) {
        std::vector<const TiXmlNode*> next;
        for (const TiXmlNode* node : current) {
            std::vector<const TiXmlNode*> selected;
            // Only element children are visited; text, comments and other node kinds never match a
            // step.
            for (const TiXmlElement* child = node->FirstChildElement(); child; child = child->NextSiblingElement()) {
                if (child->ValueStr() == step.name)
                    selected.push_back(child);
            }
            // Predicates run per parent, so position and size count only the matching siblings
            // under that one node.
            for (const auto& predicate : step.predicates) {
                std::vector<const TiXmlNode*> kept;
                for (std::size_t i = 0; i < selected.size(); ++i) {
                    if (predicate->Keeps(*selected[i], i + 1, selected.size()))
                        kept.push_back(selected[i]);
                }
                selected = std::move(kept);
            }
            next.insert(next.end(), selected.begin(), selected.end());
        }
        current = std::move(next);
        // An empty set stays empty through every later step, so the remaining steps are skipped.
        if (current.empty())
            break;
    }
    return current;
}

bool XPathExpression::AddPredicate(std::size_t step, std::shared_ptr<const XPathPredicate> predicate)
{
    // An out-of-range index or a null predicate changes nothing.
    if (step >= m_steps.size() || !predicate)
        return false;
    m_steps[step].predicates.push_back(std::move(predicate));
    return true;
}

bool XPathExpression::Select(const TiXmlDocument& document, std::string_view text,
                             std::vector<const TiXmlNode*>& nodes, XPathError& error)
{
    XPathExpression expression;
    // On failure nodes is left as it was.
    if (!Compile(text, expression, error))
        return false;
    nodes = expression.Evaluate(document);
    return true;
}
