// ServiceConnection: the client library's one connection to the platform service, shared by every thread of
// the process.
#pragma once

#include "orsa/parcelbuf.h"
#include "orsawire/OrsaWire.h"

#include <cstdint>
#include <mutex>

namespace peers::orsaclient {

// One request at a time: a caller holds the lock from writing its request until its answer has arrived, so
// answers never cross. The connection is made on the first request and made again on the next request after
// any failure, or when the service closed it while it was idle. A request that fails on the way (the service
// ended, garbage came back, no answer within the limit) gives a status and leaves no connection behind.
class ServiceConnection {
public:
    static ServiceConnection& Instance();

    // The service's status from the answer (kFieldStatus), with the answer in `answer`; or the status of the
    // failure: 0xE0F00002 nobody listens, 0xE0F0006D the connection ended, 0xE0F005B4 no answer in time,
    // 0xE0F0000D an answer that is not one.
    std::uint32_t Call(const peers::orsawire::Message& request, peers::orsawire::Message& answer);
    void Close();

    // How long a request waits for its answer.
    static constexpr int kAnswerTimeoutMs = 30000;

private:
    std::uint32_t CallLocked(const peers::orsawire::Message& request, peers::orsawire::Message& answer);
    void CloseLocked();

    std::mutex m_lock;
    int m_fd = -1;
};

} // namespace peers::orsaclient
