/*
 * Native calls for timers, console output and script errors, each turning its script arguments
 * into a call on the script host.
 */
#include "os/browser/ScriptNatives.h"

#include <algorithm>

namespace os::browser {

namespace {

using N = PageScriptNatives;

duk_ret_t TimerStart(duk_context* ctx)
{
    double delay = duk_to_number(ctx, 0);
    // Written negated so NaN as well as negative delays become 0.
    if (!(delay >= 0))
        delay = 0;
    // Capped at the largest 32-bit signed value before the cast, so 1e12 becomes 2147483647.
    auto ms = static_cast<std::uint32_t>(std::min(delay, 2147483647.0));
    duk_push_uint(ctx, N::Host(ctx).StartTimer(ms, duk_to_boolean(ctx, 1)));
    return 1;
}

duk_ret_t TimerStop(duk_context* ctx)
{
    N::Host(ctx).StopTimer(duk_to_uint32(ctx, 0));
    return 0;
}

duk_ret_t Log(duk_context* ctx)
{
    int level = duk_get_int(ctx, 0);
    // Level 1, 2 and 3 pick info, warn and error; anything else, including a non-number (read as
    // 0), logs plainly.
    auto kind = level == 3 ? ScriptHost::ConsoleLevel::Error
                : level == 2 ? ScriptHost::ConsoleLevel::Warn
                : level == 1 ? ScriptHost::ConsoleLevel::Info
                             : ScriptHost::ConsoleLevel::Log;
    N::Host(ctx).Console(kind, ScriptString(ctx, 1));
    return 0;
}

duk_ret_t Error(duk_context* ctx)
{
    N::Host(ctx).ScriptError(ScriptString(ctx, 0));
    return 0;
}

} // namespace

const duk_function_list_entry kTimerNatives[] = {
    {"timerStart", TimerStart, 2},
    {"timerStop", TimerStop, 1},
    {"log", Log, 2},
    {"error", Error, 1},
    {nullptr, nullptr, 0},
};

} // namespace os::browser
