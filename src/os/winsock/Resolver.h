// Resolver: name resolution as Winsock reports it (getaddrinfo, getnameinfo, gethostname with Winsock error
// codes instead of the resolver's EAI_* values).
#pragma once

#include "os/Win32Types.h"

#include <netdb.h>

inline constexpr DWORD WSAHOST_NOT_FOUND = 11001;
inline constexpr DWORD WSATRY_AGAIN = 11002;
inline constexpr DWORD WSANO_RECOVERY = 11003;
inline constexpr DWORD WSANO_DATA = 11004;
inline constexpr DWORD WSA_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD WSAEAFNOSUPPORT = 10047;
inline constexpr DWORD WSAESOCKTNOSUPPORT = 10044;
inline constexpr DWORD WSATYPE_NOT_FOUND = 10109;
inline constexpr DWORD WSAEFAULT = 10014;

namespace os::winsock {

// 0 or a Winsock code (WSAHOST_NOT_FOUND for a name that is not known, or for a name that is not numeric when
// AI_NUMERICHOST asks for a number). The list is freed with freeaddrinfo.
int GetAddrInfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result);
// 0 or a Winsock code.
int GetNameInfo(const sockaddr* address, socklen_t length, char* host, DWORD hostLength, char* service,
                DWORD serviceLength, int flags);
// 0 or WSAEFAULT when the buffer is too short.
int GetHostName(char* name, int length);

} // namespace os::winsock
