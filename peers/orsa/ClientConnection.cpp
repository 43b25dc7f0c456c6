/*
 * Drives one client's socket without blocking. Read feeds bytes to the request decoder, and
 * NextRequest takes whole requests out of it. Queue and Flush send answer frames in order. Two
 * timestamps, last progress and the start of an unfinished request, feed Deadline.
 */
#include "ClientConnection.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace orsa {

ClientConnection::ClientConnection(os::kernel::UniqueFd fd, const Caller& caller, Clock::time_point now)
    : m_fd(std::move(fd)), m_caller(caller), m_lastActivity(now), m_inputSince(now)
{
}

short ClientConnection::Events() const
{
    return m_queued > 0 ? POLLOUT : POLLIN;
}

ClientConnection::Io ClientConnection::Read(Clock::time_point now)
{
    std::uint8_t buffer[16384];
    ssize_t received = recv(m_fd.Get(), buffer, sizeof buffer, 0);
    if (received < 0)
        return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK ? Io::Open : Io::Failed;
    if (received == 0)
        return Io::Closed;
    // Only the first byte of a new request starts its clock; later reads of the same request leave
    // it unchanged.
    if (PendingInput() == 0)
        m_inputSince = now;
    m_lastActivity = now;
    m_decoder.Append(buffer, static_cast<std::size_t>(received));
    return Io::Open;
}

std::optional<Request> ClientConnection::NextRequest()
{
    if (m_queued >= kQueueHigh)
        return std::nullopt;
    std::optional<Request> request = m_decoder.Next();
    // A whole request came: what follows it is timed from the read that completed it.
    if (request)
        m_inputSince = m_lastActivity;
    return request;
}

bool ClientConnection::Queue(std::vector<std::uint8_t> frame, Clock::time_point now)
{
    if (frame.empty())
        return true;
    m_queued += frame.size();
    m_output.push_back(std::move(frame));
    return Flush(now);
}

bool ClientConnection::Flush(Clock::time_point now)
{
    while (!m_output.empty()) {
        const std::vector<std::uint8_t>& front = m_output.front();
        ssize_t sent = send(m_fd.Get(), front.data() + m_sentOfFront, front.size() - m_sentOfFront,
                            MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            // A full socket is no failure: the rest stays queued, and Events asks for POLLOUT.
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        m_lastActivity = now;
        m_sentOfFront += static_cast<std::size_t>(sent);
        m_queued -= static_cast<std::size_t>(sent);
        // m_sentOfFront carries a partial send over to the next Flush, which resumes mid-frame.
        if (m_sentOfFront == front.size()) {
            m_output.pop_front();
            m_sentOfFront = 0;
        }
    }
    return true;
}

ClientConnection::Clock::time_point ClientConnection::Deadline(std::chrono::milliseconds idle,
                                                               std::chrono::milliseconds io) const
{
    if (m_queued > 0)
        return m_lastActivity + io;
    // Queued answers are timed from the last byte moved, a partial request from its first byte.
    // With io at 5 s and a request begun at t, the deadline stays t + 5 s while more of it
    // trickles in.
    if (PendingInput() > 0)
        return m_inputSince + io;
    return m_lastActivity + idle;
}

} // namespace orsa
