// XPathExpression: a compiled XPath location path and its evaluation over a TinyXML document.
#pragma once

#include "xpath/XPathError.h"
#include "xpath/XPathPredicate.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TiXmlDocument;
class TiXmlNode;

// The expressions understood are absolute location paths of child steps that name elements, such as
// "/SysConfigManager/Section/Name" (blanks between the parts are allowed, as XPath allows them). Anything else
// XPath has (relative paths, "//", "." and "..", other axes, attributes, "*", node tests, predicates, functions,
// operators, namespace prefixes) is refused when compiling, with the place where it starts. Predicates are not
// written in the text yet; a caller may attach them to a compiled step. An expression that is no longer changed
// may be evaluated on several threads at once.
class XPathExpression {
public:
    enum class Axis {
        Child,
    };

    struct Step {
        Axis axis = Axis::Child;
        std::string name; // the element name the step selects, as UTF-8
        std::vector<std::shared_ptr<const XPathPredicate>> predicates;
    };

    // False, with `error` set, for text outside the subset or that is not XPath at all.
    [[nodiscard]] static bool Compile(std::string_view text, XPathExpression& expression, XPathError& error);

    // The nodes the path selects, from the document node down, in document order, each once.
    std::vector<const TiXmlNode*> Evaluate(const TiXmlDocument& document) const;

    // Compiles and evaluates in one go.
    [[nodiscard]] static bool Select(const TiXmlDocument& document, std::string_view text,
                                     std::vector<const TiXmlNode*>& nodes, XPathError& error);

    // Attaches a predicate to the step at `step` (0 for the first), after those it has; false when there is no
    // such step.
    bool AddPredicate(std::size_t step, std::shared_ptr<const XPathPredicate> predicate);

    const std::vector<Step>& Steps() const { return m_steps; }

private:
    std::vector<Step> m_steps;
};
