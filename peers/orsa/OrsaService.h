// OrsaService: the platform service's loop: its socket, its clients and what it answers them.
#pragma once

#include "CallerWatch.h"
#include "ClientConnection.h"
#include "ExclusionPlugin.h"
#include "ProductTable.h"
#include "RequestDecoder.h"

#include "os/kernel/UniqueFd.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <list>
#include <map>

namespace orsa {

// Runs on the process's one thread and never blocks on a client: each connection has its own decoder and its
// own queue of answers (ClientConnection). Clients of another user are refused at the door; at most
// kMaxConnectionsPerUser connections of one user are served at once. A connection idle for `idleTimeoutMs`
// is closed (the client library connects again on its next request); one that leaves a request unfinished,
// or does not take its answers, for `ioTimeoutMs` is dropped; requests under way may hold kMaxPendingInput
// bytes in all, beyond which the client holding the most is dropped. What a process registered or excluded
// is tied to that process (as the kernel names it: pid and start time) and dropped when it ends.
class OrsaService {
public:
    static constexpr std::size_t kMaxConnectionsPerUser = 64;
    static constexpr std::size_t kMaxPendingInput = 16u << 20;

    struct Options {
        bool announceReady = true;     // create and set the success event once listening
        unsigned answerDelayMs = 0;    // wait this long before answering each command (a slow service)
        unsigned idleTimeoutMs = 120000;
        unsigned ioTimeoutMs = 10000;
    };

    explicit OrsaService(Options options);
    ~OrsaService();
    OrsaService(const OrsaService&) = delete;
    OrsaService& operator=(const OrsaService&) = delete;

    // Listens, announces itself and serves until `stopFd` becomes readable. Returns the process exit code: 0
    // after a stop, 3 when another instance already serves, 1 on another failure (each said on stderr).
    int Run(int stopFd);

    // The answer to one request of `caller` (the requests of a connection are answered in order).
    peers::orsawire::Message Answer(Request& request, const Caller& caller);

private:
    using Clock = ClientConnection::Clock;
    using Clients = std::list<ClientConnection>;

    // Counts refusals and says so in the log at most once a second.
    struct Throttle {
        Clock::time_point last{};
        unsigned count = 0;
        bool Due(Clock::time_point now);
    };

    void Accept(Clock::time_point now);
    void AcceptWithoutDescriptors(Clock::time_point now);
    // Serves what the client sent (and what it had sent before while its answers were queued). False when the
    // client must be dropped.
    bool Serve(ClientConnection& client, Clock::time_point now);
    Clients::iterator Drop(Clients::iterator client);
    void DropTimedOut(Clock::time_point now);
    void DropLargestInput();
    void ForgetEnded();
    int PollTimeoutMs(Clock::time_point now) const;

    Options m_options;
    std::chrono::milliseconds m_idleTimeout;
    std::chrono::milliseconds m_ioTimeout;
    int m_listener = -1;
    os::kernel::UniqueFd m_reserve; // given up to accept (and close) a connection when descriptors run out
    Clients m_clients;
    std::map<long, std::size_t> m_connectionsOfUser;
    Throttle m_tooManyLog;
    Throttle m_noDescriptorLog;
    CallerWatch m_callers;
    ProductTable m_products;
    ExclusionPlugin m_plugin;
};

} // namespace orsa
