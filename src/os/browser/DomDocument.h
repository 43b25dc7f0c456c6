// DomDocument: a page's element tree: owns every node made for the page, finds nodes by id, and counts
// changes so that layout knows when to run again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "os/browser/DomNode.h"

namespace os::browser {

// Used on the page's UI thread only. Node ids are small integers, unique within the document (0 is the
// document node); script refers to nodes by them.
class DomDocument {
public:
    DomDocument();
    DomDocument(const DomDocument&) = delete;
    DomDocument& operator=(const DomDocument&) = delete;

    // Builds the tree from a whole HTML text (malformed markup is repaired the way HTML parsers do; bytes
    // that are not UTF-8 become U+FFFD). The document always has html, head and body elements after it.
    void Load(std::string_view html);
    // Parses `html` as the content of `parent` and returns the new top-level nodes (not yet attached).
    std::vector<DomNode*> ParseFragment(std::string_view html);

    DomNode* Root() { return m_nodes[0].get(); }
    DomNode* Node(std::uint32_t id) const { return id < m_nodes.size() ? m_nodes[id].get() : nullptr; }
    DomNode* DocumentElement() const;
    DomNode* Head() const;
    DomNode* Body() const;
    DomNode* CreateElement(std::string tag);
    DomNode* CreateText(std::string data);
    DomNode* CreateComment(std::string data);

    // Every element below `scope` in document order.
    std::vector<DomNode*> Elements(DomNode* scope) const;
    DomNode* ElementById(const std::string& id) const;
    std::string Title() const;

    // Counts changes to the tree, attributes and text; a layout made at an older count is stale.
    std::uint64_t Version() const { return m_version; }
    void Touch() { ++m_version; }
    std::size_t NodeCount() const { return m_nodes.size(); }

private:
    DomNode* Make(DomNode::Kind kind);

    std::vector<std::unique_ptr<DomNode>> m_nodes;
    std::uint64_t m_version = 1;
};

} // namespace os::browser
