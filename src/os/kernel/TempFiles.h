// TempFiles: the temporary folder and unique temporary files (GetTempPathA, GetTempFileNameA) and DeleteFileA.
#pragma once

#include "os/Win32Types.h"

// The user's own temporary folder, always ending with '/': the folder named by TMPDIR (else /tmp) when only
// the user can write there, as on Windows, where it lies in the user's profile; otherwise the folder
// "panehost-<uid>" inside it, created for the user alone (a real folder the user owns, closed to group and
// others; one that exists in any other form is refused with ERROR_ACCESS_DENIED). Returns the length copied
// without the NUL, or the size needed including the NUL when `bufferLength` is too small (nothing copied); 0 on
// failure with the last error set.
DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer);

// With `unique` 0: creates an empty file "<path>/<up to 3 prefix characters><6 characters>.tmp" that did not
// exist before, writes its name into `tempFileName` (MAX_PATH bytes) and returns a non-zero number. A non-zero
// `unique` only forms the name "<path>/<prefix><unique in hex>.tmp" without creating anything. 0 on failure
// with the last error set (ERROR_PATH_NOT_FOUND, ERROR_FILENAME_EXCED_RANGE, ...).
UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefixString, UINT unique, LPSTR tempFileName);

BOOL DeleteFileA(LPCSTR fileName);
