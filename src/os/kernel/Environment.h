// Environment: environment variables and the current folder as Windows programs use them
// (GetEnvironmentVariableW, SetEnvironmentVariableW, GetCurrentDirectoryW, SetCurrentDirectoryW, _wgetcwd).
//
// Variable names compare without regard to case, as on Windows: an exact match is preferred, else the first
// variable whose name differs only in case is used (and SetEnvironmentVariableW replaces that one). These
// functions serialise among themselves; code that calls getenv/setenv directly from other threads at the
// same time is not protected, as with the C library.
#pragma once

#include "os/Win32Types.h"

// Returns the length of the value (without its NUL) once copied into `buffer`; when `size` is too small for
// the value and its NUL, returns the size needed including the NUL and leaves the buffer alone. A missing
// variable returns 0 with ERROR_ENVVAR_NOT_FOUND; an empty one returns 0 with ERROR_SUCCESS.
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
// A null value removes the variable. Names that are empty or hold '=' fail with ERROR_INVALID_PARAMETER.
BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);

// The same size contract as GetEnvironmentVariableW (length copied, or size needed including the NUL).
DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer);
// ERROR_FILE_NOT_FOUND for a missing folder, ERROR_DIRECTORY for a path that is not a folder.
BOOL SetCurrentDirectoryW(LPCWSTR path);
// As the C runtime's: fills `buffer` (at most maxLength characters with the NUL) and returns it; with a null
// buffer returns a new one from malloc of at least maxLength characters (the caller frees it). Returns null
// with errno ERANGE (and the last error ERROR_INSUFFICIENT_BUFFER) when the folder does not fit.
wchar_t* _wgetcwd(wchar_t* buffer, int maxLength);
