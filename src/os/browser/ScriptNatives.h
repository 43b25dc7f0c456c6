// ScriptNatives: what the native calls of page script share (finding their engine, host and nodes, passing
// text both ways, keeping host time off the script's clock), and the lists of native calls the page's
// script runtime builds on, one per part of the browser they bind.
#pragma once

#include <duktape.h>

#include <chrono>
#include <string>
#include <vector>

#include "os/browser/PageScript.h"
#include "os/browser/ScriptHost.h"
#include "os/ui/Variant.h"

namespace os::browser {

class DomDocument;
class DomNode;

// Text of a script value (any value converts, safely), and text pushed as a script string.
std::string ScriptString(duk_context* ctx, duk_idx_t index);
void PushScriptString(duk_context* ctx, const std::string& text);
// An array of the nodes' ids.
void PushNodeIds(duk_context* ctx, const std::vector<DomNode*>& nodes);

// Each native finds its engine through the heap's user data.
struct PageScriptNatives {
    static PageScript& Self(duk_context* ctx);
    static ScriptHost& Host(duk_context* ctx);
    static DomDocument& Doc(duk_context* ctx);
    // The node (or element) whose id is at `index`; throws a TypeError into script otherwise.
    static DomNode& NodeAt(duk_context* ctx, duk_idx_t index);
    static DomNode& ElementAt(duk_context* ctx, duk_idx_t index);
    // Script changed the tree, an attribute or text: the window paints again.
    static void Changed(duk_context* ctx);
    // Puts `fresh` in place of the element's children; the old children's script objects follow them out.
    static void ReplaceChildren(duk_context* ctx, DomNode& element, const std::vector<DomNode*>& fresh);
    static os::ui::Variant ToVariant(duk_context* ctx, duk_idx_t index);
    // A node's script object is going away: the node no longer has one, and once nothing else refers to
    // its removed subtree the subtree is freed (at the end of the current entry into script).
    static duk_ret_t Finalize(duk_context* ctx);
    static void PushReply(duk_context* ctx, const ScriptHost::HttpReply& reply) { PageScript::PushReply(ctx, reply); }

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
};

// The lists, each ended by an entry with a null name.
extern const duk_function_list_entry kTreeNatives[];     // nodes, attributes, style, geometry, focus
extern const duk_function_list_entry kDocumentNatives[]; // document and window: title, URL, navigation, dialogs
extern const duk_function_list_entry kTimerNatives[];    // timers and the console
extern const duk_function_list_entry kRequestNatives[];  // XMLHttpRequest
extern const duk_function_list_entry kExternalNatives[]; // window.external
extern const duk_function_list_entry kFormNatives[];     // form controls: values, checkedness, selections
extern const duk_function_list_entry kMarkupNatives[];   // fragments, markup beside an element, attribute names
extern const duk_function_list_entry kStyleNatives[];    // computed style
extern const duk_function_list_entry kStorageNatives[];  // localStorage
extern const duk_function_list_entry kScrollNatives[];   // scroll positions of elements and the view

} // namespace os::browser
