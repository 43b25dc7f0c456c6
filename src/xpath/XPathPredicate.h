// XPathPredicate: a filter a location step applies to the nodes it selects.
#pragma once

#include <cstddef>

class TiXmlNode;

// A step's predicates filter its node set in turn, each seeing the nodes the previous one kept; `position` is
// the node's 1-based place in that set and `size` the set's size, as XPath's position() and last() see them.
class XPathPredicate {
public:
    virtual ~XPathPredicate() = default;
    virtual bool Keeps(const TiXmlNode& node, std::size_t position, std::size_t size) const = 0;
};
