// DomDocument: a page's element tree: owns every node made for the page, finds nodes by id, and counts
// changes so that layout knows when to run again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "os/browser/DomNode.h"
#include "os/browser/DomObserver.h"

namespace os::browser {

class ParseArena;

// Used on the page's UI thread only. Node ids are small integers, unique within the document (0 is the
// document node); script refers to nodes by them.
class DomDocument {
public:
    DomDocument();
    DomDocument(const DomDocument&) = delete;
    DomDocument& operator=(const DomDocument&) = delete;

    // Who hears of every change from now on (null: nobody). Set before the tree is built to hear all of it.
    void SetObserver(DomObserver* observer) { m_observer = observer; }
    DomObserver* Observer() const { return m_observer; }

    // Builds the tree from a whole HTML text (malformed markup is repaired the way HTML parsers do; bytes
    // that are not UTF-8 become U+FFFD). The document always has html, head and body elements after it.
    // `arena` (optional) is the parser's memory, kept by the caller from one document to the next.
    void Load(std::string_view html, ParseArena* arena = nullptr);
    // Parses `html` as the content of `context` (its tag and its depth decide how) and returns the new
    // top-level nodes (not yet attached).
    std::vector<DomNode*> ParseFragment(std::string_view html, const DomNode& context);

    DomNode* Root() { return m_nodes[0].get(); }
    DomNode* Node(std::uint32_t id) const { return id < m_nodes.size() ? m_nodes[id].get() : nullptr; }
    DomNode* DocumentElement() const;
    DomNode* Head() const;
    DomNode* Body() const;
    DomNode* CreateElement(std::string tag);
    DomNode* CreateText(std::string data);
    DomNode* CreateComment(std::string data);
    DomNode* CreateFragment();

    // Every element below `scope` in document order.
    std::vector<DomNode*> Elements(DomNode* scope) const;
    DomNode* ElementById(const std::string& id) const;
    std::string Title() const;
    // Text with its white space stripped and collapsed to single spaces (what a title or an option shows).
    static std::string CollapseWhiteSpace(const std::string& text);

    // Counts changes to the tree, attributes and text; a layout made at an older count is stale.
    std::uint64_t Version() const { return m_version; }
    void Touch() { ++m_version; }
    // The nodes alive now, in the tree or not.
    std::size_t NodeCount() const { return m_nodes.size() - m_free.size(); }

    // The top of the tree that holds `node`: the document node when it is attached.
    DomNode* TreeRoot(DomNode* node) const;
    bool Attached(const DomNode* node) const;
    // Whether nothing refers to any node of the subtree (no script object, no hold by the host).
    static bool Unused(const DomNode& subtree);
    // Frees `root` with everything below it when it is out of the tree and unused; the count freed.
    // Ids of freed nodes are given to new nodes again.
    std::size_t FreeIfUnused(DomNode* root);
    // Frees every removed subtree that is unused.
    std::size_t FreeUnused();

private:
    DomNode* Make(DomNode::Kind kind);
    DomNode* Announce(DomNode* node);
    void Free(DomNode* node);

    DomObserver* m_observer = nullptr;

    std::vector<std::unique_ptr<DomNode>> m_nodes;
    std::vector<std::uint32_t> m_free;
    std::uint64_t m_version = 1;
};

} // namespace os::browser
