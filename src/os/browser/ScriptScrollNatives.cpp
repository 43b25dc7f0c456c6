// The native calls behind scrolling in page script: an element's or the view's scroll position and sizes,
// scrolling to a position, and bringing an element into view. An id below zero stands for the view.
#include "os/browser/DomNode.h"
#include "os/browser/ScriptNatives.h"

namespace os::browser {

namespace {

using N = PageScriptNatives;

DomNode* ElementOrView(duk_context* ctx, duk_idx_t index)
{
    if (duk_get_int(ctx, index) < 0)
        return nullptr;
    return &N::ElementAt(ctx, index);
}

duk_ret_t Scroll(duk_context* ctx)
{
    ScriptHost::Scroll scroll = N::Host(ctx).ScrollOf(ElementOrView(ctx, 0));
    duk_idx_t array = duk_push_array(ctx);
    int values[] = {scroll.left, scroll.top, scroll.width, scroll.height, scroll.clientWidth, scroll.clientHeight};
    for (duk_uarridx_t i = 0; i < 6; ++i) {
        duk_push_int(ctx, values[i]);
        duk_put_prop_index(ctx, array, i);
    }
    return 1;
}

// (id, left, top): either may be undefined to keep it.
duk_ret_t ScrollTo(duk_context* ctx)
{
    DomNode* element = ElementOrView(ctx, 0);
    ScriptHost& host = N::Host(ctx);
    ScriptHost::Scroll now = host.ScrollOf(element);
    double left = duk_is_undefined(ctx, 1) ? now.left : duk_to_number(ctx, 1);
    double top = duk_is_undefined(ctx, 2) ? now.top : duk_to_number(ctx, 2);
    host.ScrollTo(element, left, top);
    return 0;
}

duk_ret_t IntoView(duk_context* ctx)
{
    N::Host(ctx).ScrollIntoView(N::ElementAt(ctx, 0));
    return 0;
}

} // namespace

const duk_function_list_entry kScrollNatives[] = {
    {"scroll", Scroll, 1},
    {"scrollTo", ScrollTo, 3},
    {"intoView", IntoView, 1},
    {nullptr, nullptr, 0},
};

} // namespace os::browser
