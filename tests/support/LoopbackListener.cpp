/*
 * Opens an IPv4 stream socket on the loopback address with port 0, so the system picks a free
 * port. It then listens and reads the chosen port back. The descriptor is closed on destruction
 * unless Release hands it over first.
 */
#include "support/LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace testsupport {

LoopbackListener::LoopbackListener(int backlog)
{
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    int one = 1;
    setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port stays 0 unless bind, listen and getsockname all succeed, and Listening reports
    // exactly that. The zeroed address leaves sin_port at 0 for bind, and getsockname then writes
    // the assigned port into the same struct.
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(m_fd, backlog) == 0 &&
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        m_port = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener()
{
    if (m_fd >= 0)
        close(m_fd);
}

int LoopbackListener::Release()
{
    // After Release the object reports not listening, and the destructor skips close because the
    // descriptor is -1.
    m_port = 0;
    return std::exchange(m_fd, -1);
}

} // namespace testsupport
