/*
 * Keeps pollfd entries in slot order and waits on all of them with one poll call. The slot
 * returned by Add indexes Ready after Wait.
 */
#include "os/winsock/Poller.h"

#include "os/winsock/WinsockError.h"

#include <cerrno>
#include <poll.h>

namespace os::winsock {

std::size_t Poller::Add(int fd, short events)
{
    m_entries.push_back(pollfd{fd, events, 0});
    return m_entries.size() - 1;
}

int Poller::Wait(int timeoutMs, DWORD& error)
{
    error = 0;
    int n = ::poll(m_entries.data(), m_entries.size(), timeoutMs);
    if (n >= 0)
        return n;
    // Clearing revents makes an interrupted wait look like a time-out, so Ready reports nothing
    // stale.
    if (errno == EINTR) {
        for (auto& e : m_entries)
            e.revents = 0;
        return 0;
    }
    error = SetLastSocketError();
    return -1;
}

short Poller::Ready(std::size_t slot) const
{
    return slot < m_entries.size() ? m_entries[slot].revents : 0;
}

} // namespace os::winsock
