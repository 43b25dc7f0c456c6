/*
 * Turns a DomNode tree back into HTML markup, either the node's children only (Inner) or the node
 * itself with them (Outer). Write walks the tree with an explicit stack instead of recursion. An
 * element writes its start tag, then pushes a marker for its end tag and then its children, so the
 * children come out before the end tag. Void elements get no end tag and no children, text is
 * escaped except directly inside script or style, and document and fragment nodes add only their
 * children.
 */
#include "os/browser/HtmlWriter.h"

#include <string_view>
#include <vector>

#include "os/browser/DomNode.h"

namespace os::browser {

namespace {

// Elements named here are written with only a start tag. The comparison is case-sensitive, so "BR"
// is not matched.
bool IsVoid(const std::string& tag)
{
    static constexpr std::string_view kVoid[] = {"area", "base", "br", "col", "embed", "hr", "img", "input",
                                                 "link", "meta", "param", "source", "track", "wbr"};
    for (std::string_view name : kVoid) {
        if (tag == name)
            return true;
    }
    return false;
}

// Text whose parent is one of these elements is written as it stands, with no escaping.
bool IsRawText(const std::string& tag)
{
    return tag == "script" || tag == "style";
}

// In attribute values, which OpenTag wraps in double quotes, & and " are escaped; in text, &, <
// and > are. Example: a<b&"c" as text becomes a&lt;b&amp;"c", and as an attribute value
// a<b&amp;&quot;c&quot;.
void Escape(const std::string& text, bool attribute, std::string& out)
{
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += attribute ? "<" : "&lt;"; break;
        case '>': out += attribute ? ">" : "&gt;"; break;
        case '"': out += attribute ? "&quot;" : "\""; break;
        default: out += c;
        }
    }
}

// Attributes come out in GetAttributes order, each value quoted. Void elements get no trailing
// slash.
void OpenTag(const DomNode& node, std::string& out)
{
    out += '<';
    out += node.Tag();
    for (const auto& [name, value] : node.GetAttributes()) {
        out += ' ';
        out += name;
        out += "=\"";
        Escape(value, true, out);
        out += '"';
    }
    out += '>';
}

// Writes `top` (or only its children) with an explicit stack: an entry is a node to write, or the end tag
// of an element whose children have been written.
void Write(const DomNode& top, bool childrenOnly, std::string& out)
{
    // A close entry stands for a pending end tag; rawParent records whether the parent element was
    // script or style.
    struct Entry {
        const DomNode* node;
        bool close;
        bool rawParent;
    };
    std::vector<Entry> stack;
    auto pushChildren = [&](const DomNode& node) {
        // Only an element can make its children raw, so the children of a document or fragment are
        // always escaped.
        bool raw = node.IsElement() && IsRawText(node.Tag());
        // Children are pushed last to first so the first one is on top of the stack. Example:
        // children A, B, C are pushed C, B, A and written A, B, C.
        for (auto it = node.Children().rbegin(); it != node.Children().rend(); ++it)
            stack.push_back(Entry{*it, false, raw});
    };
    // On the Inner path the top node's own tags are never written, but its children still take
    // their raw flag from it.
    if (childrenOnly)
        pushChildren(top);
    else
        stack.push_back(Entry{&top, false, false});
    while (!stack.empty()) {
        Entry entry = stack.back();
        stack.pop_back();
        const DomNode& node = *entry.node;
        if (entry.close) {
            out += "</" + node.Tag() + ">";
            continue;
        }
        switch (node.GetKind()) {
        case DomNode::Kind::Document:
        case DomNode::Kind::Fragment:
            pushChildren(node);
            continue;
        case DomNode::Kind::Text:
            if (entry.rawParent)
                out += node.Data();
            else
                Escape(node.Data(), false, out);
            continue;
        case DomNode::Kind::Comment:
            out += "<!--" + node.Data() + "-->";
            continue;
        case DomNode::Kind::Element:
            break;
        }
        OpenTag(node, out);
        if (IsVoid(node.Tag()))
            continue;
        // The end tag sits below the children, so it is popped only after all of them are written.
        stack.push_back(Entry{&node, true, false});
        pushChildren(node);
    }
}

} // namespace

std::string HtmlWriter::Inner(const DomNode& node)
{
    std::string out;
    Write(node, true, out);
    return out;
}

std::string HtmlWriter::Outer(const DomNode& node)
{
    std::string out;
    Write(node, false, out);
    return out;
}

} // namespace os::browser
