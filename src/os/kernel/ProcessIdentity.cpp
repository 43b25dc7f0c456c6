#include "os/kernel/ProcessIdentity.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace os::kernel {

std::uint64_t ProcessIdentity::StartTimeOf(int pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* file = std::fopen(path, "re");
    if (!file)
        return 0;
    char buffer[1024];
    size_t length = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    buffer[length] = '\0';
    // The command name (field 2) is in parentheses and may hold spaces or parentheses itself, so fields are
    // counted from the last ')'. The start time is field 22.
    const char* p = std::strrchr(buffer, ')');
    if (!p)
        return 0;
    ++p;
    for (int field = 3; field < 22; ++field) {
        while (*p == ' ')
            ++p;
        while (*p && *p != ' ')
            ++p;
        if (!*p)
            return 0;
    }
    return std::strtoull(p, nullptr, 10);
}

std::uint64_t ProcessIdentity::SelfStartTime()
{
    static std::atomic<int> cachedPid{0};
    static std::atomic<std::uint64_t> cachedStart{0};
    int pid = getpid();
    if (cachedPid.load(std::memory_order_acquire) != pid) {
        cachedStart.store(StartTimeOf(pid), std::memory_order_relaxed);
        cachedPid.store(pid, std::memory_order_release);
    }
    return cachedStart.load(std::memory_order_relaxed);
}

ProcessIdentity::Watch ProcessIdentity::Open(int pid, std::uint64_t startTime)
{
    Watch watch;
    if (pid <= 0) {
        watch.ended = true;
        return watch;
    }
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        watch.ended = errno == ESRCH;
        return watch;
    }
    watch.pidFd.Reset(fd);
    // The pidfd was opened first, so a start time that still matches proves it refers to the recorded process.
    if (startTime != 0 && StartTimeOf(pid) != startTime) {
        watch.pidFd.Reset();
        watch.ended = true;
        return watch;
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) > 0) {
        watch.pidFd.Reset();
        watch.ended = true;
    }
    return watch;
}

bool ProcessIdentity::IsAlive(int pid, std::uint64_t startTime)
{
    Watch watch = Open(pid, startTime);
    return !watch.ended;
}

} // namespace os::kernel
