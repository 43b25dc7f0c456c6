/*
 * Owns every node of a page in m_nodes, indexed by node id, with node 0 the document node made by
 * the constructor. Make hands out ids, reusing freed ones from m_free, and the Create methods
 * announce each new node to the observer. Removing a node from the tree does not free it.
 * FreeIfUnused and FreeUnused free detached subtrees once no script object or host hold refers to
 * any node in them, and their ids return to m_free. Load rebuilds the tree through HtmlParser and
 * then makes sure html, head and body exist.
 */
#include "os/browser/DomDocument.h"

#include "os/browser/HtmlParser.h"

namespace os::browser {

namespace {

DomNode* ChildElement(DomNode* parent, const char* tag)
{
    if (!parent)
        return nullptr;
    for (DomNode* child : parent->Children()) {
        if (child->IsElement() && child->Tag() == tag)
            return child;
    }
    return nullptr;
}

// Calls `visit` with every element below `top` in document order until it returns true; returns that element.
template <typename Visit>
DomNode* FindElement(DomNode* top, Visit visit)
{
    // Children are pushed in reverse so the first child is popped first, which gives document
    // order. Children of a node that is not an element are never pushed.
    std::vector<DomNode*> stack(top->Children().rbegin(), top->Children().rend());
    while (!stack.empty()) {
        DomNode* node = stack.back();
        stack.pop_back();
        if (!node->IsElement())
            continue;
        if (visit(node))
            return node;
        stack.insert(stack.end(), node->Children().rbegin(), node->Children().rend());
    }
    return nullptr;
}

} // namespace

DomDocument::DomDocument()
{
    // With no nodes yet and no free ids, this makes id 0, which Root, Attached and DocumentElement
    // take to be the document node.
    Make(DomNode::Kind::Document);
}

DomNode* DomDocument::Make(DomNode::Kind kind)
{
    // The most recently freed id is reused first. An id seen earlier may therefore refer to a
    // different node later.
    if (!m_free.empty()) {
        std::uint32_t id = m_free.back();
        m_free.pop_back();
        m_nodes[id] = std::make_unique<DomNode>(*this, kind, id);
        return m_nodes[id].get();
    }
    // A new id is the current size of m_nodes, one past the highest id ever given.
    m_nodes.push_back(std::make_unique<DomNode>(*this, kind, static_cast<std::uint32_t>(m_nodes.size())));
    return m_nodes.back().get();
}

DomNode* DomDocument::Announce(DomNode* node)
{
    if (m_observer)
        m_observer->Created(*node);
    return node;
}

DomNode* DomDocument::TreeRoot(DomNode* node) const
{
    while (node && node->Parent())
        node = node->Parent();
    return node;
}

bool DomDocument::Attached(const DomNode* node) const
{
    while (node && node->Parent())
        node = node->Parent();
    // Only a tree topped by the document node counts as attached. A detached subtree gives false,
    // and so does null.
    return node == m_nodes[0].get();
}

bool DomDocument::Unused(const DomNode& subtree)
{
    std::vector<const DomNode*> stack{&subtree};
    while (!stack.empty()) {
        const DomNode* node = stack.back();
        stack.pop_back();
        // One referenced node anywhere in the subtree keeps the whole subtree alive.
        if (node->ScriptObject() || node->Held())
            return false;
        stack.insert(stack.end(), node->Children().begin(), node->Children().end());
    }
    return true;
}

void DomDocument::Free(DomNode* node)
{
    // Children first, from a copy: each node's list is gone with it.
    std::vector<DomNode*> stack{node};
    while (!stack.empty()) {
        DomNode* current = stack.back();
        stack.pop_back();
        // A node's children are pushed before it is reset, since its child list goes with it. The
        // observer hears Freed while the node still exists.
        stack.insert(stack.end(), current->Children().begin(), current->Children().end());
        if (m_observer)
            m_observer->Freed(*current);
        std::uint32_t id = current->Id();
        m_nodes[id].reset();
        m_free.push_back(id);
    }
}

std::size_t DomDocument::FreeIfUnused(DomNode* root)
{
    // Only the top of a detached subtree is freed; a node with a parent, the document node and
    // null all give 0.
    if (!root || root->Parent() || root == m_nodes[0].get() || !Unused(*root))
        return 0;
    std::size_t before = m_free.size();
    Free(root);
    // The count is how many ids joined m_free, which is the number of nodes Free released.
    return m_free.size() - before;
}

std::size_t DomDocument::FreeUnused()
{
    std::vector<DomNode*> roots;
    // Id 0 is skipped since the document node is never freed. All roots are gathered before any is
    // freed.
    for (std::size_t id = 1; id < m_nodes.size(); ++id) {
        DomNode* node = m_nodes[id].get();
        if (node && !node->Parent())
            roots.push_back(node);
    }
    std::size_t freed = 0;
    for (DomNode* root : roots)
        freed += FreeIfUnused(root);
    return freed;
}

void DomDocument::Load(std::string_view html, ParseArena* arena)
{
    // The old children are copied before being detached, and each is freed only if unused. Nodes
    // still held by script survive as detached trees.
    std::vector<DomNode*> old = Root()->Children();
    Root()->RemoveAllChildren();
    for (DomNode* node : old)
        FreeIfUnused(node);
    HtmlParser::ParseDocument(*this, html, arena);
    // Script and layout count on html, head and body being there.
    DomNode* htmlElement = DocumentElement();
    if (!htmlElement) {
        htmlElement = CreateElement("html");
        Root()->InsertBefore(htmlElement, nullptr);
    }
    // head goes in as the first child of html, body as the last.
    if (!ChildElement(htmlElement, "head"))
        htmlElement->InsertBefore(CreateElement("head"), htmlElement->Children().empty() ? nullptr : htmlElement->Children().front());
    if (!ChildElement(htmlElement, "body"))
        htmlElement->InsertBefore(CreateElement("body"), nullptr);
    // This Touch is unconditional, so a layout made before the load is stale afterwards.
    Touch();
}

std::vector<DomNode*> DomDocument::ParseFragment(std::string_view html, const DomNode& context)
{
    // A context that is not an element is parsed as if it were a div.
    return HtmlParser::ParseFragment(*this, html, context.IsElement() ? context.Tag() : "div", context.Depth());
}

DomNode* DomDocument::DocumentElement() const
{
    return ChildElement(m_nodes[0].get(), "html");
}

DomNode* DomDocument::Head() const
{
    return ChildElement(DocumentElement(), "head");
}

DomNode* DomDocument::Body() const
{
    return ChildElement(DocumentElement(), "body");
}

DomNode* DomDocument::CreateElement(std::string tag)
{
    for (char& c : tag)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    DomNode* node = Make(DomNode::Kind::Element);
    node->SetTag(std::move(tag));
    return Announce(node);
}

DomNode* DomDocument::CreateText(std::string data)
{
    DomNode* node = Make(DomNode::Kind::Text);
    node->SetData(std::move(data));
    return Announce(node);
}

DomNode* DomDocument::CreateComment(std::string data)
{
    DomNode* node = Make(DomNode::Kind::Comment);
    node->SetData(std::move(data));
    return Announce(node);
}

DomNode* DomDocument::CreateFragment()
{
    return Announce(Make(DomNode::Kind::Fragment));
}

std::vector<DomNode*> DomDocument::Elements(DomNode* scope) const
{
    std::vector<DomNode*> out;
    // Returning false for every element keeps the search going over the whole scope.
    FindElement(scope, [&](DomNode* element) {
        out.push_back(element);
        return false;
    });
    return out;
}

DomNode* DomDocument::ElementById(const std::string& id) const
{
    // The first element in document order with a matching id wins; the comparison is exact and
    // case-sensitive.
    return FindElement(m_nodes[0].get(), [&](DomNode* element) {
        const std::string* value = element->GetAttribute("id");
        return value && *value == id;
    });
}

std::string DomDocument::Title() const
{
    // Only a title that is a direct child of head counts.
    DomNode* title = ChildElement(Head(), "title");
    if (!title)
        return {};
    return CollapseWhiteSpace(title->TextContent());
}

std::string DomDocument::CollapseWhiteSpace(const std::string& text)
{
    std::string collapsed;
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            // A blank sets a pending space only once some text has been written, and the space is
            // written only before the next non-blank. So leading and trailing blanks vanish: "  a
            // \n b  " gives "a b".
            blank = !collapsed.empty();
            continue;
        }
        if (blank)
            collapsed += ' ';
        blank = false;
        collapsed += c;
    }
    return collapsed;
}

} // namespace os::browser
