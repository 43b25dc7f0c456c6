// Module: loading shared libraries the way Windows loads DLLs (LoadLibrary, GetProcAddress, FreeLibrary,
// SetDllDirectory, GetModuleFileName) over dlopen.
//
// Names: a bare name such as "setupinfo.dll" is looked for as "setupinfo.so" (the build names the platform's
// libraries that way), case-insensitively, in this order: the folder given to SetDllDirectoryW, the program's
// own folder, the current folder, then the folders of PATH. A name with a folder part is loaded from there.
//
// "kernel32.dll" is built in, as it is always loaded on Windows: LoadLibraryW and GetModuleHandleW give its
// module without touching the disk, GetProcAddress finds the functions of this layer that programs look up
// at run time (SetDllDirectoryW, GetDllDirectoryW), FreeLibrary of it does nothing, and its file name is the
// program's, which this layer is part of.
#pragma once

#include "os/Win32Types.h"

#include <string>

inline constexpr DWORD LOAD_WITH_ALTERED_SEARCH_PATH = 0x00000008;

HMODULE LoadLibraryW(LPCWSTR fileName);
HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE reserved, DWORD flags);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);
BOOL SetDllDirectoryW(LPCWSTR pathName);
// As on Windows: the length copied (without the NUL), or the size needed including the NUL when `size` is
// too small.
DWORD GetDllDirectoryW(DWORD size, LPWSTR buffer);
// Null module: the program itself. Truncates to `size` characters including the NUL and sets
// ERROR_INSUFFICIENT_BUFFER when the buffer is short, returning `size`.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
// A module already loaded in this process, without a reference of its own: null gives the program itself,
// "kernel32.dll" the built-in module; a library name is found only when a LoadLibrary of this process
// has it open (ERROR_MOD_NOT_FOUND otherwise).
HMODULE GetModuleHandleW(LPCWSTR moduleName);

namespace os::kernel {

// The folder last given to SetDllDirectoryW (empty when none).
std::wstring DllDirectory();

// Where a library name would be loaded from, empty when no file is found (exposed for tests and tools).
std::wstring ResolveLibraryPath(const std::wstring& fileName);

} // namespace os::kernel
