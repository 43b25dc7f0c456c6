// Poller: one wait over a set of descriptors for readiness to read or write, with a time-out.
#pragma once

#include "os/Win32Types.h"

#include <cstddef>
#include <poll.h>
#include <vector>

namespace os::winsock {

class Poller {
public:
    enum Event : short {
        kReadable = POLLIN,
        kWritable = POLLOUT,
        kError = POLLERR,
        kHangup = POLLHUP,
        // The peer ended its sending side (reported only when asked for).
        kPeerClosed = POLLRDHUP,
    };

    void Clear() { m_entries.clear(); }
    // Adds a descriptor with the events of interest (kReadable | kWritable); answers its slot.
    std::size_t Add(int fd, short events);
    std::size_t Size() const { return m_entries.size(); }

    // Waits until a descriptor is ready or `timeoutMs` passes (negative: no limit). Answers the number of
    // ready descriptors (0 on time-out), or -1 with the Winsock code in `error`. An interrupted wait counts as
    // a time-out with nothing ready.
    int Wait(int timeoutMs, DWORD& error);

    // The events seen on a slot by the last Wait (kError and kHangup are reported whatever was asked).
    short Ready(std::size_t slot) const;

private:
    std::vector<pollfd> m_entries;
};

} // namespace os::winsock
