/*
 * Implements the four resolver callbacks that the PAC engine calls, over the machine's IPv4 name
 * resolution. ResolveHostName looks a name up and writes the first IPv4 address returned as dotted
 * text. IsResolvable and GetIPAddress reuse it, the latter on this machine's own host name, and
 * IsInNet tests a dotted address against a pattern under a mask. The callbacks sit in one static
 * table that SystemResolver hands out by address, so every caller shares that same table.
 */
#include "os/inet/SystemResolver.h"

#include "os/kernel/LastError.h"
#include "os/winsock/Resolver.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <string>

namespace os::inet {
namespace {

DWORD Copy(const std::string& text, LPSTR out, LPDWORD size)
{
    if (!size)
        return ERROR_INVALID_PARAMETER;
    if (!out || *size < text.size() + 1) {
        *size = static_cast<DWORD>(text.size() + 1);
        return ERROR_INSUFFICIENT_BUFFER;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    *size = static_cast<DWORD>(text.size() + 1);
    return ERROR_SUCCESS;
}

DWORD ResolveHostName(LPSTR host, LPSTR out, LPDWORD size)
{
    if (!host)
        return ERROR_INVALID_PARAMETER;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    // The lookup is limited to IPv4 stream addresses, so only the first IPv4 result is turned into
    // text.
    if (os::winsock::GetAddrInfo(host, nullptr, &hints, &list) != 0 || !list)
        return ERROR_INTERNET_NAME_NOT_RESOLVED;
    char text[INET_ADDRSTRLEN] = {};
    auto* address = reinterpret_cast<sockaddr_in*>(list->ai_addr);
    inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
    freeaddrinfo(list);
    return Copy(text, out, size);
}

BOOL IsResolvable(LPSTR host)
{
    // The buffer is larger than INET_ADDRSTRLEN, so the copy cannot run short and only the lookup
    // decides the answer.
    char buffer[64];
    DWORD size = sizeof buffer;
    return ResolveHostName(host, buffer, &size) == ERROR_SUCCESS;
}

DWORD GetIPAddress(LPSTR out, LPDWORD size)
{
    char name[256] = {};
    if (os::winsock::GetHostName(name, sizeof name) != 0)
        return ERROR_INTERNET_INTERNAL_ERROR;
    return ResolveHostName(name, out, size);
}

BOOL IsInNet(LPSTR address, LPSTR pattern, LPSTR mask)
{
    in_addr a{}, p{}, m{};
    if (!address || !pattern || !mask || inet_pton(AF_INET, address, &a) != 1 ||
        inet_pton(AF_INET, pattern, &p) != 1 || inet_pton(AF_INET, mask, &m) != 1)
        return FALSE;
    return (a.s_addr & m.s_addr) == p.s_addr;
}

const AutoProxyHelperVtbl kTable = {IsResolvable, GetIPAddress, ResolveHostName, IsInNet};
const AutoProxyHelperFunctions kFunctions = {&kTable};

} // namespace

const AutoProxyHelperFunctions* SystemResolver()
{
    return &kFunctions;
}

} // namespace os::inet
