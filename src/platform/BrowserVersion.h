// BrowserVersion: the installed browser's version text and its major and minor numbers (CorvaneUtility::Browser).
#pragma once

#include "os/Win32Types.h"
#include "platform/OrsaStatus.h"

#include <string>

namespace CorvaneUtility::Browser {

// Reads HKEY_LOCAL_MACHINE "SOFTWARE\\Microsoft\\Internet Explorer" "Version" on first use and keeps the text for
// the life of the process. A failed read gives 0xE0F00000 plus the low 16 bits of its Windows error and fills
// nothing; else the text and the numbers ParseIEVersion finds in it, with 0x20FF0000.
ORSA_STATUS GetIEVersion(std::wstring& version, DWORD& major, DWORD& minor);

// Major and minor start at 0. With at least two dots in the text, major is the decimal number before the first
// dot and minor the one between the first and the second; text without two dots is logged as an error and leaves
// both 0.
void ParseIEVersion(const std::wstring& version, DWORD& major, DWORD& minor);

} // namespace CorvaneUtility::Browser
