#include "os/browser/PageScript.h"

#include <duktape.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/browser/DomDocument.h"
#include "os/browser/DomNode.h"
#include "os/browser/HtmlParser.h"
#include "os/browser/HtmlWriter.h"
#include "os/browser/ScriptPrelude.h"
#include "os/browser/Selector.h"
#include "os/kernel/Text.h"
#include "os/ui/DispatchTable.h"

extern "C" int panehost_script_timed_out(void* udata)
{
    return udata && static_cast<const os::browser::PageScript*>(udata)->TimedOut() ? 1 : 0;
}

namespace os::browser {

namespace {

// Every allocation carries its size in front, so the heap's total is known exactly.
struct alignas(std::max_align_t) AllocationHeader {
    std::size_t size;
};

std::string String(duk_context* ctx, duk_idx_t index)
{
    duk_size_t length = 0;
    const char* text = duk_safe_to_lstring(ctx, index, &length);
    return std::string(text, length);
}

void PushString(duk_context* ctx, const std::string& text)
{
    duk_push_lstring(ctx, text.data(), text.size());
}

void PushIds(duk_context* ctx, const std::vector<DomNode*>& nodes)
{
    duk_idx_t array = duk_push_array(ctx);
    duk_uarridx_t index = 0;
    for (const DomNode* node : nodes) {
        duk_push_uint(ctx, node->Id());
        duk_put_prop_index(ctx, array, index++);
    }
}

void CollectMatching(DomNode* node, const Selector& selector, bool all, std::vector<DomNode*>& out)
{
    for (DomNode* child : node->Children()) {
        if (!child->IsElement())
            continue;
        if (selector.Matches(*child)) {
            out.push_back(child);
            if (!all)
                return;
        }
        CollectMatching(child, selector, all, out);
        if (!all && !out.empty())
            return;
    }
}

DomNode* Clone(DomDocument& document, const DomNode& node, bool deep)
{
    DomNode* copy = nullptr;
    switch (node.GetKind()) {
    case DomNode::Kind::Element:
        copy = document.CreateElement(node.Tag());
        for (const auto& [name, value] : node.GetAttributes())
            copy->SetAttribute(name, value);
        break;
    case DomNode::Kind::Text:
        return document.CreateText(node.Data());
    case DomNode::Kind::Comment:
        return document.CreateComment(node.Data());
    case DomNode::Kind::Document:
        return nullptr;
    }
    if (deep) {
        for (const DomNode* child : node.Children()) {
            if (DomNode* childCopy = Clone(document, *child, true))
                copy->InsertBefore(childCopy, nullptr);
        }
    }
    return copy;
}

} // namespace

// The native calls the prelude builds on. Each finds its engine through the heap's user data.
struct PageScriptNatives {
    static PageScript& Self(duk_context* ctx)
    {
        duk_memory_functions functions;
        duk_get_memory_functions(ctx, &functions);
        return *static_cast<PageScript*>(functions.udata);
    }
    static ScriptHost& Host(duk_context* ctx) { return Self(ctx).m_host; }
    static DomDocument& Doc(duk_context* ctx) { return Host(ctx).Document(); }
    static DomNode& NodeAt(duk_context* ctx, duk_idx_t index)
    {
        DomNode* node = duk_is_number(ctx, index) ? Doc(ctx).Node(duk_get_uint(ctx, index)) : nullptr;
        if (!node)
            (void)duk_type_error(ctx, "not a node of this document");
        return *node;
    }
    static DomNode& ElementAt(duk_context* ctx, duk_idx_t index)
    {
        DomNode& node = NodeAt(ctx, index);
        if (!node.IsElement())
            (void)duk_type_error(ctx, "not an element");
        return node;
    }
    static void Changed(duk_context* ctx) { Host(ctx).DocumentChanged(); }
    static void TextChanged(duk_context* ctx, DomNode& element) { Host(ctx).TextChanged(element); }
    static void SubtreeChanged(duk_context* ctx, DomNode& node)
    {
        if (node.IsElement())
            Host(ctx).SubtreeChanged(node);
        else
            Host(ctx).DocumentChanged();
    }
    static bool OnlyText(const std::vector<DomNode*>& nodes)
    {
        for (const DomNode* node : nodes) {
            if (node->GetKind() != DomNode::Kind::Text)
                return false;
        }
        return true;
    }
    // Puts `fresh` in place of the element's children and tells the host how much of the layout that touched:
    // text for text only, else the element's part.
    static void ReplaceChildren(duk_context* ctx, DomNode& element, const std::vector<DomNode*>& fresh)
    {
        std::vector<DomNode*> old = element.Children();
        bool textOnly = OnlyText(old) && OnlyText(fresh);
        element.RemoveAllChildren();
        for (DomNode* child : fresh)
            element.InsertBefore(child, nullptr);
        for (DomNode* child : old)
            Self(ctx).Moved(*child);
        if (textOnly)
            TextChanged(ctx, element);
        else
            SubtreeChanged(ctx, element);
    }

