/*
 * Native calls through which page script reads and changes the document tree. Nodes cross to
 * script as numeric ids that N::NodeAt or N::ElementAt turn back into nodes, and results go back
 * as ids, with -1 for none. Calls that change the tree or attributes call N::Changed after the
 * change, and inserts and removals also call Moved on the moved node. Lookups by tag, class and
 * selector collect nodes and push them with PushNodeIds.
 */
#include "os/browser/ScriptNatives.h"

#include <algorithm>
#include <cctype>

#include "os/browser/DomDocument.h"
#include "os/browser/DomNode.h"
#include "os/browser/HtmlWriter.h"
#include "os/browser/Selector.h"

namespace os::browser {

namespace {

using N = PageScriptNatives;

// Walks the descendants of scope, not scope itself, in document order with an explicit stack.
// Children go on reversed, so the first child pops first: for A(B) then C the order is A, B, C.
// With all false it returns after the first match.
void CollectMatching(DomNode* scope, const Selector& selector, bool all, const DomNode* focused, std::vector<DomNode*>& out)
{
    std::vector<DomNode*> stack(scope->Children().rbegin(), scope->Children().rend());
    while (!stack.empty()) {
        DomNode* node = stack.back();
        stack.pop_back();
        // Non-elements are skipped without pushing their children.
        if (!node->IsElement())
            continue;
        if (selector.Matches(*node, focused)) {
            out.push_back(node);
            if (!all)
                return;
        }
        stack.insert(stack.end(), node->Children().rbegin(), node->Children().rend());
    }
}

// One node made like another: its kind, tag, attributes or data.
DomNode* CopyOf(DomDocument& document, const DomNode& node)
{
    // A Document node has no copy and gives null; a fragment copy starts empty.
    switch (node.GetKind()) {
    case DomNode::Kind::Element: {
        DomNode* copy = document.CreateElement(node.Tag());
        for (const auto& [name, value] : node.GetAttributes())
            copy->SetAttribute(name, value);
        return copy;
    }
    case DomNode::Kind::Text:
        return document.CreateText(node.Data());
    case DomNode::Kind::Comment:
        return document.CreateComment(node.Data());
    case DomNode::Kind::Fragment:
        return document.CreateFragment();
    case DomNode::Kind::Document:
        return nullptr;
    }
    return nullptr;
}

// The copy of a node, with copies of everything below it when `deep`, made top down.
DomNode* Clone(DomDocument& document, const DomNode& node, bool deep)
{
    DomNode* top = CopyOf(document, node);
    if (!top || !deep)
        return top;
    // Each pair holds an original and its copy. A node's children are copied and added to its copy
    // in their order in one pass, so sibling order holds even though the stack visits subtrees
    // last first.
    std::vector<std::pair<const DomNode*, DomNode*>> stack{{&node, top}};
    while (!stack.empty()) {
        auto [original, copy] = stack.back();
        stack.pop_back();
        for (const DomNode* child : original->Children()) {
            DomNode* childCopy = CopyOf(document, *child);
            copy->InsertBefore(childCopy, nullptr);
            stack.emplace_back(child, childCopy);
        }
    }
    return top;
}

// The script object of a node while it exists (undefined otherwise, also for a freed node).
duk_ret_t Wrapper(duk_context* ctx)
{
    // A non-number argument or an id the document no longer knows gives undefined.
    DomNode* node = duk_is_number(ctx, 0) ? N::Doc(ctx).Node(duk_get_uint(ctx, 0)) : nullptr;
    if (!node || !node->ScriptObject())
        return 0;
    // The stored heap pointer is pushed back, so script gets the very object it adopted.
    duk_push_heapptr(ctx, node->ScriptObject());
    return 1;
}

// Records the new script object of a node and gives the id of the top of the node's tree.
duk_ret_t Adopt(duk_context* ctx)
{
    DomNode& node = N::NodeAt(ctx, 0);
    node.SetScriptObject(duk_require_heapptr(ctx, 1));
    duk_push_uint(ctx, N::Doc(ctx).TreeRoot(&node)->Id());
    return 1;
}

duk_ret_t SetFinalizer(duk_context* ctx)
{
    // Finalize is registered with two arguments: the object and the flag Duktape passes a
    // finalizer.
    duk_push_c_function(ctx, N::Finalize, 2);
    duk_set_finalizer(ctx, 0);
    return 0;
}

duk_ret_t Kind(duk_context* ctx)
{
    // Each kind maps to the number the DOM's nodeType uses for it.
    switch (N::NodeAt(ctx, 0).GetKind()) {
    case DomNode::Kind::Document: duk_push_int(ctx, 9); break;
    case DomNode::Kind::Element: duk_push_int(ctx, 1); break;
    case DomNode::Kind::Text: duk_push_int(ctx, 3); break;
    case DomNode::Kind::Comment: duk_push_int(ctx, 8); break;
    case DomNode::Kind::Fragment: duk_push_int(ctx, 11); break;
    }
    return 1;
}

duk_ret_t Tag(duk_context* ctx)
{
    std::string tag = N::NodeAt(ctx, 0).Tag();
    // Upper-cased byte by byte through unsigned char, so bytes above 127 do not reach toupper as
    // negative values.
    for (char& c : tag)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    PushScriptString(ctx, tag);
    return 1;
}

duk_ret_t Parent(duk_context* ctx)
{
    DomNode* parent = N::NodeAt(ctx, 0).Parent();
    duk_push_int(ctx, parent ? static_cast<duk_int_t>(parent->Id()) : -1);
    return 1;
}

duk_ret_t Children(duk_context* ctx)
{
    const DomNode& node = N::NodeAt(ctx, 0);
    bool elementsOnly = duk_to_boolean(ctx, 1);
    duk_idx_t array = duk_push_array(ctx);
    duk_uarridx_t index = 0;
    for (const DomNode* child : node.Children()) {
        if (elementsOnly && !child->IsElement())
            continue;
        duk_push_uint(ctx, child->Id());
        duk_put_prop_index(ctx, array, index++);
    }
    return 1;
}

duk_ret_t Sibling(duk_context* ctx)
{
    const DomNode& node = N::NodeAt(ctx, 0);
    // Only the sign of argument 1 counts: negative walks to earlier siblings, anything else to
    // later ones.
    int step = duk_get_int(ctx, 1) < 0 ? -1 : 1;
    bool elementsOnly = duk_to_boolean(ctx, 2);
    // -1 is pushed first, so every return that pushes nothing else answers none; a later push sits
    // on top and is the result.
    duk_push_int(ctx, -1);
    if (!node.Parent())
        return 1;
    const auto& siblings = node.Parent()->Children();
    // For siblings [text, p, me, text, div] with step 1 and elementsOnly, the loop skips the text
    // and answers div.
    std::ptrdiff_t i = std::find(siblings.begin(), siblings.end(), &node) - siblings.begin();
    for (i += step; i >= 0 && i < static_cast<std::ptrdiff_t>(siblings.size()); i += step) {
        if (!elementsOnly || siblings[i]->IsElement()) {
            duk_push_uint(ctx, siblings[i]->Id());
            return 1;
        }
    }
    return 1;
}

duk_ret_t Text(duk_context* ctx)
{
    const DomNode& node = N::NodeAt(ctx, 0);
    // Elements and the document give their text content; other nodes give their own data.
    PushScriptString(ctx, node.IsElement() || node.GetKind() == DomNode::Kind::Document ? node.TextContent() : node.Data());
    return 1;
}

duk_ret_t SetText(duk_context* ctx)
{
    DomNode& node = N::NodeAt(ctx, 0);
    std::string text = ScriptString(ctx, 1);
    if (node.IsElement()) {
        // An element's children are all replaced by one text node, or by nothing for an empty
        // string.
        std::vector<DomNode*> fresh;
        if (!text.empty())
            fresh.push_back(N::Doc(ctx).CreateText(text));
        N::ReplaceChildren(ctx, node, fresh);
        return 0;
    }
    // A document's data is left alone, but Changed is still called.
    if (node.GetKind() != DomNode::Kind::Document)
        node.SetData(text);
    N::Changed(ctx);
    return 0;
}

duk_ret_t Html(duk_context* ctx)
{
    const DomNode& node = N::NodeAt(ctx, 0);
    // A true second argument gives the node's outer markup, otherwise its inner markup.
    PushScriptString(ctx, duk_to_boolean(ctx, 1) ? HtmlWriter::Outer(node) : HtmlWriter::Inner(node));
    return 1;
}

duk_ret_t SetHtml(duk_context* ctx)
{
    DomNode& node = N::ElementAt(ctx, 0);
    std::string html = ScriptString(ctx, 1);
    // Markup is read as the element's own content would be: rows in a table body, options in a select.
    N::ReplaceChildren(ctx, node, N::Doc(ctx).ParseFragment(html, node));
    return 0;
}

duk_ret_t Insert(duk_context* ctx)
{
    DomNode& parent = N::NodeAt(ctx, 0);
    DomNode& child = N::NodeAt(ctx, 1);
    // An id below zero means no reference node.
    DomNode* before = duk_get_int(ctx, 2) < 0 ? nullptr : &N::NodeAt(ctx, 2);
    // Text and comment nodes cannot take children. InsertBefore may also report failure, and only
    // a done insert notifies.
    bool allowed = parent.GetKind() != DomNode::Kind::Text && parent.GetKind() != DomNode::Kind::Comment;
    bool done = allowed && parent.InsertBefore(&child, before);
    if (done) {
        N::Self(ctx).Moved(child);
        N::Changed(ctx);
    }
    duk_push_boolean(ctx, done);
    return 1;
}

duk_ret_t Remove(duk_context* ctx)
{
    DomNode& parent = N::NodeAt(ctx, 0);
    DomNode& child = N::NodeAt(ctx, 1);
    // Only a removal RemoveChild reports as done notifies Moved and Changed.
    bool done = parent.RemoveChild(&child);
    if (done) {
        N::Self(ctx).Moved(child);
        N::Changed(ctx);
    }
    duk_push_boolean(ctx, done);
    return 1;
}

duk_ret_t CloneNode(duk_context* ctx)
{
    DomNode* copy = Clone(N::Doc(ctx), N::NodeAt(ctx, 0), duk_to_boolean(ctx, 1));
    // Clone gives null only for a Document node, which is reported as a script error.
    if (!copy)
        return duk_error(ctx, DUK_ERR_ERROR, "NotSupportedError: the document cannot be cloned");
    duk_push_uint(ctx, copy->Id());
    return 1;
}

duk_ret_t Create(duk_context* ctx)
{
    std::string tag = ScriptString(ctx, 0);
    bool valid = !tag.empty();
    // A tag must be non-empty and made only of characters isalnum accepts, '-' or '_'. "my-tag"
    // passes, while "a b" or "" throws, and its case is kept as typed.
    for (char c : tag)
        valid = valid && (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_');
    if (!valid)
        return duk_error(ctx, DUK_ERR_ERROR, "InvalidCharacterError: '%s' is not a valid tag name", tag.c_str());
    duk_push_uint(ctx, N::Doc(ctx).CreateElement(tag)->Id());
    return 1;
}

duk_ret_t CreateText(duk_context* ctx)
{
    duk_push_uint(ctx, N::Doc(ctx).CreateText(ScriptString(ctx, 0))->Id());
    return 1;
}

duk_ret_t ById(duk_context* ctx)
{
    DomNode* node = N::Doc(ctx).ElementById(ScriptString(ctx, 0));
    duk_push_int(ctx, node ? static_cast<duk_int_t>(node->Id()) : -1);
    return 1;
}

duk_ret_t ByTag(duk_context* ctx)
{
    std::string tag = ScriptString(ctx, 1);
    // The wanted tag is lower-cased and compared with tags as stored; "*" takes every element
    // Elements yields.
    for (char& c : tag)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::vector<DomNode*> out;
    for (DomNode* element : N::Doc(ctx).Elements(&N::NodeAt(ctx, 0))) {
        if (tag == "*" || element->Tag() == tag)
            out.push_back(element);
    }
    PushNodeIds(ctx, out);
    return 1;
}

duk_ret_t ByClass(duk_context* ctx)
{
    std::vector<std::string> names;
    std::string text = ScriptString(ctx, 1);
    std::size_t i = 0;
    // Splits on space, tab, CR, LF and form feed: " a  b " gives [a, b].
    while (i < text.size()) {
        std::size_t start = text.find_first_not_of(" \t\r\n\f", i);
        if (start == std::string::npos)
            break;
        std::size_t end = text.find_first_of(" \t\r\n\f", start);
        names.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        i = end == std::string::npos ? text.size() : end;
    }
    std::vector<DomNode*> out;
    // With no names, for example an all-space argument, nothing matches rather than every element.
    if (!names.empty()) {
        for (DomNode* element : N::Doc(ctx).Elements(&N::NodeAt(ctx, 0))) {
            bool all = true;
            // An element must have every listed class.
            for (const std::string& name : names)
                all = all && element->HasClass(name);
            if (all)
                out.push_back(element);
        }
    }
    PushNodeIds(ctx, out);
    return 1;
}

duk_ret_t Query(duk_context* ctx)
{
    DomNode& scope = N::NodeAt(ctx, 0);
    std::string text = ScriptString(ctx, 1);
    auto selector = Selector::Parse(text);
    if (!selector)
        return duk_error(ctx, DUK_ERR_SYNTAX_ERROR, "'%s' is not a selector this page host understands", text.c_str());
    std::vector<DomNode*> out;
    // The focused element goes to the selector, which can use it in matching; argument 2 chooses
    // all matches or only the first.
    CollectMatching(&scope, *selector, duk_to_boolean(ctx, 2), N::Host(ctx).Focused(), out);
    PushNodeIds(ctx, out);
    return 1;
}

duk_ret_t Matches(duk_context* ctx)
{
    DomNode& element = N::ElementAt(ctx, 0);
    std::string text = ScriptString(ctx, 1);
    auto selector = Selector::Parse(text);
    if (!selector)
        return duk_error(ctx, DUK_ERR_SYNTAX_ERROR, "'%s' is not a selector this page host understands", text.c_str());
    duk_push_boolean(ctx, selector->Matches(element, N::Host(ctx).Focused()));
    return 1;
}

duk_ret_t GetAttr(duk_context* ctx)
{
    const DomNode& node = N::NodeAt(ctx, 0);
    // Non-element nodes give undefined, as does a missing attribute.
    const std::string* value = node.IsElement() ? node.GetAttribute(ScriptString(ctx, 1)) : nullptr;
    if (!value)
        return 0;
    PushScriptString(ctx, *value);
    return 1;
}

duk_ret_t SetAttr(duk_context* ctx)
{
    DomNode& element = N::ElementAt(ctx, 0);
    std::string name = ScriptString(ctx, 1);
    // Names with whitespace, quotes, '<', '>', '/' or '=' are refused: "data-x" passes and "a=b"
    // throws.
    if (name.empty() || name.find_first_of(" \t\r\n\f\"'<>/=") != std::string::npos)
        return duk_error(ctx, DUK_ERR_ERROR, "InvalidCharacterError: '%s' is not a valid attribute name", name.c_str());
    element.SetAttribute(name, ScriptString(ctx, 2));
    N::Changed(ctx);
    return 0;
}

duk_ret_t RemoveAttr(duk_context* ctx)
{
    DomNode& element = N::ElementAt(ctx, 0);
    // Changed only when an attribute was actually removed.
    if (element.RemoveAttribute(ScriptString(ctx, 1)))
        N::Changed(ctx);
    return 0;
}

duk_ret_t Style(duk_context* ctx)
{
    PushScriptString(ctx, N::ElementAt(ctx, 0).GetStyleProperty(ScriptString(ctx, 1)));
    return 1;
}

duk_ret_t SetStyle(duk_context* ctx)
{
    DomNode& element = N::ElementAt(ctx, 0);
    element.SetStyleProperty(ScriptString(ctx, 1), ScriptString(ctx, 2));
    N::Changed(ctx);
    return 0;
}

duk_ret_t Rect(duk_context* ctx)
{
    ScriptHost::Box box = N::Host(ctx).BoxOf(N::ElementAt(ctx, 0));
    duk_idx_t array = duk_push_array(ctx);
    // Pushed as the array [x, y, width, height].
    int values[] = {box.x, box.y, box.width, box.height};
    for (duk_uarridx_t i = 0; i < 4; ++i) {
        duk_push_int(ctx, values[i]);
        duk_put_prop_index(ctx, array, i);
    }
    return 1;
}

duk_ret_t FromPoint(duk_context* ctx)
{
    // Coordinates are read with duk_get_int, so a non-number reads as 0.
    DomNode* node = N::Host(ctx).ElementAt(duk_get_int(ctx, 0), duk_get_int(ctx, 1));
    duk_push_int(ctx, node ? static_cast<duk_int_t>(node->Id()) : -1);
    return 1;
}

duk_ret_t Focus(duk_context* ctx)
{
    // An id below zero clears focus by passing null.
    N::Host(ctx).Focus(duk_get_int(ctx, 0) < 0 ? nullptr : &N::ElementAt(ctx, 0));
    return 0;
}

duk_ret_t Focused(duk_context* ctx)
{
    DomNode* focused = N::Host(ctx).Focused();
    DomNode* body = N::Doc(ctx).Body();
    // With nothing focused, the body counts as active; with no body either, the answer is -1.
    DomNode* active = focused ? focused : body;
    duk_push_int(ctx, active ? static_cast<duk_int_t>(active->Id()) : -1);
    return 1;
}

} // namespace

// Each entry's number is how many arguments Duktape hands the function: missing ones read as
// undefined and extra ones are dropped.
const duk_function_list_entry kTreeNatives[] = {
    {"wrapper", Wrapper, 1},
    {"adopt", Adopt, 2},
    {"setFinalizer", SetFinalizer, 1},
    {"kind", Kind, 1},
    {"tag", Tag, 1},
    {"parent", Parent, 1},
    {"children", Children, 2},
    {"sibling", Sibling, 3},
    {"text", Text, 1},
    {"setText", SetText, 2},
    {"html", Html, 2},
    {"setHtml", SetHtml, 2},
    {"insert", Insert, 3},
    {"remove", Remove, 2},
    {"clone", CloneNode, 2},
    {"create", Create, 1},
    {"createText", CreateText, 1},
    {"byId", ById, 1},
    {"byTag", ByTag, 2},
    {"byClass", ByClass, 2},
    {"query", Query, 3},
    {"matches", Matches, 2},
    {"getAttr", GetAttr, 2},
    {"setAttr", SetAttr, 3},
    {"removeAttr", RemoveAttr, 2},
    {"style", Style, 2},
    {"setStyle", SetStyle, 3},
    {"rect", Rect, 1},
    {"fromPoint", FromPoint, 2},
    {"focus", Focus, 1},
    {"focused", Focused, 0},
    {nullptr, nullptr, 0},
};

} // namespace os::browser
