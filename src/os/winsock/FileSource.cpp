/*
 * Opens files and folders read-only and records size, modification time and kind from an fstat of
 * the opened descriptor, so those facts describe exactly what was opened. OpenFolder makes an
 * O_PATH root descriptor. OpenBeneath and KindBeneath then resolve relative paths against that
 * descriptor, and openat2 makes the kernel refuse any path that would leave the root. Read uses
 * pread, which needs no file position. Each Open first closes what the object held, and a failed
 * open leaves it closed.
 */
#include "os/winsock/FileSource.h"

#include "os/kernel/LastError.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace os::winsock {

// Exchanging the descriptor leaves `other` at -1, so its destructor closes nothing; the cached
// facts are copied as they are.
FileSource::FileSource(FileSource&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_size(other.m_size), m_modified(other.m_modified), m_folder(other.m_folder)
{
}

FileSource& FileSource::operator=(FileSource&& other) noexcept
{
    if (this != &other) {
        // Closes this object's own descriptor first. A self-move skips this, since closing would
        // lose the descriptor being taken.
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_size = other.m_size;
        m_modified = other.m_modified;
        m_folder = other.m_folder;
    }
    return *this;
}

DWORD FileSource::Open(const std::string& path)
{
    Close();
    // Non-blocking so that a FIFO planted below a document root cannot hold the caller in open().
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return os::kernel::SetLastErrorFromErrno();
    struct stat info{};
    if (fstat(fd, &info) < 0) {
        DWORD error = os::kernel::SetLastErrorFromErrno();
        ::close(fd);
        return error;
    }
    // The fstat above checks the descriptor and not the path, so the result describes what was
    // opened even if the name has changed since.
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        ::SetLastError(ERROR_ACCESS_DENIED);
        return ERROR_ACCESS_DENIED;
    }
    m_fd = fd;
    m_size = static_cast<std::uint64_t>(info.st_size);
    m_modified = info.st_mtime;
    m_folder = false;
    return 0;
}

DWORD FileSource::OpenBeneath(const FileSource& root, const std::string& relative, Resolve resolve)
{
    Close();
    open_how how{};
    how.flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    // RESOLVE_BENEATH keeps every step of resolution, including ".." and symbolic link targets,
    // inside the root. RESOLVE_NO_MAGICLINKS refuses /proc-style links that jump straight to
    // another object.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // Plain also refuses any symbolic link and any mount point crossing.
    if (resolve == Resolve::Plain)
        how.resolve |= RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV;
    int fd;
    do {
        // An empty `relative` opens the root itself as ".". For example, OpenBeneath(root, "")
        // yields that folder with IsFolder true.
        fd = static_cast<int>(syscall(SYS_openat2, root.m_fd, relative.empty() ? "." : relative.c_str(), &how, sizeof how));
    } while (fd < 0 && errno == EAGAIN);
    // ELOOP comes from a link refused under Plain or from too many links. Like EXDEV, it becomes
    // ERROR_ACCESS_DENIED.
    if (fd < 0) {
        // The kernel answers EXDEV for a path that would leave the root.
        if (errno == EXDEV || errno == ELOOP) {
            ::SetLastError(ERROR_ACCESS_DENIED);
            return ERROR_ACCESS_DENIED;
        }
        return os::kernel::SetLastErrorFromErrno();
    }
    struct stat info{};
    if (fstat(fd, &info) < 0) {
        DWORD error = os::kernel::SetLastErrorFromErrno();
        ::close(fd);
        return error;
    }
    // Unlike Open, folders are accepted and recorded in m_folder. FIFOs, sockets and devices are
    // still refused.
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        ::close(fd);
        ::SetLastError(ERROR_ACCESS_DENIED);
        return ERROR_ACCESS_DENIED;
    }
    m_fd = fd;
    m_size = static_cast<std::uint64_t>(info.st_size);
    m_modified = info.st_mtime;
    m_folder = S_ISDIR(info.st_mode);
    return 0;
}

NameKind FileSource::KindBeneath(const FileSource& root, const std::string& relative)
{
    struct stat info{};
    // AT_SYMLINK_NOFOLLOW reports a final symbolic link as Link instead of what it points to.
    // ENOTDIR covers a middle part that is a file, so "a.txt/b" gives Missing.
    if (fstatat(root.m_fd, relative.c_str(), &info, AT_SYMLINK_NOFOLLOW) < 0)
        return errno == ENOENT || errno == ENOTDIR ? NameKind::Missing : NameKind::Other;
    if (S_ISREG(info.st_mode))
        return NameKind::File;
    if (S_ISDIR(info.st_mode))
        return NameKind::Folder;
    if (S_ISLNK(info.st_mode))
        return NameKind::Link;
    return NameKind::Other;
}

DWORD FileSource::OpenFolder(const std::string& path)
{
    Close();
    // An O_PATH descriptor serves only as a base for lookups. Size and time keep the zeros Close
    // left.
    int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return os::kernel::SetLastErrorFromErrno();
    m_fd = fd;
    m_folder = true;
    return 0;
}

long long FileSource::Read(void* buffer, std::size_t length, std::uint64_t offset) const
{
    for (;;) {
        // The offset travels with each call, which is why Read can be const.
        ssize_t n = ::pread(m_fd, buffer, length, static_cast<off_t>(offset));
        if (n >= 0)
            return n;
        // Only EINTR is retried. A short count is returned as it is, so callers loop for the rest.
        if (errno != EINTR) {
            os::kernel::SetLastErrorFromErrno();
            return -1;
        }
    }
}

void FileSource::Close()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    // Resetting the cached facts makes a closed object report Size 0, time 0 and IsFolder false.
    m_size = 0;
    m_modified = 0;
    m_folder = false;
}

} // namespace os::winsock
