// FilePAC: the proxy a PAC script file gives for a URL, evaluated by the script-based proxy engine over a
// temporary copy of the file.
#pragma once

#include "os/Win32Types.h"

inline constexpr DWORD kFilePacResultChars = 2048;

// 0 on success with the script's answer in `output` (kFilePacResultChars bytes, always terminated), -1 on
// failure. `strPacCfg` is the script's location as a file URL (or any URL the download accepts).
int GetProxyServerByFilePacA(const char* strUrl, const char* strPacCfg, char* output);
// The same with wide text (kFilePacResultChars characters of output).
int GetProxyServerByFilePacW(const wchar_t* szUrl, const wchar_t* szPacCfg, wchar_t* output);
