// StringConversion: text conversions of CorvaneUtility::String between UTF-8, wide text and code pages.
#pragma once

#include "os/Win32Types.h"
#include "platform/OrsaStatus.h"

#include <string>

namespace CorvaneUtility::String {

inline constexpr UINT CP_ACP = 0;      // the ANSI code page, UTF-8 here
inline constexpr UINT CP_UTF8 = 65001;
inline constexpr UINT CP_US_ASCII = 20127;
inline constexpr UINT CP_LATIN1 = 28591;

// Empty input gives empty output and 0x20FF0000. Text that is not valid UTF-8 is refused with 0xE0FF0001 (its
// length cannot be measured).
ORSA_STATUS Utf8ToWide(const std::string& text, std::wstring& wide);

// To UTF-8 (CP_UTF8, CP_ACP: characters that have no UTF-8 form become U+FFFD) or to a single-byte code page
// (CP_US_ASCII, CP_LATIN1), where a character the page lacks becomes '?' and the result is 0xE0E00021.
// Another code page is refused with 0xE0FF0001.
ORSA_STATUS WideToCodePage(const std::wstring& wide, UINT codePage, std::string& text);

} // namespace CorvaneUtility::String
