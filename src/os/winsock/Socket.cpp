/*
 * Wraps a POSIX stream-socket descriptor behind Winsock-style calls. Each transfer retries when
 * interrupted (EINTR) and reports any other failure as a Winsock code through SetLastSocketError,
 * so callers test IoResult::Failed and WouldBlock instead of errno. Send and SendGather pass
 * MSG_NOSIGNAL and, for SendMode::More, MSG_MORE; TransmitFile hands the file's descriptor to
 * sendfile and advances the caller's offset. The endpoint queries read the address with
 * getsockname or getpeername and convert it through EndpointOf, which accepts IPv4 only. Startup
 * ignores SIGPIPE once per process, which covers the plain write fallback in Send that has no
 * MSG_NOSIGNAL.
 */
#include "os/winsock/Socket.h"

#include "os/winsock/FileSource.h"
#include "os/winsock/WinsockError.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>

namespace os::winsock {

namespace {

// Fills endpoint only when the address is IPv4 and converts to text; any other family (such as a
// local socket-pair end) or a failed conversion answers false and leaves endpoint untouched.
bool EndpointOf(const sockaddr_in& address, Endpoint& endpoint)
{
    if (address.sin_family != AF_INET)
        return false;
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &address.sin_addr, text, sizeof text))
        return false;
    endpoint.address = text;
    endpoint.port = ntohs(address.sin_port);
    return true;
}

} // namespace

void Startup()
{
    static std::once_flag once;
    // call_once makes concurrent first calls safe; every later call returns without touching the
    // signal handler again.
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

bool IoResult::WouldBlock() const
{
    // WsaErrorFromErrno turns EAGAIN into WSAEWOULDBLOCK, so this is how a non-blocking socket
    // with nothing ready shows up.
    return error == WSAEWOULDBLOCK;
}

Socket& Socket::operator=(Socket&& other) noexcept
{
    if (this != &other) {
        // The self-check keeps a self-move from closing the descriptor it is about to keep;
        // closing first keeps the old descriptor from leaking.
        Close();
        m_fd = other.Release();
    }
    return *this;
}

int Socket::Release()
{
    // The caller now owns the descriptor; with m_fd at -1, the destructor and Close do nothing.
    return std::exchange(m_fd, -1);
}

void Socket::Close()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}

DWORD Socket::SetNonBlocking()
{
    // Reads the current flags so that O_NONBLOCK is added without clearing the others.
    int flags = fcntl(m_fd, F_GETFL);
    if (flags < 0 || fcntl(m_fd, F_SETFL, flags | O_NONBLOCK) < 0)
        return SetLastSocketError();
    return 0;
}

DWORD Socket::SetNoDelay()
{
    int on = 1;
    if (setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) < 0)
        return SetLastSocketError();
    return 0;
}

DWORD Socket::SetUnsentLimit(std::size_t bytes)
{
    // setsockopt takes an int, so any size above INT_MAX is clamped to INT_MAX.
    int value = static_cast<int>(std::min<std::size_t>(bytes, INT_MAX));
    if (setsockopt(m_fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &value, sizeof value) < 0)
        return SetLastSocketError();
    return 0;
}

IoResult Socket::Receive(void* buffer, std::size_t length)
{
    for (;;) {
        // A return of 0 is the end of the stream and comes back as bytes 0 with error 0; a
        // would-block comes back with the error set, which is how the two are told apart.
        ssize_t n = ::recv(m_fd, buffer, length, 0);
        if (n >= 0)
            return {static_cast<std::size_t>(n), 0};
        if (errno != EINTR)
            return {0, SetLastSocketError()};
    }
}

IoResult Socket::Send(const void* data, std::size_t length, SendMode mode)
{
    // With MSG_NOSIGNAL, a write to a closed peer fails with an error in the IoResult instead of
    // raising SIGPIPE.
    int flags = MSG_NOSIGNAL | (mode == SendMode::More ? MSG_MORE : 0);
    for (;;) {
        ssize_t n = ::send(m_fd, data, length, flags);
        if (n >= 0)
            return {static_cast<std::size_t>(n), 0};
        // A socket pair end is not a socket of the TCP kind but takes the same flags; a descriptor that is
        // no socket at all (a pipe given by a caller) is written plainly.
        if (errno == ENOTSOCK) {
            // write has no MSG_NOSIGNAL, so a pipe whose reader is gone would raise SIGPIPE if
            // Startup had not ignored it; if write is interrupted, the loop tries send again,
            // which fails with ENOTSOCK again and falls back to write.
            n = ::write(m_fd, data, length);
            if (n >= 0)
                return {static_cast<std::size_t>(n), 0};
        }
        if (errno != EINTR)
            return {0, SetLastSocketError()};
    }
}

IoResult Socket::SendGather(const SendSlice* slices, std::size_t count, SendMode mode)
{
    constexpr std::size_t kMaxSlices = 8;
    iovec vectors[kMaxSlices];
    std::size_t used = 0;
    // Only the first 8 non-empty slices go into this call. Zero-length slices are skipped so they
    // take no slot: slices of 0, 5, 0 and 10 bytes give used = 2. The byte count returned tells
    // the caller where to resume.
    for (std::size_t i = 0; i < count && used < kMaxSlices; ++i) {
        if (slices[i].length == 0)
            continue;
        vectors[used].iov_base = const_cast<void*>(slices[i].data);
        vectors[used].iov_len = slices[i].length;
        ++used;
    }
    msghdr message{};
    message.msg_iov = vectors;
    message.msg_iovlen = used;
    int flags = MSG_NOSIGNAL | (mode == SendMode::More ? MSG_MORE : 0);
    for (;;) {
        ssize_t n = ::sendmsg(m_fd, &message, flags);
        if (n >= 0)
            return {static_cast<std::size_t>(n), 0};
        if (errno != EINTR)
            return {0, SetLastSocketError()};
    }
}

IoResult Socket::TransmitFile(const FileSource& file, std::uint64_t& offset, std::size_t count)
{
    for (;;) {
        off_t position = static_cast<off_t>(offset);
        // sendfile moves position forward by what it sent. It is copied back only on success, so
        // after a failure the caller's offset is unchanged.
        ssize_t n = ::sendfile(m_fd, file.Fd(), &position, count);
        if (n >= 0) {
            offset = static_cast<std::uint64_t>(position);
            return {static_cast<std::size_t>(n), 0};
        }
        if (errno != EINTR)
            return {0, SetLastSocketError()};
    }
}

DWORD Socket::ShutdownSend()
{
    // SHUT_WR closes only the sending direction; Receive keeps working until the peer ends its
    // side.
    if (::shutdown(m_fd, SHUT_WR) < 0)
        return SetLastSocketError();
    return 0;
}

bool Socket::LocalEndpoint(Endpoint& endpoint) const
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // A failure is stored as the thread's last error, but only false reaches the caller.
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) < 0) {
        SetLastSocketError();
        return false;
    }
    return EndpointOf(address, endpoint);
}

bool Socket::PeerEndpoint(Endpoint& endpoint) const
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // An unconnected socket fails here (ENOTCONN), which surfaces as WSAENOTCONN in the last
    // error.
    if (::getpeername(m_fd, reinterpret_cast<sockaddr*>(&address), &length) < 0) {
        SetLastSocketError();
        return false;
    }
    return EndpointOf(address, endpoint);
}

} // namespace os::winsock
