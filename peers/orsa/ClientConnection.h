// ClientConnection: one client of the service: its socket, the requests it is sending and the answers waiting
// to go out to it.
#pragma once

#include "Caller.h"
#include "RequestDecoder.h"

#include "os/kernel/UniqueFd.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace orsa {

// Never blocks: the socket is non-blocking, answers wait in a queue until the socket takes them. While answers
// are queued nothing more is read from the client, and no request is taken out of what was read while the
// queue holds kQueueHigh bytes or more, so a client that does not read its answers holds at most that much
// (plus one answer) and stalls nobody else. Owned and used by the service's one thread.
class ClientConnection {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kQueueHigh = 256 * 1024;

    ClientConnection(os::kernel::UniqueFd fd, const Caller& caller, Clock::time_point now);

    int Fd() const { return m_fd.Get(); }
    const Caller& Who() const { return m_caller; }
    // What to wait for: POLLOUT while answers are queued, else POLLIN.
    short Events() const;

    enum class Io { Open, Closed, Failed };
    // Reads what has arrived (once). Closed when the client ended the connection, Failed on an error.
    Io Read(Clock::time_point now);
    // The next request to answer, when no more than kQueueHigh bytes of answers are queued.
    std::optional<Request> NextRequest();
    // True when bytes came that are not a request: the client must be dropped.
    bool Garbled() const { return m_decoder.Failed(); }
    // Queues an answer frame and sends what the socket takes. False when the socket failed.
    bool Queue(std::vector<std::uint8_t> frame, Clock::time_point now);
    // Sends what is queued, as far as the socket takes it. False when the socket failed.
    bool Flush(Clock::time_point now);

    // Bytes of an unfinished request held for this client.
    std::size_t PendingInput() const { return m_decoder.PendingInput(); }
    // Bytes of answers not yet taken by the client.
    std::size_t QueuedOutput() const { return m_queued; }
    // When the connection has waited too long: an idle one for `idle`, a request under way or answers not taken
    // for `io` since the last progress.
    Clock::time_point Deadline(std::chrono::milliseconds idle, std::chrono::milliseconds io) const;

private:
    os::kernel::UniqueFd m_fd;
    Caller m_caller;
    RequestDecoder m_decoder;
    std::deque<std::vector<std::uint8_t>> m_output;
    std::size_t m_sentOfFront = 0;
    std::size_t m_queued = 0;          // bytes of answers not yet sent
    Clock::time_point m_lastActivity;  // the last byte received or sent
    Clock::time_point m_inputSince;    // the first byte of the unfinished request
};

} // namespace orsa
