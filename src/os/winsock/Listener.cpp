/*
 * Opens a non-blocking TCP listening socket on the loopback address and hands out accepted
 * connections with the peer's dotted address and port. Open builds the socket in a local Socket
 * and moves it into m_socket only after bind and listen succeed, so any failure leaves the
 * listener closed.
 */
#include "os/winsock/Listener.h"

#include "os/winsock/WinsockError.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>

namespace os::winsock {

DWORD Listener::Open(std::uint16_t port)
{
    Startup();
    Close();
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!s.Valid())
        return SetLastSocketError();
    // A restarted server can take its old port back while connections of the previous run linger.
    int on = 1;
    (void)setsockopt(s.Fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // INADDR_LOOPBACK means other hosts cannot connect at all.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On failure here or at listen, the local `s` closes its descriptor when it goes out of scope.
    if (::bind(s.Fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) < 0)
        return SetLastSocketError();
    if (::listen(s.Fd(), kBacklog) < 0)
        return SetLastSocketError();
    m_socket = std::move(s);
    return 0;
}

std::uint16_t Listener::Port() const
{
    Endpoint endpoint;
    if (!m_socket.Valid() || !m_socket.LocalEndpoint(endpoint))
        return 0;
    return endpoint.port;
}

DWORD Listener::Accept(Socket& connection, Endpoint& peer)
{
    // Only EINTR is retried. When nothing is pending, EAGAIN falls through to SetLastSocketError.
    for (;;) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        int fd = ::accept4(m_socket.Fd(), reinterpret_cast<sockaddr*>(&address), &length,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            connection = Socket(fd);
            // INET_ADDRSTRLEN fits the longest IPv4 text. ntohs turns the port back to host order,
            // so network bytes 0x1F 0x90 become 8080.
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
            peer.address = text;
            peer.port = ntohs(address.sin_port);
            return 0;
        }
        if (errno != EINTR)
            return SetLastSocketError();
    }
}

} // namespace os::winsock
