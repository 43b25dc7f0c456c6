/*
 * Replacing the descriptor closes the old one, unless both are equal.
 */
#include "os/kernel/UniqueFd.h"

#include <unistd.h>

namespace os::kernel {

void UniqueFd::Reset(int fd)
{
    if (m_fd >= 0 && m_fd != fd)
        ::close(m_fd);
    m_fd = fd;
}

} // namespace os::kernel
