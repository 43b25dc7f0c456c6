/*
 * Wraps the system resolver calls and turns their EAI_* results into Winsock codes through one
 * table, WsaFromEai.
 */
#include "os/winsock/Resolver.h"

#include "os/winsock/WinsockError.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace os::winsock {
namespace {

int WsaFromEai(int eai)
{
    switch (eai) {
    case 0:
        return 0;
    // An unknown name, a name with no addresses and a name with no address in the family all
    // become WSAHOST_NOT_FOUND. The last two are guarded by #ifdef because not every C library
    // defines them.
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
        return WSAHOST_NOT_FOUND;
    case EAI_AGAIN:
        return WSATRY_AGAIN;
    case EAI_FAIL:
        return WSANO_RECOVERY;
    case EAI_MEMORY:
        return WSA_NOT_ENOUGH_MEMORY;
    case EAI_FAMILY:
        return WSAEAFNOSUPPORT;
    case EAI_SOCKTYPE:
        return WSAESOCKTNOSUPPORT;
    case EAI_SERVICE:
        return WSATYPE_NOT_FOUND;
    case EAI_OVERFLOW:
        return WSAEFAULT;
    // EAI_SYSTEM leaves the real cause in errno, so the errno mapping translates it.
    case EAI_SYSTEM:
        return static_cast<int>(WsaErrorFromErrno(errno));
    // Any code not listed ends as WSANO_RECOVERY.
    default:
        return WSANO_RECOVERY;
    }
}

} // namespace

int GetAddrInfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    return WsaFromEai(::getaddrinfo(node, service, hints, result));
}

int GetNameInfo(const sockaddr* address, socklen_t length, char* host, DWORD hostLength, char* service,
                DWORD serviceLength, int flags)
{
    return WsaFromEai(::getnameinfo(address, length, host, hostLength, service, serviceLength, flags));
}

int GetHostName(char* name, int length)
{
    // A null buffer, a non-positive length or a failed call all answer WSAEFAULT. gethostname
    // receives the whole length, so the memchr check that follows catches a name that filled the
    // buffer without a terminator.
    if (!name || length <= 0 || ::gethostname(name, static_cast<size_t>(length)) != 0)
        return WSAEFAULT;
    // gethostname may leave a truncated name without its terminator.
    if (std::memchr(name, '\0', static_cast<size_t>(length)) == nullptr)
        return WSAEFAULT;
    return 0;
}

} // namespace os::winsock
