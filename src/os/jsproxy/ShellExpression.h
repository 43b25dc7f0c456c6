// ShellExpression: the shell-style pattern match behind PAC's shExpMatch ("*" any run, "?" one character).
#pragma once

#include <string_view>

namespace os::jsproxy {

// True when `pattern` matches the whole of `text`. Case matters. Time is linear in the product of the lengths
// at worst, so a hostile pattern cannot make it explode.
bool ShellExpressionMatch(std::string_view text, std::string_view pattern);

} // namespace os::jsproxy
