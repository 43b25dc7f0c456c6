/*
 * The native calls behind the document and window parts of page script: the ids of the root, body
 * and head, the title, the ready state, the URL and resolving against it, navigation, and the
 * alert and confirm dialogs. Each finds the document or host through PageScriptNatives. The
 * dialogs run through OutsideScript, so a user's time in them is added back to the page's
 * deadline.
 */
#include "os/browser/ScriptNatives.h"

#include "os/browser/DomDocument.h"
#include "os/browser/DomNode.h"

namespace os::browser {

namespace {

using N = PageScriptNatives;

duk_ret_t Special(duk_context* ctx)
{
    DomDocument& document = N::Doc(ctx);
    int which = duk_get_int(ctx, 0);
    // 0 picks the document element, 1 the body, and any other number the head.
    DomNode* node = which == 0 ? document.DocumentElement() : which == 1 ? document.Body() : document.Head();
    // -1 tells script that the document has no such element.
    duk_push_int(ctx, node ? static_cast<duk_int_t>(node->Id()) : -1);
    return 1;
}

duk_ret_t Title(duk_context* ctx)
{
    PushScriptString(ctx, N::Doc(ctx).Title());
    return 1;
}

duk_ret_t SetTitle(duk_context* ctx)
{
    DomDocument& document = N::Doc(ctx);
    DomNode* head = document.Head();
    DomNode* title = nullptr;
    // The loop keeps the last title child of the head, so a later title wins over an earlier one.
    for (DomNode* child : head ? head->Children() : std::vector<DomNode*>{}) {
        if (child->IsElement() && child->Tag() == "title")
            title = child;
    }
    // Without a head, setting the title does nothing.
    if (!head)
        return 0;
    if (!title) {
        title = document.CreateElement("title");
        // A null reference node appends the new title at the end of the head.
        head->InsertBefore(title, nullptr);
    }
    N::ReplaceChildren(ctx, *title, {document.CreateText(ScriptString(ctx, 0))});
    return 0;
}

duk_ret_t ReadyState(duk_context* ctx)
{
    duk_push_string(ctx, N::Host(ctx).ReadyState());
    return 1;
}

duk_ret_t Url(duk_context* ctx)
{
    PushScriptString(ctx, N::Host(ctx).DocumentUrl());
    return 1;
}

duk_ret_t Resolve(duk_context* ctx)
{
    PushScriptString(ctx, N::Host(ctx).ResolveUrl(ScriptString(ctx, 0)));
    return 1;
}

duk_ret_t Navigate(duk_context* ctx)
{
    // A relative reference is resolved against the document URL before the host navigates.
    N::Host(ctx).NavigateFromScript(N::Host(ctx).ResolveUrl(ScriptString(ctx, 0)));
    return 0;
}

duk_ret_t Alert(duk_context* ctx)
{
    // The argument becomes text before the host's time starts, so any conversion still counts
    // against the page's time limit.
    std::string text = ScriptString(ctx, 0);
    N::OutsideScript(ctx, [&] { N::Host(ctx).Alert(text); return 0; });
    return 0;
}

duk_ret_t Confirm(duk_context* ctx)
{
    std::string text = ScriptString(ctx, 0);
    duk_push_boolean(ctx, N::OutsideScript(ctx, [&] { return N::Host(ctx).Confirm(text); }));
    return 1;
}

} // namespace

const duk_function_list_entry kDocumentNatives[] = {
    {"special", Special, 1},
    {"title", Title, 0},
    {"setTitle", SetTitle, 1},
    {"readyState", ReadyState, 0},
    {"url", Url, 0},
    {"resolve", Resolve, 1},
    {"navigate", Navigate, 1},
    {"alert", Alert, 1},
    {"confirm", Confirm, 1},
    {nullptr, nullptr, 0},
};

} // namespace os::browser
