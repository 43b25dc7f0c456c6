// File: anonymous pipes and reading and writing file handles (CreatePipe, ReadFile, WriteFile,
// PeekNamedPipe), the standard handles (GetStdHandle, SetStdHandle), and handles over file descriptors.
//
// End of file and broken pipes are reported as Windows reports them on a pipe: ReadFile on a pipe whose
// writers have all closed fails with ERROR_BROKEN_PIPE once the data left in it has been read, and so does
// PeekNamedPipe; WriteFile on a pipe whose reader has closed fails with ERROR_NO_DATA (no SIGPIPE is raised).
// Only synchronous I/O exists: a non-null OVERLAPPED is refused with ERROR_INVALID_PARAMETER.
#pragma once

#include "os/Win32Types.h"
#include "os/kernel/Handle.h"

inline constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
inline constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
inline constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);

struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

// Both ends are inheritable when `attributes` says so. `size` above the default pipe size asks the kernel for
// a larger pipe; smaller sizes keep the default.
BOOL CreatePipe(HANDLE* readPipe, HANDLE* writePipe, LPSECURITY_ATTRIBUTES attributes, DWORD size);

// Blocks until at least one byte is there (or end of file); returns what one read gives.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead, LPOVERLAPPED overlapped);
// Writes everything, in as many writes as it takes.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, DWORD* bytesWritten, LPOVERLAPPED overlapped);
// How many bytes a pipe (or socket) holds, without reading them; with a buffer, copies up to bufferSize of
// them without taking them out. Every out-parameter may be null. bytesLeftThisMessage is always 0 (byte mode).
// Fails with ERROR_INVALID_FUNCTION on a handle that is not a pipe or socket.
BOOL PeekNamedPipe(HANDLE pipe, LPVOID buffer, DWORD bufferSize, DWORD* bytesRead, DWORD* totalBytesAvailable,
                   DWORD* bytesLeftThisMessage);

// The handles of descriptors 0, 1 and 2 until SetStdHandle replaces them; null when the descriptor is not
// open. Closing such a handle leaves the descriptor itself open. Child processes started without their own
// standard handles get these.
HANDLE GetStdHandle(DWORD stdHandle);
BOOL SetStdHandle(DWORD stdHandle, HANDLE handle);

namespace os::kernel {

// The descriptor behind a file handle (pipe, socket, file), -1 when the handle is no such thing. The
// descriptor still belongs to the handle.
int DescriptorOfHandle(HANDLE handle);
// A handle that owns `fd` from now on (closed with the last handle).
HANDLE HandleFromDescriptor(int fd);
// True when every writer of a pipe (or the peer of a socket) has gone, even while bytes are still left in it
// to read; false while a writer remains, and for a handle that is no pipe or socket (last error
// ERROR_INVALID_FUNCTION or ERROR_INVALID_HANDLE).
bool PipeWritersGone(HANDLE pipe);

} // namespace os::kernel
