/*
 * Wraps one descriptor as a kernel object. The constructor checks once, with fstat, whether it is
 * a FIFO or socket, and counts it as no pipe if fstat fails. The destructor closes the descriptor
 * only when it is Owned, so Borrowed ones such as the standard descriptors stay open.
 */
#include "os/kernel/FileObject.h"

#include "os/kernel/Handle.h"

#include <sys/stat.h>
#include <unistd.h>

namespace os::kernel {

FileObject::FileObject(int fd, Ownership ownership) : m_fd(fd), m_ownership(ownership), m_pipe(false)
{
    struct stat info {};
    if (fstat(fd, &info) == 0)
        m_pipe = S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
}

FileObject::~FileObject()
{
    if (m_ownership == Ownership::Owned)
        close(m_fd);
}

KernelObject::GenericMapping FileObject::Mapping() const
{
    constexpr DWORD kGenericRead = 0x00120089;    // FILE_GENERIC_READ
    constexpr DWORD kGenericWrite = 0x00120116;   // FILE_GENERIC_WRITE
    constexpr DWORD kGenericExecute = 0x001200A0; // FILE_GENERIC_EXECUTE
    return {kGenericRead, kGenericWrite, kGenericExecute, kAllAccess};
}

} // namespace os::kernel
