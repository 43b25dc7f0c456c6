// Handle: kernel object handles (CloseHandle, DuplicateHandle, handle flags), the access rights shared by
// every kind of object, and SECURITY_ATTRIBUTES.
//
// A HANDLE names an entry of this process's handle table; the entry keeps its kernel object alive, so an
// object lives while any handle (or a wait in progress, or a mutex's owning thread) refers to it. Handle
// values are small multiples of four, reused after they are closed, as on Windows. Two pseudo handles need no
// closing: GetCurrentProcess() (-1, which is also INVALID_HANDLE_VALUE) and GetCurrentThread() (-2).
#pragma once

#include "os/Win32Types.h"

using ACCESS_MASK = DWORD;

inline constexpr DWORD DELETE = 0x00010000;
inline constexpr DWORD READ_CONTROL = 0x00020000;
inline constexpr DWORD WRITE_DAC = 0x00040000;
inline constexpr DWORD WRITE_OWNER = 0x00080000;
inline constexpr DWORD SYNCHRONIZE = 0x00100000;
inline constexpr DWORD STANDARD_RIGHTS_REQUIRED = 0x000F0000;
inline constexpr DWORD STANDARD_RIGHTS_READ = READ_CONTROL;
inline constexpr DWORD STANDARD_RIGHTS_WRITE = READ_CONTROL;
inline constexpr DWORD STANDARD_RIGHTS_EXECUTE = READ_CONTROL;
inline constexpr DWORD STANDARD_RIGHTS_ALL = 0x001F0000;
inline constexpr DWORD MAXIMUM_ALLOWED = 0x02000000;
inline constexpr DWORD GENERIC_ALL = 0x10000000;
inline constexpr DWORD GENERIC_EXECUTE = 0x20000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD GENERIC_READ = 0x80000000;

inline constexpr DWORD HANDLE_FLAG_INHERIT = 0x00000001;
inline constexpr DWORD HANDLE_FLAG_PROTECT_FROM_CLOSE = 0x00000002;

inline constexpr DWORD DUPLICATE_CLOSE_SOURCE = 0x00000001;
inline constexpr DWORD DUPLICATE_SAME_ACCESS = 0x00000002;

// The security descriptor is accepted and not applied: every object of a host root is open to the user who
// owns the root. bInheritHandle marks the new handle inheritable.
struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using PSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Closing a pseudo handle succeeds and does nothing; an unknown handle fails with ERROR_INVALID_HANDLE.
BOOL CloseHandle(HANDLE object);

// Only this process is known: both process handles must be GetCurrentProcess() or a handle to this process
// (ERROR_NOT_SUPPORTED otherwise). Duplicating a pseudo handle gives a real handle to the process or thread.
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target,
                     DWORD desiredAccess, BOOL inheritHandle, DWORD options);

BOOL GetHandleInformation(HANDLE object, DWORD* flags);
BOOL SetHandleInformation(HANDLE object, DWORD mask, DWORD flags);
