/*
 * Splits and joins Windows command lines. SplitCommandLine walks the text with a single index,
 * reading the program name without escapes and each later argument through a loop that counts
 * backslashes before quotes. JoinCommandLine quotes and escapes each argument so that splitting
 * gives it back.
 */
#include "os/kernel/CommandLine.h"

namespace os::kernel {

namespace {

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

} // namespace

std::vector<std::wstring> SplitCommandLine(std::wstring_view commandLine)
{
    std::vector<std::wstring> arguments;
    std::size_t i = 0;
    const std::size_t n = commandLine.size();
    // Reads past the end as a null character, so backslash runs and the look-ahead after a quote
    // stop at the end without separate bounds checks.
    auto at = [&](std::size_t k) { return k < n ? commandLine[k] : L'\0'; };

    while (i < n && IsBlank(commandLine[i]))
        ++i;
    if (i >= n)
        return arguments;
    std::wstring program;
    if (commandLine[i] == L'"') {
        ++i;
        while (i < n && commandLine[i] != L'"')
            program += commandLine[i++];
        // Skips the closing quote; with no closing quote the rest of the line is the program.
        if (i < n)
            ++i;
    } else {
        while (i < n && !IsBlank(commandLine[i]))
            program += commandLine[i++];
    }
    arguments.push_back(std::move(program));

    for (;;) {
        while (i < n && IsBlank(commandLine[i]))
            ++i;
        if (i >= n)
            break;
        std::wstring argument;
        bool quoted = false;
        for (;;) {
            std::size_t slashes = 0;
            while (at(i) == L'\\') {
                ++i;
                ++slashes;
            }
            bool copy = true;
            if (at(i) == L'"') {
                // Three backslashes then a quote give one backslash and a literal quote; four give
                // two backslashes, and the quote toggles grouping without being copied.
                if (slashes % 2 == 0) {
                    if (quoted && at(i + 1) == L'"') {
                        ++i; // "" inside quotes: one literal quote
                    } else {
                        copy = false;
                        quoted = !quoted;
                    }
                }
                slashes /= 2;
            }
            argument.append(slashes, L'\\');
            // The backslashes are appended before this check, so a run at the very end of the text
            // is kept.
            if (i >= n || (!quoted && IsBlank(commandLine[i])))
                break;
            if (copy)
                argument += commandLine[i];
            ++i;
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

std::wstring JoinCommandLine(const std::vector<std::wstring>& arguments)
{
    std::wstring result;
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        const std::wstring& argument = arguments[k];
        if (k > 0)
            result += L' ';
        if (k == 0) {
            // The program name takes no escapes: quote it whole when it has blanks.
            bool blank = argument.empty() || argument.find_first_of(L" \t") != std::wstring::npos;
            result += blank ? L"\"" + argument + L"\"" : argument;
            continue;
        }
        if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
            result += argument;
            continue;
        }
        result += L'"';
        std::size_t slashes = 0;
        for (wchar_t c : argument) {
            if (c == L'\\') {
                ++slashes;
                continue;
            }
            if (c == L'"') {
                // A quote gets its preceding backslashes doubled plus one, so splitting yields
                // those backslashes and a literal quote.
                result.append(slashes * 2 + 1, L'\\');
            } else {
                result.append(slashes, L'\\');
            }
            slashes = 0;
            result += c;
        }
        // Backslashes before the closing quote are doubled so they do not escape it.
        result.append(slashes * 2, L'\\');
        result += L'"';
    }
    return result;
}

} // namespace os::kernel
