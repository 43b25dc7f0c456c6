/*
 * Carries one request and its answer at a time over the process's single connection to the
 * service. Call takes the lock, and CallLocked frames the request, replaces a connection the
 * service dropped while idle or opens a new one, sends, and reads until a whole answer frame
 * arrives or the time limit passes. Each failure closes the socket, so the next call reconnects.
 */
#include "ServiceConnection.h"

#include "orsawire/FrameReader.h"
#include "orsawire/LocalSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace peers::orsaclient {

namespace {

constexpr std::uint32_t kNotListening = 0xE0F00002u;   // ERROR_FILE_NOT_FOUND
constexpr std::uint32_t kConnectionEnded = 0xE0F0006Du; // ERROR_BROKEN_PIPE
constexpr std::uint32_t kNoAnswer = 0xE0F005B4u;        // ERROR_TIMEOUT
constexpr std::uint32_t kBadAnswer = 0xE0F0000Du;       // ERROR_INVALID_DATA
constexpr std::uint32_t kFailure = 0xE0FF0001u;

} // namespace

ServiceConnection& ServiceConnection::Instance()
{
    static ServiceConnection* connection = new ServiceConnection; // outlives every caller, also at exit
    return *connection;
}

std::uint32_t ServiceConnection::Call(const peers::orsawire::Message& request, peers::orsawire::Message& answer)
{
    std::lock_guard lock(m_lock);
    std::uint32_t status = CallLocked(request, answer);
    return status;
}

void ServiceConnection::Close()
{
    std::lock_guard lock(m_lock);
    CloseLocked();
}

void ServiceConnection::CloseLocked()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

std::uint32_t ServiceConnection::CallLocked(const peers::orsawire::Message& request, peers::orsawire::Message& answer)
{
    using namespace peers::orsawire;
    // Serialisation failed or the frame would exceed kMaxFrame; the connection is left as it is.
    std::vector<std::uint8_t> frame = Frame(request.Get());
    if (frame.empty())
        return kFailure;
    if (m_fd >= 0 && PeerClosed(m_fd))
        CloseLocked();
    if (m_fd < 0) {
        m_fd = Connect(SocketPath());
        if (m_fd < 0)
            return kNotListening;
    }
    if (SendAll(m_fd, frame.data(), frame.size()) != 0) {
        CloseLocked();
        return kConnectionEnded;
    }

    // A fresh reader per call: an exchange that did not end cleanly has already closed its
    // connection.
    FrameReader reader(kMaxFrame);
    // The deadline is fixed once and each poll waits only what remains, so interruptions and
    // partial reads never stretch the total past kAnswerTimeoutMs.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
    std::uint8_t buffer[16384];
    for (;;) {
        if (auto payload = reader.Next()) {
            // The answer must parse, carry the request's name with kAnswerBit set and a status
            // field, and be followed by no further bytes, since any more would be an answer nobody
            // asked for.
            if (ORSA_Msg_Parse(payload->data(), static_cast<std::uint32_t>(payload->size()), answer.Receive()) !=
                    0x20FF0000u ||
                answer.NameId() != (request.NameId() | kAnswerBit) || !answer.HasUInt(kFieldStatus) ||
                reader.Pending() != 0) {
                CloseLocked();
                return kBadAnswer;
            }
            // The service's status, failing or not; the connection stays open for the next call.
            return answer.UInt(kFieldStatus);
        }
        if (reader.Broken()) {
            CloseLocked();
            return kBadAnswer;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            CloseLocked();
            return kNoAnswer;
        }
        pollfd entry{m_fd, POLLIN, 0};
        int ready = poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue; // the deadline is checked above
        ssize_t received = recv(m_fd, buffer, sizeof buffer, 0);
        if (received < 0 && errno == EINTR)
            continue;
        // Zero bytes means the service closed the stream.
        if (received <= 0) {
            CloseLocked();
            return kConnectionEnded;
        }
        reader.Append(buffer, static_cast<std::size_t>(received));
    }
}

} // namespace peers::orsaclient
