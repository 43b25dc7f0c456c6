/*
 * Implements the node side of the tree: attributes, the inline style attribute, text content and
 * the child links. Every change calls Touch on the owning DomDocument, so its version moves on,
 * and then tells the document's observer when one is set. InsertBefore keeps the tree free of
 * cycles and within kMaximumDepth. Nodes taken out with RemoveChild or RemoveAllChildren stay
 * alive, owned by the document, until it frees them. Style properties are read and written by
 * parsing the style attribute into declarations and writing it back.
 */
#include "os/browser/DomNode.h"

#include <algorithm>
#include <cctype>

#include "os/browser/DomDocument.h"
#include "os/browser/DomObserver.h"

namespace os::browser {

namespace {

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text)
{
    std::size_t begin = text.find_first_not_of(" \t\r\n\f");
    if (begin == std::string::npos)
        return {};
    std::size_t end = text.find_last_not_of(" \t\r\n\f");
    return text.substr(begin, end - begin + 1);
}

// The declarations of a style attribute in order, as (lower-case property, value) pairs.
std::vector<std::pair<std::string, std::string>> ParseDeclarations(const std::string& style)
{
    std::vector<std::pair<std::string, std::string>> declarations;
    std::size_t i = 0;
    while (i < style.size()) {
        // Declarations are split at each ';' and then at the first ':' in each. Parts with no ':'
        // or an empty name are left out, so "Color: red; ;x" gives just ("color", "red").
        std::size_t end = style.find(';', i);
        if (end == std::string::npos)
            end = style.size();
        std::string part = style.substr(i, end - i);
        std::size_t colon = part.find(':');
        if (colon != std::string::npos) {
            std::string name = Lower(Trim(part.substr(0, colon)));
            std::string value = Trim(part.substr(colon + 1));
            if (!name.empty())
                declarations.emplace_back(name, value);
        }
        i = end + 1;
    }
    return declarations;
}

void AppendText(const DomNode* top, std::string& out)
{
    std::vector<const DomNode*> stack{top};
    while (!stack.empty()) {
        const DomNode* node = stack.back();
        stack.pop_back();
        if (node->GetKind() == DomNode::Kind::Text) {
            out += node->Data();
            continue;
        }
        // Children are pushed in reverse so text comes out in document order. Comment children are
        // skipped, and text inside any nested element is included.
        for (auto it = node->Children().rbegin(); it != node->Children().rend(); ++it) {
            if ((*it)->GetKind() != DomNode::Kind::Comment)
                stack.push_back(*it);
        }
    }
}

} // namespace

ControlState& DomNode::MakeControl()
{
    // The control state is made on first use and kept from then on.
    if (!m_control)
        m_control = std::make_unique<ControlState>();
    return *m_control;
}

const std::string* DomNode::GetAttribute(const std::string& name) const
{
    // Names are compared lower-cased with a linear search. The returned pointer points into the
    // attribute list, so adding or removing an attribute can invalidate it.
    std::string key = Lower(name);
    for (const auto& [attribute, value] : m_attributes) {
        if (attribute == key)
            return &value;
    }
    return nullptr;
}

void DomNode::SetData(std::string data)
{
    m_data = std::move(data);
    m_document.Touch();
    if (DomObserver* observer = m_document.Observer())
        observer->DataChanged(*this);
}

void DomNode::SetAttribute(const std::string& name, std::string value)
{
    std::string key = Lower(name);
    auto it = std::find_if(m_attributes.begin(), m_attributes.end(),
                           [&](const auto& attribute) { return attribute.first == key; });
    // An existing attribute keeps its place in the order; a new one goes at the end.
    if (it != m_attributes.end())
        it->second = std::move(value);
    else
        m_attributes.emplace_back(key, std::move(value));
    m_document.Touch();
    if (DomObserver* observer = m_document.Observer())
        observer->AttributeChanged(*this, key);
}

bool DomNode::RemoveAttribute(const std::string& name)
{
    std::string key = Lower(name);
    auto it = std::find_if(m_attributes.begin(), m_attributes.end(),
                           [&](const auto& attribute) { return attribute.first == key; });
    // Removing an attribute that is not there changes nothing, with no Touch and no notice.
    if (it == m_attributes.end())
        return false;
    m_attributes.erase(it);
    m_document.Touch();
    if (DomObserver* observer = m_document.Observer())
        observer->AttributeChanged(*this, key);
    return true;
}

bool DomNode::HasClass(const std::string& name) const
{
    const std::string* classes = GetAttribute("class");
    if (!classes)
        return false;
    std::size_t i = 0;
    const std::string& text = *classes;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        std::size_t end = i;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])))
            ++end;
        // Classes are split at white space and compared exactly, case included.
        if (end > i && text.compare(i, end - i, name) == 0 && end - i == name.size())
            return true;
        i = end;
    }
    return false;
}

