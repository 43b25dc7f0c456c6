// Process: processes (OpenProcess, CreateProcessW, TerminateProcess, GetExitCodeProcess, process ids and the
// current process's pseudo handle).
//
// A process handle is signalled when the process ends (watched through a pidfd). OpenProcess of a process
// that does not exist fails with ERROR_INVALID_PARAMETER, as on Windows. Exit codes are known for children
// started here (see ProcessObject.h); for other processes GetExitCodeProcess answers STILL_ACTIVE while they
// run and fails with ERROR_NOT_SUPPORTED once they have ended, because Linux tells the exit status only to the
// parent.
#pragma once

#include "os/Win32Types.h"
#include "os/kernel/Handle.h"
#include "os/kernel/Thread.h"

inline constexpr DWORD PROCESS_TERMINATE = 0x0001;
inline constexpr DWORD PROCESS_CREATE_THREAD = 0x0002;
inline constexpr DWORD PROCESS_VM_OPERATION = 0x0008;
inline constexpr DWORD PROCESS_VM_READ = 0x0010;
inline constexpr DWORD PROCESS_VM_WRITE = 0x0020;
inline constexpr DWORD PROCESS_DUP_HANDLE = 0x0040;
inline constexpr DWORD PROCESS_CREATE_PROCESS = 0x0080;
inline constexpr DWORD PROCESS_SET_QUOTA = 0x0100;
inline constexpr DWORD PROCESS_SET_INFORMATION = 0x0200;
inline constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
inline constexpr DWORD PROCESS_SUSPEND_RESUME = 0x0800;
inline constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
inline constexpr DWORD PROCESS_ALL_ACCESS = 0x001FFFFF;

inline constexpr DWORD DEBUG_PROCESS = 0x00000001;
inline constexpr DWORD DETACHED_PROCESS = 0x00000008;
inline constexpr DWORD CREATE_NEW_CONSOLE = 0x00000010;
inline constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;
inline constexpr DWORD CREATE_NEW_PROCESS_GROUP = 0x00000200;
inline constexpr DWORD CREATE_UNICODE_ENVIRONMENT = 0x00000400;
inline constexpr DWORD CREATE_NO_WINDOW = 0x08000000;

inline constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;
inline constexpr DWORD STARTF_USESTDHANDLES = 0x00000100;

struct STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
using LPSTARTUPINFOW = STARTUPINFOW*;

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

DWORD GetCurrentProcessId();
// The pseudo handle (-1) of this process.
HANDLE GetCurrentProcess();
DWORD GetProcessId(HANDLE process);

// `desiredAccess` may hold anything; SYNCHRONIZE and PROCESS_QUERY_LIMITED_INFORMATION are what waiting and
// GetExitCodeProcess need, PROCESS_TERMINATE what TerminateProcess needs.
HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);
// Kills the process (SIGKILL); its exit code becomes `exitCode`. Terminating this process exits at once.
BOOL TerminateProcess(HANDLE process, UINT exitCode);

// Starts a program with posix_spawn.
//  - The program is `applicationName`, else the first argument of `commandLine` (split by the C runtime's
//    rules, see CommandLine.h); the whole command line becomes the child's argv. Backslashes in the program
//    path and the working folder count as folder separators. A name without a folder is looked for in the
//    folder of this program and then in the folders of PATH (split at ':' and ';'); the current folder is not
//    searched, so a file dropped there cannot stand in for a program. "name.exe" is also found as "name".
//  - `environment`: null inherits this process's environment; else a block of "NAME=value" strings each
//    ended by a NUL, the block ended by another NUL, of wchar_t with CREATE_UNICODE_ENVIRONMENT, else of char.
//  - `currentDirectory`: null keeps this process's; a folder that does not exist fails with ERROR_DIRECTORY.
//  - Standard handles: with STARTF_USESTDHANDLES the child's descriptors 0, 1, 2 are those of hStdInput,
//    hStdOutput, hStdError (a null or non-file handle gives /dev/null); without it, those of GetStdHandle.
//    No other descriptor reaches the child.
//  - CREATE_NEW_PROCESS_GROUP puts the child in a process group of its own; CREATE_SUSPENDED is not
//    supported (ERROR_NOT_SUPPORTED); other flags are accepted and have no effect.
//  - hThread stands for the child's main thread: signalled when the process ends, its id is the process id.
// Failures: ERROR_FILE_NOT_FOUND (no such program), ERROR_ACCESS_DENIED, ERROR_BAD_EXE_FORMAT, ERROR_DIRECTORY.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                    LPPROCESS_INFORMATION processInformation);
