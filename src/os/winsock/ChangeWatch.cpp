#include "os/winsock/ChangeWatch.h"

#include "os/kernel/LastError.h"
#include "os/winsock/FileSource.h"

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>

namespace os::winsock {

namespace {

// What can change the meaning of a name in a folder, or the folder itself.
constexpr unsigned kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF |
                                   IN_MOVE_SELF;
// What can change a file's contents or attributes, through any of its names.
constexpr unsigned kFileEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;

// The descriptor's own entry in /proc, through which the kernel reaches exactly the object it holds.
std::string DescriptorPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace

ChangeWatch::ChangeWatch(ChangeWatch&& other) noexcept : m_fd(std::exchange(other.m_fd, -1))
{
}

ChangeWatch& ChangeWatch::operator=(ChangeWatch&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

DWORD ChangeWatch::Open()
{
    Close();
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return os::kernel::SetLastErrorFromErrno();
    m_fd = fd;
    return 0;
}

void ChangeWatch::Close()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
}

DWORD ChangeWatch::Add(const std::string& path, unsigned mask)
{
    if (m_fd < 0) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return ERROR_INVALID_HANDLE;
    }
    if (inotify_add_watch(m_fd, path.c_str(), mask) < 0) {
        if (errno == ENOTDIR || errno == ELOOP) {
            ::SetLastError(ERROR_ACCESS_DENIED);
            return ERROR_ACCESS_DENIED;
        }
        return os::kernel::SetLastErrorFromErrno();
    }
    return 0;
}

DWORD ChangeWatch::WatchFolder(const FileSource& root)
{
    return Add(DescriptorPath(root.Fd()), kFolderEvents | IN_ONLYDIR);
}

DWORD ChangeWatch::WatchFolderBelow(const FileSource& root, const std::string& relative)
{
    return Add(DescriptorPath(root.Fd()) + "/" + relative, kFolderEvents | IN_ONLYDIR | IN_DONT_FOLLOW);
}

DWORD ChangeWatch::WatchFile(const FileSource& file)
{
    return Add(DescriptorPath(file.Fd()), kFileEvents);
}

bool ChangeWatch::Changed()
{
    if (m_fd < 0)
        return true;
    alignas(inotify_event) char buffer[4096];
    bool changed = false;
    for (;;) {
        ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0) {
            changed = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // EAGAIN: nothing (more) reported. Anything else means the watch can no longer be trusted.
        if (n == 0 || errno != EAGAIN)
            return true;
        return changed;
    }
}

} // namespace os::winsock
