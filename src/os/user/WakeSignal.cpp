#include "os/user/WakeSignal.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace os::user {

WakeSignal::WakeSignal() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeSignal::~WakeSignal()
{
    if (m_fd >= 0)
        close(m_fd);
}

void WakeSignal::Signal()
{
    std::uint64_t one = 1;
    // EAGAIN means the counter is saturated, which still leaves the descriptor readable.
    while (write(m_fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void WakeSignal::Drain()
{
    std::uint64_t count = 0;
    while (read(m_fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

} // namespace os::user
