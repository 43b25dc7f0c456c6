#include "Caller.h"

#include "os/kernel/ProcessIdentity.h"
#include "os/kernel/UniqueFd.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

namespace orsa {

namespace {

// A pidfd of the connecting process itself (SO_PEERPIDFD), or else one opened by its pid.
os::kernel::UniqueFd PeerPidFd(int fd, int pid)
{
    int pidFd = -1;
    socklen_t size = sizeof pidFd;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERPIDFD, &pidFd, &size) == 0 && pidFd >= 0)
        return os::kernel::UniqueFd(pidFd);
    return os::kernel::UniqueFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
}

} // namespace

std::optional<Caller> Caller::Of(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || credentials.pid <= 0)
        return std::nullopt;
    Caller caller;
    caller.pid = static_cast<int>(credentials.pid);
    caller.uid = static_cast<long>(credentials.uid);
    os::kernel::UniqueFd pidFd = PeerPidFd(fd, caller.pid);
    std::uint64_t startTime = os::kernel::ProcessIdentity::StartTimeOf(caller.pid);
    // Still running after its start time was read: the pid named that very process all along.
    pollfd entry{pidFd.Get(), POLLIN, 0};
    if (pidFd.Valid() && poll(&entry, 1, 0) == 0)
        caller.startTime = startTime;
    return caller;
}

} // namespace orsa
