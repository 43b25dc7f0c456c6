// Installation: the platform's installed folder and the folders derived from it (CorvaneUtility::Installation).
#pragma once

#include "os/Win32Types.h"
#include "platform/OrsaStatus.h"

#include <string>

namespace CorvaneUtility::Installation {

// The installed folder, from GetInstalledFolder of setupinfo.dll, confirmed by ORSA_INST_IsPreviousOrsaExist
// of setupcore.dll when that library has it. Both libraries are loaded for the look-up and freed before
// returning. A found folder is kept in a process-wide cache; with `useCache` a cached folder is returned at
// once, without loading anything. 0xE0190001 when setupinfo.dll or its function is missing, 0xE012000C when no
// installation is found.
ORSA_STATUS GetORSAInstalledFolder(std::wstring& folder, bool useCache = true);

// The same into a caller's buffer. `length` (required: 0xE0FF0007 without it) gives the buffer's capacity in
// characters; the needed length is the folder's length + 1. A null buffer only receives the needed length;
// a shorter buffer gives 0xE012001B; else the folder and its NUL are copied and `length` set to the needed
// length.
ORSA_STATUS GetORSAInstalledFolder(wchar_t* buffer, DWORD* length, bool useCache = true);

// "<installed>/../Corvane/", normalised.
ORSA_STATUS GetCVCommonBaseFolder(std::wstring& folder);
// "<installed>/debug", normalised; `folder` is cleared first.
ORSA_STATUS GetORSADebugFolder(std::wstring& folder);
// "<common base>/UiFrmWrk/".
ORSA_STATUS GetUiFrmwrkFolder(std::wstring& folder);

} // namespace CorvaneUtility::Installation
