/*
 * Native calls behind page-script HTTP requests. xhrSend builds a host request from its six
 * arguments and either starts it, returning the number the host gives it, or waits for the reply
 * and pushes that. xhrAbort cancels a started request by that number.
 */
#include "os/browser/ScriptNatives.h"

namespace os::browser {

namespace {

using N = PageScriptNatives;

duk_ret_t XhrSend(duk_context* ctx)
{
    ScriptHost::HttpRequest request;
    request.method = ScriptString(ctx, 0);
    request.url = ScriptString(ctx, 1);
    // A headers argument that is not an array sends no headers; each element is converted to a
    // string.
    duk_size_t count = duk_is_array(ctx, 2) ? duk_get_length(ctx, 2) : 0;
    for (duk_size_t i = 0; i < count; ++i) {
        duk_get_prop_index(ctx, 2, static_cast<duk_uarridx_t>(i));
        request.headers.push_back(ScriptString(ctx, -1));
        duk_pop(ctx);
    }
    request.body = ScriptString(ctx, 3);
    bool async = duk_to_boolean(ctx, 4);
    int timeout = duk_to_int(ctx, 5);
    request.timeoutMs = timeout > 0 ? static_cast<std::uint32_t>(timeout) : 0;
    if (async) {
        duk_push_uint(ctx, N::Host(ctx).SendAsync(request));
        return 1;
    }
    // The wait counts against the script's time: the host caps it at the time the script has left.
    ScriptHost::HttpReply reply = N::Host(ctx).SendSync(request);
    N::PushReply(ctx, reply);
    return 1;
}

duk_ret_t XhrAbort(duk_context* ctx)
{
    N::Host(ctx).CancelRequest(duk_to_uint32(ctx, 0));
    return 0;
}

} // namespace

const duk_function_list_entry kRequestNatives[] = {
    {"xhrSend", XhrSend, 6},
    {"xhrAbort", XhrAbort, 1},
    {nullptr, nullptr, 0},
};

} // namespace os::browser
