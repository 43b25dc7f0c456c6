// CommandLine: Windows command-line text split into arguments and joined from them, with the quoting rules of
// the C runtime's argument parser.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace os::kernel {

// The first argument (the program) ends at the next space or tab, or, when it starts with a quote, at the next
// quote; no escapes apply to it. Later arguments are separated by spaces and tabs; quotes group; 2n
// backslashes before a quote give n backslashes and the quote groups, 2n+1 give n backslashes and a literal
// quote; "" inside a quoted part gives a literal quote; other backslashes are literal.
std::vector<std::wstring> SplitCommandLine(std::wstring_view commandLine);

// The inverse: arguments quoted where needed so that SplitCommandLine gives them back unchanged.
std::wstring JoinCommandLine(const std::vector<std::wstring>& arguments);

} // namespace os::kernel