bool DomNode::Contains(const DomNode* node) const
{
    // A node contains itself, since the walk starts at node.
    for (; node; node = node->m_parent) {
        if (node == this)
            return true;
    }
    return false;
}

std::size_t DomNode::Depth() const
{
    std::size_t depth = 0;
    // Depth is the number of ancestors: 0 for the document node or the top of a detached subtree.
    for (const DomNode* node = m_parent; node; node = node->m_parent)
        ++depth;
    return depth;
}

std::size_t DomNode::Height() const
{
    std::size_t height = 0;
    std::vector<std::pair<const DomNode*, std::size_t>> stack{{this, 0}};
    while (!stack.empty()) {
        auto [node, level] = stack.back();
        stack.pop_back();
        // Height is the longest chain of children below the node: 0 for a leaf, 1 for a node whose
        // children are all leaves.
        height = std::max(height, level);
        for (const DomNode* child : node->m_children)
            stack.emplace_back(child, level + 1);
    }
    return height;
}

bool DomNode::InsertBefore(DomNode* child, DomNode* before)
{
    // Rejects null, a cycle (inserting a node or one of its ancestors into itself), and document
    // or fragment nodes.
    if (!child || child == this || child->Contains(this) || child->m_kind == Kind::Document ||
        child->m_kind == Kind::Fragment)
        return false;
    if (before && before->m_parent != this)
        return false;
    // The deepest node of child's subtree would land at Depth() + 1 + its height. For example,
    // this at depth 3 and a child of height 2 give 6, which must not pass kMaximumDepth.
    if (Depth() + 1 + (child->m_children.empty() ? 0 : child->Height()) > kMaximumDepth)
        return false;
    // Inserting a node before itself leaves it where it is and counts as done, with no Touch or
    // notice.
    if (child == before)
        return true;
    // The child leaves its old parent first, with its own Touch and Removed notice. When that
    // parent is this node, the list has already shrunk before the position of before is looked up.
    if (child->m_parent)
        child->m_parent->RemoveChild(child);
    auto position = before ? std::find(m_children.begin(), m_children.end(), before) : m_children.end();
    m_children.insert(position, child);
    child->m_parent = this;
    m_document.Touch();
    if (DomObserver* observer = m_document.Observer())
        observer->Inserted(*this, *child);
    return true;
}

bool DomNode::RemoveChild(DomNode* child)
{
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end())
        return false;
    m_children.erase(it);
    child->m_parent = nullptr;
    m_document.Touch();
    if (DomObserver* observer = m_document.Observer())
        observer->Removed(*this, *child);
    return true;
}

void DomNode::RemoveAllChildren()
{
    std::vector<DomNode*> children;
    // The list is swapped out first, so observers told of each removal already see this node
    // without children. One Touch covers them all, even when there were none.
    children.swap(m_children);
    m_document.Touch();
    DomObserver* observer = m_document.Observer();
    for (DomNode* child : children) {
        child->m_parent = nullptr;
        if (observer)
            observer->Removed(*this, *child);
    }
}

std::string DomNode::TextContent() const
{
    std::string out;
    AppendText(this, out);
    return out;
}

std::string DomNode::GetStyleProperty(const std::string& property) const
{
    const std::string* style = GetAttribute("style");
    if (!style)
        return {};
    std::string key = Lower(property);
    std::string value;
    for (const auto& [name, declared] : ParseDeclarations(*style)) {
        // When a property is declared more than once the last declaration wins; an absent one
        // gives an empty string.
        if (name == key)
            value = declared;
    }
    return value;
}

void DomNode::SetStyleProperty(const std::string& property, const std::string& value)
{
    std::string key = Lower(property);
    const std::string* style = GetAttribute("style");
    auto declarations = style ? ParseDeclarations(*style) : decltype(ParseDeclarations("")){};
    // Every earlier declaration of the property goes, and the new one is put at the end. An empty
    // or blank value only removes.
    declarations.erase(std::remove_if(declarations.begin(), declarations.end(),
                                      [&](const auto& declaration) { return declaration.first == key; }),
                       declarations.end());
    std::string trimmed = Trim(value);
    if (!trimmed.empty())
        declarations.emplace_back(key, trimmed);
    std::string text;
    // Declarations are written as "name: value; " with the final space dropped. Setting color to
    // blue on "color: red; width: 5px" gives "width: 5px; color: blue;".
    for (const auto& [name, declared] : declarations)
        text += name + ": " + declared + "; ";
    if (!text.empty())
        text.pop_back();
    // The attribute is set even when no declarations are left, so it ends up present and empty.
    SetAttribute("style", text);
}

} // namespace os::browser
