/*
 * An eventfd counter used as a wake-up flag: Raise adds one, which makes Fd readable for a poll
 * loop, and Clear reads the counter back to zero, so several raises before one wait collapse into
 * one wake-up. The descriptor is non-blocking, so Clear on a signal that is not raised returns at
 * once instead of waiting. Open replaces any descriptor already held.
 */
#include "os/winsock/WakeSignal.h"

#include "os/kernel/LastError.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace os::winsock {

WakeSignal::WakeSignal(WakeSignal&& other) noexcept : m_fd(std::exchange(other.m_fd, -1))
{
}

WakeSignal& WakeSignal::operator=(WakeSignal&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

DWORD WakeSignal::Open()
{
    Close();
    int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0)
        return os::kernel::SetLastErrorFromErrno();
    m_fd = fd;
    return 0;
}

void WakeSignal::Close()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}

void WakeSignal::Raise()
{
    std::uint64_t one = 1;
    // A counter that is already raised stays raised; a full counter (never reached) would be raised too.
    while (::write(m_fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void WakeSignal::Clear()
{
    std::uint64_t count = 0;
    // Without EFD_SEMAPHORE, one read returns the whole count and resets it to zero.
    while (::read(m_fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

} // namespace os::winsock
