// Text: conversions between the wide text the system keeps (UTF-32 here) and UTF-8 (the "ANSI code page")
// and UTF-16LE, the encoding of the host pipe and of log record buffers.
#pragma once

#include <string>
#include <string_view>

namespace os::kernel {

// Invalid input becomes U+FFFD; `ok`, when given, reports whether the input was valid.
std::string WideToUtf8(std::wstring_view text, bool* ok = nullptr);
std::wstring Utf8ToWide(std::string_view text, bool* ok = nullptr);
std::u16string WideToUtf16(std::wstring_view text);
std::wstring Utf16ToWide(std::u16string_view text, bool* ok = nullptr);

// Where the first byte that is not part of well-formed UTF-8 lies (overlong forms, surrogates and sequences cut
// short count as ill-formed); npos when the whole text is well-formed.
std::size_t FirstInvalidUtf8(std::string_view text);

// Case-insensitive comparison of wide text by Unicode simple upper-casing, as Windows compares names; the
// same in every process whatever its locale.
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);
std::wstring ToUpper(std::wstring_view text);

} // namespace os::kernel
