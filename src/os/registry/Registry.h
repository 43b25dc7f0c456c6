// Registry: the Win32 registry calls (HKEY handles, RegCreateKeyExW, RegQueryValueExW, ...) over the hive files
// of the host root.
#pragma once

#include "os/Win32Types.h"
#include "os/kernel/LastError.h"

#include <cstdint>

// How this registry behaves, where Windows leaves a choice or where the host differs:
//
// Hives. HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER are the SQLite files HKLM.db and HKCU.db in the host root's
// registry folder (os::kernel::HostRoot::RegistryFolder(), read on every call that names a predefined key).
// Other predefined keys give ERROR_INVALID_HANDLE. A hive is never created here: "hostroot create" makes
// them. A missing or unreadable hive file gives ERROR_CANTOPEN, a file that is not a hive ERROR_BADDB,
// damaged pages ERROR_REGISTRY_CORRUPT, a hive file the process may not write ERROR_ACCESS_DENIED on writes.
//
// Durability and sharing. Every call is one transaction; a write has reached the disk when the call returns.
// Any number of threads and processes may use one hive at once; a writer waits (up to ten seconds) for
// another's transaction instead of failing. Handles are valid on every thread of the process. A key deleted
// while a handle to it is open makes every later call through that handle fail with ERROR_KEY_DELETED,
// even after a key of the same name has been created again.
//
// Names. Paths are separated by "\\" and compared case-insensitively (simple upper-case mapping); a key
// keeps the case it was created with. Key names are at most 255 characters, value names 16383. The empty
// value name (or a null one) is the key's default value.
//
// Enumeration order. Subkeys come in case-insensitive name order; values in the order they were first set
// (setting an existing value again keeps its place).
//
// String data. REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ are stored as UTF-16LE, byte for byte what a Windows
// caller sees, NULs included. Callers pass and receive them as their own wchar_t text (UTF-32 here), and all
// sizes of such data are in the caller's units: writing a terminated string takes
// (wcslen(text) + 1) * sizeof(wchar_t) bytes, and the same text and size come back from RegQueryValueExW and
// RegEnumValueW. Text data whose size is not a multiple of sizeof(wchar_t), or that holds a unit that is not
// a Unicode scalar value, cannot come back unchanged and is refused with ERROR_INVALID_PARAMETER. All other
// types are stored and returned byte for byte.
//
// Administrator keys. A key can be marked for administrators (os::registry::Hive::MarkForAdministrators,
// used by "hostroot create" on HKLM "Software\\Norvale\\ORSA" and "System\\CurrentControlSet\\Services");
// subkeys created below a marked key are marked too. Reading a marked key is allowed to everyone. Only an
// administrator may set or delete its values, create subkeys below it, delete it, or open it asking for write
// access (ERROR_ACCESS_DENIED otherwise).
// A process is an administrator when its environment has PANEHOST_ELEVATED=1, which the launcher's
// "runas" restart sets. RegOpenKeyW and RegCreateKeyW ask for the most access allowed: full access, or read
// access on a marked key for anyone else.
//
// Unsupported: classes (stored as empty), security descriptors (ignored, size 0), volatile keys
// (REG_OPTION_VOLATILE is ERROR_INVALID_PARAMETER), KEY_WOW64_* redirection (accepted and ignored).

using HKEY = struct HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;
using LPDWORD = DWORD*;
using LPBYTE = BYTE*;

// The predefined keys keep the handle values Windows gives them (sign-extended 32-bit values).
inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<std::intptr_t>(static_cast<LONG>(0x80000000u)));
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<std::intptr_t>(static_cast<LONG>(0x80000001u)));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::intptr_t>(static_cast<LONG>(0x80000002u)));
inline const HKEY HKEY_USERS = reinterpret_cast<HKEY>(static_cast<std::intptr_t>(static_cast<LONG>(0x80000003u)));
inline const HKEY HKEY_CURRENT_CONFIG = reinterpret_cast<HKEY>(static_cast<std::intptr_t>(static_cast<LONG>(0x80000005u)));

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_DWORD_LITTLE_ENDIAN = 4;
inline constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
inline constexpr DWORD REG_LINK = 6;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;
inline constexpr DWORD REG_QWORD_LITTLE_ENDIAN = 11;

// Access rights of keys.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM KEY_WOW64_RES = 0x0300;
inline constexpr REGSAM KEY_READ = 0x00020019;
inline constexpr REGSAM KEY_WRITE = 0x00020006;
inline constexpr REGSAM KEY_EXECUTE = 0x00020019;
inline constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// Key creation.
inline constexpr DWORD REG_OPTION_RESERVED = 0;
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_OPTION_VOLATILE = 1;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// lpSecurityAttributes takes any SECURITY_ATTRIBUTES pointer (or null) and is ignored.
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                        REGSAM samDesired, LPVOID lpSecurityAttributes, PHKEY phkResult, LPDWORD lpdwDisposition);
LSTATUS RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult);
LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
// A null or empty lpSubKey gives back hKey itself, not a new handle.
LSTATUS RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult);
LSTATUS RegCloseKey(HKEY hKey);
// Refused with ERROR_ACCESS_DENIED when the key has subkeys. An empty lpSubKey deletes hKey's own key.
LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                       DWORD cbData);
// Null lpData asks for the size (and type); a short buffer gives ERROR_MORE_DATA and the size needed.
LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData);
LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);

// Enumeration ends with ERROR_NO_MORE_ITEMS. A name buffer too short for the name and its NUL gives
// ERROR_MORE_DATA and leaves the length unchanged (RegQueryInfoKeyW tells the longest name).
LSTATUS RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName);
LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                      LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime);
// A short data buffer gives ERROR_MORE_DATA with the size needed in *lpcbData.
LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
// Name lengths are in characters without the NUL; the longest data is in the caller's bytes (see above).
LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                         LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                         PFILETIME lpftLastWriteTime);
// Writes are durable when they return; flushing moves the hive's journal into the hive file.
LSTATUS RegFlushKey(HKEY hKey);
