// WsaStartup: WSAStartup and WSACleanup. Sockets here need no start-up, but callers written against Winsock
// pair the two calls, and the counts they keep are checked the way Winsock checks them.
#pragma once

#include "os/Win32Types.h"

inline constexpr DWORD WSASYSNOTREADY = 10091;
inline constexpr DWORD WSAVERNOTSUPPORTED = 10092;
inline constexpr DWORD WSANOTINITIALISED = 10093;

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
};
using LPWSADATA = WSADATA*;

inline constexpr WORD MakeWord(BYTE low, BYTE high) { return static_cast<WORD>(low | (high << 8)); }

// Versions 1.1 up to 2.2 are accepted (the one asked for is granted); 0 on success, else a Winsock code.
int WSAStartup(WORD versionRequested, LPWSADATA data);
// Fails with WSANOTINITIALISED when it is not paired with a successful WSAStartup.
int WSACleanup();
