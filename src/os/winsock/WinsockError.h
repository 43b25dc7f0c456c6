// WinsockError: the Winsock error codes the socket layer reports and the one place where socket errno values
// become them.
#pragma once

#include "os/Win32Types.h"

inline constexpr DWORD WSAEINTR = 10004;
inline constexpr DWORD WSAEBADF = 10009;
inline constexpr DWORD WSAEACCES = 10013;
inline constexpr DWORD WSAEINVAL = 10022;
inline constexpr DWORD WSAEMFILE = 10024;
inline constexpr DWORD WSAEWOULDBLOCK = 10035;
inline constexpr DWORD WSAEINPROGRESS = 10036;
inline constexpr DWORD WSAENOTSOCK = 10038;
inline constexpr DWORD WSAEADDRINUSE = 10048;
inline constexpr DWORD WSAEADDRNOTAVAIL = 10049;
inline constexpr DWORD WSAENETDOWN = 10050;
inline constexpr DWORD WSAECONNABORTED = 10053;
inline constexpr DWORD WSAECONNRESET = 10054;
inline constexpr DWORD WSAENOBUFS = 10055;
inline constexpr DWORD WSAENOTCONN = 10057;
inline constexpr DWORD WSAESHUTDOWN = 10058;
inline constexpr DWORD WSAETIMEDOUT = 10060;
inline constexpr DWORD WSAECONNREFUSED = 10061;

namespace os::winsock {

// The Winsock code of a socket errno value; errno values that are not about sockets map through the kernel
// layer's table (os::kernel::Win32ErrorFromErrno).
DWORD WsaErrorFromErrno(int errnoValue);

// The last socket error as a code, also stored as the thread's last error (WSAGetLastError reads the same).
DWORD SetLastSocketError();

// A short text for a code, for log lines ("open_listening_port(80): Address already in use").
const char* SocketErrorText(DWORD error);

} // namespace os::winsock
