// UniText: conversions between the encodings the platform libraries meet (UTF-8 on disk and in JSON, UTF-16 in
// log records, UTF-32 wide text in their C interfaces).
#pragma once

#include <string>
#include <string_view>

namespace peers::unitext {

// Each conversion replaces what is not valid in its input by U+FFFD; `ok`, when given, tells whether the input
// was valid.
std::string Utf16ToUtf8(std::u16string_view text, bool* ok = nullptr);
std::string WideToUtf8(std::wstring_view text, bool* ok = nullptr);
std::wstring Utf8ToWide(std::string_view text, bool* ok = nullptr);
std::u16string Utf8ToUtf16(std::string_view text, bool* ok = nullptr);
std::u16string WideToUtf16(std::wstring_view text, bool* ok = nullptr);
std::wstring Utf16ToWide(std::u16string_view text, bool* ok = nullptr);

} // namespace peers::unitext
