#include "os/winsock/SocketPair.h"

#include "os/winsock/WinsockError.h"

#include <sys/socket.h>

namespace os::winsock {

DWORD SocketPair::Create()
{
    Startup();
    int fds[2] = {-1, -1};
    // A local stream pair needs no port and no accept; it behaves as the loopback pair a CGI child expects.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) < 0)
        return SetLastSocketError();
    parentEnd = Socket(fds[0]);
    childEnd = Socket(fds[1]);
    return parentEnd.SetNonBlocking();
}

} // namespace os::winsock
