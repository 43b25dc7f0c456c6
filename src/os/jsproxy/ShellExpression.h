// ShellExpression: the shell-style pattern match behind PAC's shExpMatch ("*" any run, "?" one character).
#pragma once

#include <functional>
#include <optional>
#include <string_view>

namespace os::jsproxy {

// Whether `pattern` matches the whole of `text`. Case matters; '?' stands for one byte. The pieces between the
// stars are placed leftmost, one after the other, so the time is linear in the text for pieces without '?'
// (a failure-function search) and for pieces with '?' of up to 64 bytes (one machine word of bit-parallel
// states); pieces with '?' of up to 4 KiB cost one machine word per 64 bytes of the piece at each position of
// the text, and longer ones are compared position by position. `stop` is asked now and then during a long
// match: when it says so the match gives up and answers nothing.
std::optional<bool> ShellExpressionMatch(std::string_view text, std::string_view pattern,
                                         const std::function<bool()>& stop);

inline bool ShellExpressionMatch(std::string_view text, std::string_view pattern)
{
    return ShellExpressionMatch(text, pattern, {}).value_or(false);
}

} // namespace os::jsproxy
