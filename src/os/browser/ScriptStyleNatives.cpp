#include "os/browser/ScriptNatives.h"

#include "os/browser/DomNode.h"

namespace os::browser {

namespace {

using N = PageScriptNatives;

// The computed value of a property of an element (undefined for a property the engine does not compute).
// The layout it reads is brought up to date first, which counts against the script's time.
duk_ret_t ComputedStyle(duk_context* ctx)
{
    DomNode& element = N::ElementAt(ctx, 0);
    auto value = N::Host(ctx).ComputedStyleValue(element, ScriptString(ctx, 1));
    if (!value)
        return 0;
    PushScriptString(ctx, *value);
    return 1;
}

} // namespace

const duk_function_list_entry kStyleNatives[] = {
    {"computedStyle", ComputedStyle, 2},
    {nullptr, nullptr, 0},
};

} // namespace os::browser
