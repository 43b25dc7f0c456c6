// DomNode: one node of a page's element tree (the document, an element, text, a comment or a document
// fragment) as page script sees and changes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "os/browser/ControlState.h"

namespace os::browser {

class DomDocument;

// Nodes are owned by their DomDocument. A node taken out of the tree lives on while anything still refers to
// it: a script object that stands for it (or for any node of the removed subtree), or a hold by the host;
// after that the document frees the whole removed subtree. A node has at most one parent; children are
// kept in order.
class DomNode {
public:
    // A fragment is never a child: it only holds nodes until they are put into a tree together.
    enum class Kind { Document, Element, Text, Comment, Fragment };
    using Attributes = std::vector<std::pair<std::string, std::string>>;
    // How deep a tree may go (the document node at depth 0). The parser attaches deeper content at this depth;
    // an insertion that would go deeper fails.
    static constexpr std::size_t kMaximumDepth = 512;

    DomNode(DomDocument& document, Kind kind, std::uint32_t id) : m_document(document), m_kind(kind), m_id(id) {}

    DomDocument& OwnerDocument() const { return m_document; }
    Kind GetKind() const { return m_kind; }
    std::uint32_t Id() const { return m_id; }
    bool IsElement() const { return m_kind == Kind::Element; }
    // Tag names are kept in lower case.
    const std::string& Tag() const { return m_tag; }
    void SetTag(std::string tag) { m_tag = std::move(tag); }
    // The data of a text or comment node.
    const std::string& Data() const { return m_data; }
    void SetData(std::string data);

    const Attributes& GetAttributes() const { return m_attributes; }
    // Attribute names compare in lower case. Get returns null for an absent attribute. Every change to the
    // tree, an attribute or data is told to the document's observer as it happens.
    const std::string* GetAttribute(const std::string& name) const;
    void SetAttribute(const std::string& name, std::string value);
    bool RemoveAttribute(const std::string& name);
    bool HasClass(const std::string& name) const;

    DomNode* Parent() const { return m_parent; }
    const std::vector<DomNode*>& Children() const { return m_children; }
    // Inserts `child` before `before` (at the end when null), first taking it from its old parent.
    // False when that would put a node inside itself, `before` is not a child of this node, or the tree
    // would grow deeper than kMaximumDepth.
    bool InsertBefore(DomNode* child, DomNode* before);
    bool RemoveChild(DomNode* child);
    void RemoveAllChildren();
    bool Contains(const DomNode* node) const;
    // Steps from this node up to the top of its tree, and from it down to its deepest descendant.
    std::size_t Depth() const;
    std::size_t Height() const;

    // The concatenated text of every text node below (what textContent reads).
    std::string TextContent() const;

    // The script object that stands for this node while one exists (it belongs to the script heap).
    void* ScriptObject() const { return m_scriptObject; }
    void SetScriptObject(void* object) { m_scriptObject = object; }
    // The host holds the node (focused, pressed, or an input handler is working on it): it is not freed.
    void Hold() { ++m_holds; }
    void Release() { --m_holds; }
    bool Held() const { return m_holds > 0; }

    // What a form control holds apart from its attributes (its live value, checkedness ...): null until the
    // user or script first changes it.
    ControlState* Control() const { return m_control.get(); }
    ControlState& MakeControl();

    // Declarations of the inline style attribute, by property name ("background-color").
    std::string GetStyleProperty(const std::string& property) const;
    void SetStyleProperty(const std::string& property, const std::string& value);

private:
    DomDocument& m_document;
    Kind m_kind;
    std::uint32_t m_id;
    std::string m_tag;
    std::string m_data;
    Attributes m_attributes;
    DomNode* m_parent = nullptr;
    std::vector<DomNode*> m_children;
    void* m_scriptObject = nullptr;
    int m_holds = 0;
    std::unique_ptr<ControlState> m_control;
};

} // namespace os::browser
