/*
 * Turns socket errno values into Winsock codes and codes into log text. SetLastSocketError reads
 * errno, converts it, stores the result with SetLastError and returns it, so it must be called
 * straight after the failing system call, before anything else can change errno. SocketErrorText
 * falls back to "Socket error" for any code it does not list.
 */
#include "os/winsock/WinsockError.h"

#include "os/kernel/LastError.h"

#include <cerrno>

namespace os::winsock {

DWORD WsaErrorFromErrno(int errnoValue)
{
    switch (errnoValue) {
    case EINTR: return WSAEINTR;
    // On Linux EWOULDBLOCK has the same value as EAGAIN, so this one case covers both.
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEINPROGRESS;
    case ENOTSOCK: return WSAENOTSOCK;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: return WSAECONNRESET;
    case ENOBUFS: return WSAENOBUFS;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ECONNREFUSED: return WSAECONNREFUSED;
    // Both per-process and system-wide descriptor exhaustion report WSAEMFILE.
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    // Any other errno value goes through the kernel table, so the result can be a plain Win32 code
    // rather than a WSAE one.
    default: return os::kernel::Win32ErrorFromErrno(errnoValue);
    }
}

DWORD SetLastSocketError()
{
    DWORD error = WsaErrorFromErrno(errno);
    ::SetLastError(error);
    return error;
}

const char* SocketErrorText(DWORD error)
{
    switch (error) {
    case 0: return "No error";
    case WSAEINTR: return "Interrupted function call";
    case WSAEACCES: return "Permission denied";
    case WSAEMFILE: return "Too many open files";
    case WSAEWOULDBLOCK: return "Resource temporarily unavailable";
    case WSAEADDRINUSE: return "Address already in use";
    case WSAEADDRNOTAVAIL: return "Cannot assign requested address";
    case WSAECONNABORTED: return "Software caused connection abort";
    case WSAECONNRESET: return "Connection reset by peer";
    case WSAENOBUFS: return "No buffer space available";
    case WSAENOTCONN: return "Socket is not connected";
    case WSAECONNREFUSED: return "Connection refused";
    // Win32 codes are listed because the default branch of WsaErrorFromErrno can produce them.
    case ERROR_BROKEN_PIPE: return "Broken pipe";
    case ERROR_ACCESS_DENIED: return "Permission denied";
    case ERROR_FILE_NOT_FOUND: return "No such file or directory";
    case ERROR_INVALID_PARAMETER: return "Invalid argument";
    default: return "Socket error";
    }
}

} // namespace os::winsock
