#include "os/browser/HtmlWriter.h"

#include <string_view>

#include "os/browser/DomNode.h"

namespace os::browser {

namespace {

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

bool IsRawText(const std::string& tag)
{
    return tag == "script" || tag == "style";
}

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

void Write(const DomNode& node, HtmlWriter::Ids ids, bool rawParent, std::string& out);

void WriteChildren(const DomNode& node, HtmlWriter::Ids ids, std::string& out)
{
    bool raw = node.IsElement() && IsRawText(node.Tag());
    if (raw && node.Tag() == "script" && ids == HtmlWriter::Ids::Mark)
        return;
    for (const DomNode* child : node.Children())
        Write(*child, ids, raw, out);
}

void Write(const DomNode& node, HtmlWriter::Ids ids, bool rawParent, std::string& out)
{
    switch (node.GetKind()) {
    case DomNode::Kind::Document:
        WriteChildren(node, ids, out);
        return;
    case DomNode::Kind::Text:
        if (rawParent)
            out += node.Data();
        else
            Escape(node.Data(), false, out);
        return;
    case DomNode::Kind::Comment:
        if (ids == HtmlWriter::Ids::Omit)
            out += "<!--" + node.Data() + "-->";
        return;
    case DomNode::Kind::Element:
        break;
    }
    out += '<';
    out += node.Tag();
    if (ids == HtmlWriter::Ids::Mark) {
        out += ' ';
        out += HtmlWriter::kNodeIdAttribute;
        out += "=\"" + std::to_string(node.Id()) + "\"";
    }
    for (const auto& [name, value] : node.GetAttributes()) {
        out += ' ';
        out += name;
        out += "=\"";
        Escape(value, true, out);
        out += '"';
    }
    out += '>';
    if (IsVoid(node.Tag()))
        return;
    WriteChildren(node, ids, out);
    out += "</" + node.Tag() + ">";
}

} // namespace

std::string HtmlWriter::Inner(const DomNode& node, Ids ids)
{
    std::string out;
    WriteChildren(node, ids, out);
    return out;
}

std::string HtmlWriter::Outer(const DomNode& node, Ids ids)
{
    std::string out;
    Write(node, ids, false, out);
    return out;
}

} // namespace os::browser