    // The script object of a node while it exists (undefined otherwise, also for a freed node).
    static duk_ret_t Wrapper(duk_context* ctx)
    {
        DomNode* node = duk_is_number(ctx, 0) ? Doc(ctx).Node(duk_get_uint(ctx, 0)) : nullptr;
        if (!node || !node->ScriptObject())
            return 0;
        duk_push_heapptr(ctx, node->ScriptObject());
        return 1;
    }
    // Records the new script object of a node and gives the id of the top of the node's tree.
    static duk_ret_t Adopt(duk_context* ctx)
    {
        DomNode& node = NodeAt(ctx, 0);
        node.SetScriptObject(duk_require_heapptr(ctx, 1));
        duk_push_uint(ctx, Doc(ctx).TreeRoot(&node)->Id());
        return 1;
    }
    static duk_ret_t SetFinalizer(duk_context* ctx)
    {
        duk_push_c_function(ctx, Finalize, 2);
        duk_set_finalizer(ctx, 0);
        return 0;
    }
    // A node's script object is going away: the node no longer has one, and once nothing else refers to
    // its removed subtree the subtree is freed (at the end of the current entry into script).
    static duk_ret_t Finalize(duk_context* ctx)
    {
        PageScript& self = Self(ctx);
        if (self.m_closing)
            return 0;
        duk_get_prop_string(ctx, 0, "__id");
        if (!duk_is_number(ctx, -1) || duk_get_number(ctx, -1) < 0)
            return 0;
        DomNode* node = Doc(ctx).Node(duk_get_uint(ctx, -1));
        if (node && node->ScriptObject() == duk_get_heapptr(ctx, 0)) {
            node->SetScriptObject(nullptr);
            self.m_collect = true;
        }
        return 0;
    }
    static duk_ret_t Kind(duk_context* ctx)
    {
        switch (NodeAt(ctx, 0).GetKind()) {
        case DomNode::Kind::Document: duk_push_int(ctx, 9); break;
        case DomNode::Kind::Element: duk_push_int(ctx, 1); break;
        case DomNode::Kind::Text: duk_push_int(ctx, 3); break;
        case DomNode::Kind::Comment: duk_push_int(ctx, 8); break;
        }
        return 1;
    }
    static duk_ret_t Tag(duk_context* ctx)
    {
        std::string tag = NodeAt(ctx, 0).Tag();
        for (char& c : tag)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        PushString(ctx, tag);
        return 1;
    }
    static duk_ret_t Parent(duk_context* ctx)
    {
        DomNode* parent = NodeAt(ctx, 0).Parent();
        duk_push_int(ctx, parent ? static_cast<duk_int_t>(parent->Id()) : -1);
        return 1;
    }
    static duk_ret_t Children(duk_context* ctx)
    {
        const DomNode& node = NodeAt(ctx, 0);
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
    static duk_ret_t Sibling(duk_context* ctx)
    {
        const DomNode& node = NodeAt(ctx, 0);
        int step = duk_get_int(ctx, 1) < 0 ? -1 : 1;
        bool elementsOnly = duk_to_boolean(ctx, 2);
        duk_push_int(ctx, -1);
        if (!node.Parent())
            return 1;
        const auto& siblings = node.Parent()->Children();
        std::ptrdiff_t i = std::find(siblings.begin(), siblings.end(), &node) - siblings.begin();
        for (i += step; i >= 0 && i < static_cast<std::ptrdiff_t>(siblings.size()); i += step) {
            if (!elementsOnly || siblings[i]->IsElement()) {
                duk_push_uint(ctx, siblings[i]->Id());
                return 1;
            }
        }
        return 1;
    }
    static duk_ret_t Text(duk_context* ctx)
    {
        const DomNode& node = NodeAt(ctx, 0);
        PushString(ctx, node.IsElement() || node.GetKind() == DomNode::Kind::Document ? node.TextContent() : node.Data());
        return 1;
    }
    static duk_ret_t SetText(duk_context* ctx)
    {
        DomNode& node = NodeAt(ctx, 0);
        std::string text = String(ctx, 1);
        if (node.IsElement()) {
            std::vector<DomNode*> fresh;
            if (!text.empty())
                fresh.push_back(Doc(ctx).CreateText(text));
            ReplaceChildren(ctx, node, fresh);
            return 0;
        }
        if (node.GetKind() != DomNode::Kind::Document) {
            node.SetData(text);
            if (node.GetKind() == DomNode::Kind::Text && node.Parent() && node.Parent()->IsElement()) {
                TextChanged(ctx, *node.Parent());
                return 0;
            }
        }
        Changed(ctx);
        return 0;
    }
    static duk_ret_t Html(duk_context* ctx)
    {
        const DomNode& node = NodeAt(ctx, 0);
        PushString(ctx, duk_to_boolean(ctx, 1) ? HtmlWriter::Outer(node) : HtmlWriter::Inner(node));
        return 1;
    }
    static duk_ret_t SetHtml(duk_context* ctx)
    {
        DomNode& node = ElementAt(ctx, 0);
        std::string html = String(ctx, 1);
        ReplaceChildren(ctx, node, Doc(ctx).ParseFragment(html));
        return 0;
    }
    static duk_ret_t Insert(duk_context* ctx)
    {
        DomNode& parent = NodeAt(ctx, 0);
        DomNode& child = NodeAt(ctx, 1);
        DomNode* before = duk_get_int(ctx, 2) < 0 ? nullptr : &NodeAt(ctx, 2);
        bool allowed = parent.GetKind() != DomNode::Kind::Text && parent.GetKind() != DomNode::Kind::Comment;
        DomNode* oldParent = child.Parent();
        bool done = allowed && parent.InsertBefore(&child, before);
        if (done) {
            Self(ctx).Moved(child);
            if (oldParent && oldParent != &parent)
                SubtreeChanged(ctx, *oldParent);
            SubtreeChanged(ctx, parent);
        }
        duk_push_boolean(ctx, done);
        return 1;
    }
    static duk_ret_t Remove(duk_context* ctx)
    {
        DomNode& parent = NodeAt(ctx, 0);
        DomNode& child = NodeAt(ctx, 1);
        bool done = parent.RemoveChild(&child);
        if (done) {
            Self(ctx).Moved(child);
            SubtreeChanged(ctx, parent);
        }
        duk_push_boolean(ctx, done);
        return 1;
    }
    static duk_ret_t CloneNode(duk_context* ctx)
    {
        DomNode* copy = Clone(Doc(ctx), NodeAt(ctx, 0), duk_to_boolean(ctx, 1));
        if (!copy)
            return duk_error(ctx, DUK_ERR_ERROR, "NotSupportedError: the document cannot be cloned");
        duk_push_uint(ctx, copy->Id());
        return 1;
    }
    static duk_ret_t Create(duk_context* ctx)
    {
        std::string tag = String(ctx, 0);
        bool valid = !tag.empty();
        for (char c : tag)
            valid = valid && (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_');
        if (!valid)
            return duk_error(ctx, DUK_ERR_ERROR, "InvalidCharacterError: '%s' is not a valid tag name", tag.c_str());
        duk_push_uint(ctx, Doc(ctx).CreateElement(tag)->Id());
        return 1;
    }
    static duk_ret_t CreateText(duk_context* ctx)
    {
        duk_push_uint(ctx, Doc(ctx).CreateText(String(ctx, 0))->Id());
        return 1;
    }
    static duk_ret_t ById(duk_context* ctx)
    {
        DomNode* node = Doc(ctx).ElementById(String(ctx, 0));
        duk_push_int(ctx, node ? static_cast<duk_int_t>(node->Id()) : -1);
        return 1;
    }
    static duk_ret_t ByTag(duk_context* ctx)
    {
        std::string tag = String(ctx, 1);
        for (char& c : tag)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::vector<DomNode*> out;
        for (DomNode* element : Doc(ctx).Elements(&NodeAt(ctx, 0))) {
            if (tag == "*" || element->Tag() == tag)
                out.push_back(element);
        }
        PushIds(ctx, out);
        return 1;
    }
    static duk_ret_t ByClass(duk_context* ctx)
    {
        std::vector<std::string> names;
        std::string text = String(ctx, 1);
        std::size_t i = 0;
        while (i < text.size()) {
            std::size_t start = text.find_first_not_of(" \t\r\n\f", i);
            if (start == std::string::npos)
                break;
            std::size_t end = text.find_first_of(" \t\r\n\f", start);
            names.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            i = end == std::string::npos ? text.size() : end;
        }
        std::vector<DomNode*> out;
        if (!names.empty()) {
            for (DomNode* element : Doc(ctx).Elements(&NodeAt(ctx, 0))) {
                bool all = true;
                for (const std::string& name : names)
                    all = all && element->HasClass(name);
                if (all)
                    out.push_back(element);
            }
        }
        PushIds(ctx, out);
        return 1;
    }
    static duk_ret_t Query(duk_context* ctx)
    {
        DomNode& scope = NodeAt(ctx, 0);
        std::string text = String(ctx, 1);
        auto selector = Selector::Parse(text);
        if (!selector)
            return duk_error(ctx, DUK_ERR_SYNTAX_ERROR, "'%s' is not a selector this page host understands", text.c_str());
        std::vector<DomNode*> out;
        CollectMatching(&scope, *selector, duk_to_boolean(ctx, 2), out);
        PushIds(ctx, out);
        return 1;
    }
    static duk_ret_t Matches(duk_context* ctx)
    {
        DomNode& element = ElementAt(ctx, 0);
        std::string text = String(ctx, 1);
        auto selector = Selector::Parse(text);
        if (!selector)
            return duk_error(ctx, DUK_ERR_SYNTAX_ERROR, "'%s' is not a selector this page host understands", text.c_str());
        duk_push_boolean(ctx, selector->Matches(element));
        return 1;
    }
    static duk_ret_t GetAttr(duk_context* ctx)
    {
        const DomNode& node = NodeAt(ctx, 0);
        const std::string* value = node.IsElement() ? node.GetAttribute(String(ctx, 1)) : nullptr;
        if (!value)
            return 0;
        PushString(ctx, *value);
        return 1;
    }
    static duk_ret_t SetAttr(duk_context* ctx)
    {
        DomNode& element = ElementAt(ctx, 0);
        std::string name = String(ctx, 1);
        if (name.empty() || name.find_first_of(" \t\r\n\f\"'<>/=") != std::string::npos)
            return duk_error(ctx, DUK_ERR_ERROR, "InvalidCharacterError: '%s' is not a valid attribute name", name.c_str());
        element.SetAttribute(name, String(ctx, 2));
        SubtreeChanged(ctx, element);
        return 0;
    }
    static duk_ret_t RemoveAttr(duk_context* ctx)
    {
        DomNode& element = ElementAt(ctx, 0);
        if (element.RemoveAttribute(String(ctx, 1)))
            SubtreeChanged(ctx, element);
        return 0;
    }
    static duk_ret_t Style(duk_context* ctx)
    {
        PushString(ctx, ElementAt(ctx, 0).GetStyleProperty(String(ctx, 1)));
        return 1;
    }
    static duk_ret_t SetStyle(duk_context* ctx)
    {
        DomNode& element = ElementAt(ctx, 0);
        element.SetStyleProperty(String(ctx, 1), String(ctx, 2));
        SubtreeChanged(ctx, element);
        return 0;
    }
    static duk_ret_t Rect(duk_context* ctx)
    {
        ScriptHost::Box box = Host(ctx).BoxOf(ElementAt(ctx, 0));
        duk_idx_t array = duk_push_array(ctx);
        int values[] = {box.x, box.y, box.width, box.height};
        for (duk_uarridx_t i = 0; i < 4; ++i) {
            duk_push_int(ctx, values[i]);
            duk_put_prop_index(ctx, array, i);
        }
        return 1;
    }
    static duk_ret_t FromPoint(duk_context* ctx)
    {
        DomNode* node = Host(ctx).ElementAt(duk_get_int(ctx, 0), duk_get_int(ctx, 1));
        duk_push_int(ctx, node ? static_cast<duk_int_t>(node->Id()) : -1);
        return 1;
    }
    static duk_ret_t Special(duk_context* ctx)
    {
        DomDocument& document = Doc(ctx);
        int which = duk_get_int(ctx, 0);
        DomNode* node = which == 0 ? document.DocumentElement() : which == 1 ? document.Body() : document.Head();
        duk_push_int(ctx, node ? static_cast<duk_int_t>(node->Id()) : -1);
        return 1;
    }
    static duk_ret_t Title(duk_context* ctx)
    {
        PushString(ctx, Doc(ctx).Title());
        return 1;
    }
    static duk_ret_t SetTitle(duk_context* ctx)
    {
        DomDocument& document = Doc(ctx);
        DomNode* head = document.Head();
        DomNode* title = nullptr;
        for (DomNode* child : head ? head->Children() : std::vector<DomNode*>{}) {
            if (child->IsElement() && child->Tag() == "title")
                title = child;
        }
        if (!head)
            return 0;
        if (!title) {
            title = document.CreateElement("title");
            head->InsertBefore(title, nullptr);
        }
        std::vector<DomNode*> old = title->Children();
        bool textOnly = OnlyText(old);
        title->RemoveAllChildren();
        title->InsertBefore(document.CreateText(String(ctx, 0)), nullptr);
        for (DomNode* child : old)
            Self(ctx).Moved(*child);
        if (textOnly)
            TextChanged(ctx, *title);
        else
            Changed(ctx);
        return 0;
    }
    static duk_ret_t ReadyState(duk_context* ctx)
    {
        duk_push_string(ctx, Host(ctx).ReadyState());
        return 1;
    }
    static duk_ret_t Url(duk_context* ctx)
    {
        PushString(ctx, Host(ctx).DocumentUrl());
        return 1;
    }
    static duk_ret_t Resolve(duk_context* ctx)
    {
        PushString(ctx, Host(ctx).ResolveUrl(String(ctx, 0)));
        return 1;
    }
    static duk_ret_t Navigate(duk_context* ctx)
    {
        Host(ctx).NavigateFromScript(Host(ctx).ResolveUrl(String(ctx, 0)));
        return 0;
    }
    static duk_ret_t Log(duk_context* ctx)
    {
        int level = duk_get_int(ctx, 0);
        auto kind = level == 3 ? ScriptHost::ConsoleLevel::Error
                    : level == 2 ? ScriptHost::ConsoleLevel::Warn
                    : level == 1 ? ScriptHost::ConsoleLevel::Info
                                 : ScriptHost::ConsoleLevel::Log;
        Host(ctx).Console(kind, String(ctx, 1));
        return 0;
    }
    static duk_ret_t Error(duk_context* ctx)
    {
        Host(ctx).ScriptError(String(ctx, 0));
        return 0;
    }
    // Time spent in the host (a dialog, a request, an external method's modal loop) does not count
    // against the page's time limit.
    template <typename F>
    static auto OutsideScript(duk_context* ctx, F f)
    {
        PageScript& self = Self(ctx);
        auto start = std::chrono::steady_clock::now();
        struct Restore {
            PageScript& self;
            std::chrono::steady_clock::time_point start;
            ~Restore() { self.m_deadline += std::chrono::steady_clock::now() - start; }
        } restore{self, start};
        return f();
    }
    static duk_ret_t Alert(duk_context* ctx)
    {
        std::string text = String(ctx, 0);
        OutsideScript(ctx, [&] { Host(ctx).Alert(text); return 0; });
        return 0;
    }
    static duk_ret_t Confirm(duk_context* ctx)
    {
        std::string text = String(ctx, 0);
        duk_push_boolean(ctx, OutsideScript(ctx, [&] { return Host(ctx).Confirm(text); }));
        return 1;
    }
    static duk_ret_t TimerStart(duk_context* ctx)
    {
        double delay = duk_to_number(ctx, 0);
        if (!(delay >= 0))
            delay = 0;
        auto ms = static_cast<std::uint32_t>(std::min(delay, 2147483647.0));
        duk_push_uint(ctx, Host(ctx).StartTimer(ms, duk_to_boolean(ctx, 1)));
        return 1;
    }
    static duk_ret_t TimerStop(duk_context* ctx)
    {
        Host(ctx).StopTimer(duk_to_uint32(ctx, 0));
        return 0;
    }
    static duk_ret_t XhrSend(duk_context* ctx)
    {
        ScriptHost::HttpRequest request;
        request.method = String(ctx, 0);
        request.url = String(ctx, 1);
        duk_size_t count = duk_is_array(ctx, 2) ? duk_get_length(ctx, 2) : 0;
        for (duk_size_t i = 0; i < count; ++i) {
            duk_get_prop_index(ctx, 2, static_cast<duk_uarridx_t>(i));
            request.headers.push_back(String(ctx, -1));
            duk_pop(ctx);
        }
        request.body = String(ctx, 3);
        bool async = duk_to_boolean(ctx, 4);
        int timeout = duk_to_int(ctx, 5);
        request.timeoutMs = timeout > 0 ? static_cast<std::uint32_t>(timeout) : 0;
        if (async) {
            duk_push_uint(ctx, Host(ctx).SendAsync(request));
            return 1;
        }
        ScriptHost::HttpReply reply = OutsideScript(ctx, [&] { return Host(ctx).SendSync(request); });
        PageScript::PushReply(ctx, reply);
        return 1;
    }
    static duk_ret_t XhrAbort(duk_context* ctx)
    {
        Host(ctx).CancelRequest(duk_to_uint32(ctx, 0));
        return 0;
    }
    static duk_ret_t Activate(duk_context* ctx)
    {
        Host(ctx).DefaultClickAction(ElementAt(ctx, 0));
        return 0;
    }
    static duk_ret_t Focus(duk_context* ctx)
    {
        Host(ctx).Focus(duk_get_int(ctx, 0) < 0 ? nullptr : &ElementAt(ctx, 0));
        return 0;
    }
    static duk_ret_t Focused(duk_context* ctx)
    {
        DomNode* focused = Host(ctx).Focused();
        DomNode* body = Doc(ctx).Body();
        DomNode* active = focused ? focused : body;
        duk_push_int(ctx, active ? static_cast<duk_int_t>(active->Id()) : -1);
        return 1;
    }
    static duk_ret_t ExtOffered(duk_context* ctx)
    {
        duk_push_boolean(ctx, Host(ctx).ExternalOffered());
        return 1;
    }
    static duk_ret_t ExtId(duk_context* ctx)
    {
        const os::ui::DispatchTable* table = Host(ctx).External();
        DISPID id = DISPID_UNKNOWN;
        if (table)
            (void)table->GetIdOfName(os::kernel::Utf8ToWide(String(ctx, 0)), &id);
        duk_push_int(ctx, id);
        return 1;
    }
    static os::ui::Variant ToVariant(duk_context* ctx, duk_idx_t index)
    {
        switch (duk_get_type(ctx, index)) {
        case DUK_TYPE_BOOLEAN:
            return os::ui::Variant::Bool(duk_get_boolean(ctx, index));
        case DUK_TYPE_NUMBER: {
            double value = duk_get_number(ctx, index);
            if (std::nearbyint(value) == value && value >= -2147483648.0 && value <= 2147483647.0)
                return os::ui::Variant::Int(static_cast<LONG>(value));
            return os::ui::Variant::String(os::kernel::Utf8ToWide(String(ctx, index)));
        }
        case DUK_TYPE_UNDEFINED:
        case DUK_TYPE_NULL:
        case DUK_TYPE_NONE:
            return os::ui::Variant();
        default:
            return os::ui::Variant::String(os::kernel::Utf8ToWide(String(ctx, index)));
        }
    }
    static duk_ret_t ExtCall(duk_context* ctx)
    {
        const os::ui::DispatchTable* table = Host(ctx).External();
        DISPID id = duk_get_int(ctx, 0);
        const os::ui::DispatchMethod* method = table ? table->Method(id) : nullptr;
        if (!method)
            return duk_error(ctx, DUK_ERR_TYPE_ERROR, "external: no method with id %d", static_cast<int>(id));
        std::vector<os::ui::Variant> arguments;
        duk_size_t count = duk_get_length(ctx, 1);
        arguments.reserve(count);
        for (duk_size_t i = 0; i < count; ++i) {
            duk_get_prop_index(ctx, 1, static_cast<duk_uarridx_t>(i));
            arguments.push_back(ToVariant(ctx, -1));
            duk_pop(ctx);
        }
        os::ui::Variant result;
        unsigned argumentError = 0;
        HRESULT hr = OutsideScript(ctx, [&] { return table->Invoke(id, arguments, &result, &argumentError); });
        if (FAILED(hr)) {
            std::string name = os::kernel::WideToUtf8(method->name);
            std::string why = hr == DISP_E_PARAMNOTOPTIONAL ? "an argument is missing"
                              : hr == DISP_E_BADPARAMCOUNT  ? "too many arguments"
                              : hr == DISP_E_TYPEMISMATCH   ? "argument " + std::to_string(argumentError + 1) + " has the wrong type"
                              : hr == DISP_E_OVERFLOW ? "argument " + std::to_string(argumentError + 1) + " is out of range"
                                                      : "the call failed";
            char code[16];
            std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
            std::string message = "external." + name + ": " + why + " (" + code + ")";
            PushString(ctx, message);
            return duk_error(ctx, DUK_ERR_TYPE_ERROR, "%s", duk_get_string(ctx, -1));
        }
        switch (result.Type()) {
        case VT_BOOL:
            duk_push_boolean(ctx, result.AsBool());
            return 1;
        case VT_I4:
            duk_push_int(ctx, result.AsInt());
            return 1;
        case VT_BSTR:
            PushString(ctx, os::kernel::WideToUtf8(result.AsString()));
            return 1;
        default:
            return 0;
        }
    }
};

// Entries into script: the outermost one starts the time limit; nested ones (script that calls the host
// that calls script) share it.
class PageScript::Entry {
public:
    explicit Entry(PageScript& script) : m_script(script)
    {
        if (m_script.m_depth++ == 0)
            m_script.m_deadline = std::chrono::steady_clock::now() + m_script.m_limits.time;
    }
    ~Entry()
    {
        // Subtrees whose last script object went away during this entry are freed once it has ended.
        if (--m_script.m_depth == 0 && m_script.m_collect && m_script.m_ctx) {
            m_script.m_collect = false;
            m_script.m_host.Document().FreeUnused();
        }
    }
    bool TooDeep() const { return m_script.m_depth > m_script.m_limits.nesting; }

private:
    PageScript& m_script;
};

void* PageScript::Alloc(void* udata, std::size_t size)
{
    auto* self = static_cast<PageScript*>(udata);
    if (size == 0)
        return nullptr;
    if (self->m_heapBytes + size > self->m_limits.heapBytes)
        return nullptr;
    auto* header = static_cast<AllocationHeader*>(std::malloc(sizeof(AllocationHeader) + size));
    if (!header)
        return nullptr;
    header->size = size;
    self->m_heapBytes += size;
    return header + 1;
}

void* PageScript::Realloc(void* udata, void* ptr, std::size_t size)
{
    auto* self = static_cast<PageScript*>(udata);
    if (!ptr)
        return Alloc(udata, size);
    if (size == 0) {
        Free(udata, ptr);
        return nullptr;
    }
    auto* header = static_cast<AllocationHeader*>(ptr) - 1;
    std::size_t old = header->size;
    if (size > old && self->m_heapBytes + (size - old) > self->m_limits.heapBytes)
        return nullptr;
    auto* moved = static_cast<AllocationHeader*>(std::realloc(header, sizeof(AllocationHeader) + size));
    if (!moved)
        return nullptr;
    moved->size = size;
    self->m_heapBytes = self->m_heapBytes - old + size;
    return moved + 1;
}

void PageScript::Free(void* udata, void* ptr)
{
    if (!ptr)
        return;
    auto* self = static_cast<PageScript*>(udata);
    auto* header = static_cast<AllocationHeader*>(ptr) - 1;
    self->m_heapBytes -= header->size;
    std::free(header);
}

void PageScript::Fatal(void*, const char* message)
{
    // Only reached for an error outside any protected call, which this class never makes.
    std::fprintf(stderr, "page script: fatal engine error: %s\n", message ? message : "");
    std::abort();
}

bool PageScript::TimedOut() const
{
    return m_depth > 0 && std::chrono::steady_clock::now() > m_deadline;
}

void PageScript::PushReply(duk_context* ctx, const ScriptHost::HttpReply& reply)
{
    duk_idx_t array = duk_push_array(ctx);
    duk_push_int(ctx, reply.status);
    duk_put_prop_index(ctx, array, 0);
    PushString(ctx, reply.statusText);
    duk_put_prop_index(ctx, array, 1);
    PushString(ctx, HtmlParser::SanitizeUtf8(reply.body));
    duk_put_prop_index(ctx, array, 2);
    PushString(ctx, reply.headers);
    duk_put_prop_index(ctx, array, 3);
    PushString(ctx, reply.error);
    duk_put_prop_index(ctx, array, 4);
}

PageScript::PageScript(ScriptHost& host, Limits limits, std::string* preludeCache) : m_host(host), m_limits(limits)
{
    m_ctx = duk_create_heap(Alloc, Realloc, Free, this, Fatal);
    if (!m_ctx)
        return;
    static const duk_function_list_entry kNatives[] = {
        {"wrapper", PageScriptNatives::Wrapper, 1},
        {"adopt", PageScriptNatives::Adopt, 2},
        {"setFinalizer", PageScriptNatives::SetFinalizer, 1},
        {"kind", PageScriptNatives::Kind, 1},
        {"tag", PageScriptNatives::Tag, 1},
        {"parent", PageScriptNatives::Parent, 1},
        {"children", PageScriptNatives::Children, 2},
        {"sibling", PageScriptNatives::Sibling, 3},
        {"text", PageScriptNatives::Text, 1},
        {"setText", PageScriptNatives::SetText, 2},
        {"html", PageScriptNatives::Html, 2},
        {"setHtml", PageScriptNatives::SetHtml, 2},
        {"insert", PageScriptNatives::Insert, 3},
        {"remove", PageScriptNatives::Remove, 2},
        {"clone", PageScriptNatives::CloneNode, 2},
        {"create", PageScriptNatives::Create, 1},
        {"createText", PageScriptNatives::CreateText, 1},
        {"byId", PageScriptNatives::ById, 1},
        {"byTag", PageScriptNatives::ByTag, 2},
        {"byClass", PageScriptNatives::ByClass, 2},
        {"query", PageScriptNatives::Query, 3},
        {"matches", PageScriptNatives::Matches, 2},
        {"getAttr", PageScriptNatives::GetAttr, 2},
        {"setAttr", PageScriptNatives::SetAttr, 3},
        {"removeAttr", PageScriptNatives::RemoveAttr, 2},
        {"style", PageScriptNatives::Style, 2},
        {"setStyle", PageScriptNatives::SetStyle, 3},
        {"rect", PageScriptNatives::Rect, 1},
        {"fromPoint", PageScriptNatives::FromPoint, 2},
        {"special", PageScriptNatives::Special, 1},
        {"title", PageScriptNatives::Title, 0},
        {"setTitle", PageScriptNatives::SetTitle, 1},
        {"readyState", PageScriptNatives::ReadyState, 0},
        {"url", PageScriptNatives::Url, 0},
        {"resolve", PageScriptNatives::Resolve, 1},
        {"navigate", PageScriptNatives::Navigate, 1},
        {"log", PageScriptNatives::Log, 2},
        {"error", PageScriptNatives::Error, 1},
        {"alert", PageScriptNatives::Alert, 1},
        {"confirm", PageScriptNatives::Confirm, 1},
        {"timerStart", PageScriptNatives::TimerStart, 2},
        {"timerStop", PageScriptNatives::TimerStop, 1},
        {"xhrSend", PageScriptNatives::XhrSend, 6},
        {"xhrAbort", PageScriptNatives::XhrAbort, 1},
        {"activate", PageScriptNatives::Activate, 1},
        {"focus", PageScriptNatives::Focus, 1},
        {"focused", PageScriptNatives::Focused, 0},
        {"extOffered", PageScriptNatives::ExtOffered, 0},
        {"extId", PageScriptNatives::ExtId, 1},
        {"extCall", PageScriptNatives::ExtCall, 2},
        {nullptr, nullptr, 0},
    };
    Entry entry(*this);
    if (preludeCache && !preludeCache->empty()) {
        // Loading the compiled prelude is several times faster than compiling it for every page.
        void* buffer = duk_push_fixed_buffer(m_ctx, preludeCache->size());
        std::memcpy(buffer, preludeCache->data(), preludeCache->size());
        duk_load_function(m_ctx);
    } else {
        static constexpr char kName[] = "prelude";
        const char* prelude = ScriptPrelude::Text();
        duk_push_string(m_ctx, kName);
        if (duk_pcompile_lstring_filename(m_ctx, DUK_COMPILE_EVAL, prelude, std::strlen(prelude)) != 0) {
            ReportError("prelude");
            duk_destroy_heap(m_ctx);
            m_ctx = nullptr;
            return;
        }
        if (preludeCache) {
            duk_dup(m_ctx, -1);
            duk_dump_function(m_ctx);
            duk_size_t size = 0;
            const void* bytes = duk_get_buffer(m_ctx, -1, &size);
            preludeCache->assign(static_cast<const char*>(bytes), size);
            duk_pop(m_ctx);
        }
    }
    if (duk_pcall(m_ctx, 0) != 0) {
        ReportError("prelude");
        duk_destroy_heap(m_ctx);
        m_ctx = nullptr;
        return;
    }
    // The compiled text evaluates to the prelude function; call it with the natives and the global object.
    duk_push_object(m_ctx);
    duk_put_function_list(m_ctx, -1, kNatives);
    duk_push_global_object(m_ctx);
    if (duk_pcall(m_ctx, 2) != 0) {
        ReportError("prelude");
        duk_destroy_heap(m_ctx);
        m_ctx = nullptr;
        return;
    }
    duk_pop(m_ctx);
}

PageScript::~PageScript()
{
    m_closing = true;
    if (m_ctx)
        duk_destroy_heap(m_ctx);
}

void PageScript::Moved(DomNode& subtree)
{
    // The script objects of the subtree's nodes join the group of the tree the subtree is in now: the
    // document's, which keeps them as long as the nodes are attached, or the group of a removed tree,
    // which all go together once script holds none of them.
    std::vector<std::uint32_t> wrapped;
    std::vector<DomNode*> stack{&subtree};
    while (!stack.empty()) {
        DomNode* node = stack.back();
        stack.pop_back();
        if (node->ScriptObject())
            wrapped.push_back(node->Id());
        stack.insert(stack.end(), node->Children().begin(), node->Children().end());
    }
    DomDocument& document = m_host.Document();
    if (wrapped.empty() || !m_ctx) {
        if (!subtree.Parent())
            document.FreeIfUnused(&subtree);
        return;
    }
    Entry entry(*this);
    duk_get_global_string(m_ctx, "__paneRegroup");
    duk_idx_t array = duk_push_array(m_ctx);
    for (duk_uarridx_t i = 0; i < wrapped.size(); ++i) {
        duk_push_uint(m_ctx, wrapped[i]);
        duk_put_prop_index(m_ctx, array, i);
    }
    duk_push_uint(m_ctx, document.TreeRoot(&subtree)->Id());
    CallGlobal("regroup", 2);
    duk_pop(m_ctx);
}

void PageScript::ReportError(const char* what)
{
    std::string text = duk_safe_to_stacktrace(m_ctx, -1);
    m_host.ScriptError(std::string(what) + ": " + text);
}

bool PageScript::RunScript(const std::string& code, const std::string& name)
{
    if (!m_ctx)
        return false;
    Entry entry(*this);
    std::string text = HtmlParser::SanitizeUtf8(code);
    duk_push_lstring(m_ctx, name.data(), name.size());
    bool ok = duk_pcompile_lstring_filename(m_ctx, 0, text.data(), text.size()) == 0 && duk_pcall(m_ctx, 0) == 0;
    if (!ok)
        ReportError(name.c_str());
    duk_pop(m_ctx);
    return ok;
}

HRESULT PageScript::Evaluate(const std::string& code, os::ui::Variant* result)
{
    if (result)
        *result = os::ui::Variant();
    if (!m_ctx)
        return E_FAIL;
    Entry entry(*this);
    if (entry.TooDeep()) {
        m_host.ScriptError("execScript: script re-entered itself too deeply");
        return DISP_E_EXCEPTION;
    }
    std::string text = HtmlParser::SanitizeUtf8(code);
    if (duk_peval_lstring(m_ctx, text.data(), text.size()) != 0) {
        ReportError("execScript");
        duk_pop(m_ctx);
        return DISP_E_EXCEPTION;
    }
    if (result) {
        switch (duk_get_type(m_ctx, -1)) {
        case DUK_TYPE_UNDEFINED:
        case DUK_TYPE_NULL:
            break;
        case DUK_TYPE_BOOLEAN:
            *result = os::ui::Variant::Bool(duk_get_boolean(m_ctx, -1));
            break;
        default:
            *result = PageScriptNatives::ToVariant(m_ctx, -1);
            break;
        }
    }
    duk_pop(m_ctx);
    return S_OK;
}

bool PageScript::CallGlobal(const char* function, int arguments)
{
    // The function sits below its arguments; called with the global object as this.
    if (duk_pcall(m_ctx, arguments) != 0) {
        ReportError(function);
        return false;
    }
    return true;
}

bool PageScript::Dispatch(std::uint32_t nodeId, const std::string& type, const std::string& init, bool bubbles)
{
    if (!m_ctx)
        return false;
    Entry entry(*this);
    duk_get_global_string(m_ctx, "__paneDispatch");
    duk_push_uint(m_ctx, nodeId);
    PushString(m_ctx, type);
    PushString(m_ctx, init.empty() ? std::string("{}") : init);
    duk_json_decode(m_ctx, -1);
    duk_push_boolean(m_ctx, bubbles);
    bool prevented = false;
    if (CallGlobal("event", 4))
        prevented = duk_to_boolean(m_ctx, -1);
    duk_pop(m_ctx);
    return prevented;
}

void PageScript::DispatchWindowLoad()
{
    if (!m_ctx)
        return;
    Entry entry(*this);
    duk_get_global_string(m_ctx, "__paneLoad");
    CallGlobal("load", 0);
    duk_pop(m_ctx);
}

void PageScript::FireTimer(std::uint32_t id)
{
    if (!m_ctx)
        return;
    Entry entry(*this);
    duk_get_global_string(m_ctx, "__paneTimer");
    duk_push_uint(m_ctx, id);
    CallGlobal("timer", 1);
    duk_pop(m_ctx);
}

void PageScript::RequestDone(std::uint32_t id, const ScriptHost::HttpReply& reply)
{
    if (!m_ctx)
        return;
    Entry entry(*this);
    duk_get_global_string(m_ctx, "__paneRequestDone");
    duk_push_uint(m_ctx, id);
    duk_push_int(m_ctx, reply.status);
    PushString(m_ctx, reply.statusText);
    PushString(m_ctx, HtmlParser::SanitizeUtf8(reply.body));
    PushString(m_ctx, reply.headers);
    PushString(m_ctx, reply.error);
    CallGlobal("XMLHttpRequest", 6);
    duk_pop(m_ctx);
}

} // namespace os::browser
