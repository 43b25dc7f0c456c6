#include "os/kernel/NamedObjectFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>

namespace os::kernel {

namespace {

void SetRangeLock(int fd, short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    int rc;
    do {
        rc = fcntl(fd, F_OFD_SETLKW, &lock);
    } while (rc < 0 && errno == EINTR);
    // The descriptor is ours and open; a failure here means the object's state can no longer be protected,
    // and going on would corrupt it in every process that shares it.
    if (rc < 0)
        std::abort();
}

} // namespace

SharedMapping::~SharedMapping()
{
    munmap(m_address, m_size);
}

void NamedObjectFile::LockState()
{
    SetRangeLock(m_fd.Get(), F_WRLCK);
}

void NamedObjectFile::UnlockState()
{
    SetRangeLock(m_fd.Get(), F_UNLCK);
}

} // namespace os::kernel
