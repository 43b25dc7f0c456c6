/*
 * Implements pipes, synchronous ReadFile/WriteFile, PeekNamedPipe and the standard handles over
 * descriptors held by FileObject entries in the HandleTable. The calls here resolve the handle to
 * a FileObject and then work on its descriptor, retrying on EINTR and turning errno into Windows
 * errors through IoError. ReadFile and WriteFile also refuse any OVERLAPPED. Writes run inside a
 * SigPipeGuard, so a reader that has gone shows as ERROR_NO_DATA. The standard handles are made on
 * demand from descriptors 0 to 2 and kept in one mutex-guarded table that SetStdHandle overwrites.
 */
#include "os/kernel/File.h"

#include "os/kernel/FileObject.h"
#include "os/kernel/HandleTable.h"
#include "os/kernel/LastError.h"
#include "os/kernel/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using os::kernel::FileObject;
using os::kernel::HandleTable;

namespace {

// SIGPIPE is held back on the calling thread for one write, and a SIGPIPE that write raised is taken out of
// the pending set, so that a broken pipe is an error code as on Windows and never a signal for the process.
class SigPipeGuard {
public:
    // Whether SIGPIPE was pending already is noted before blocking it, so the destructor drains
    // only a SIGPIPE this write raised.
    SigPipeGuard()
    {
        sigset_t pipeOnly;
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeOnly, &m_old);
    }
    ~SigPipeGuard()
    {
        // A zero timeout takes the pending SIGPIPE, or returns at once if none, while it is still
        // blocked. The old mask comes back only afterwards, so the signal is never delivered.
        if (m_broken && !m_wasPending) {
            sigset_t pipeOnly;
            sigemptyset(&pipeOnly);
            sigaddset(&pipeOnly, SIGPIPE);
            timespec zero{0, 0};
            while (sigtimedwait(&pipeOnly, nullptr, &zero) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    void Broken() { m_broken = true; }

private:
    sigset_t m_old;
    bool m_wasPending = false;
    bool m_broken = false;
};

// Slots 0, 1 and 2 are input, output and error. `known` marks a slot already resolved or set, so a
// descriptor found closed is not looked at again and its handle stays null.
struct StandardHandles {
    std::mutex lock;
    HANDLE handles[3] = {nullptr, nullptr, nullptr};
    bool known[3] = {false, false, false};
};

StandardHandles& Standard()
{
    // Allocated once and never destroyed, so it stays usable while static objects are torn down.
    static StandardHandles* standard = new StandardHandles;
    return *standard;
}

int StandardIndex(DWORD stdHandle)
{
    if (stdHandle == STD_INPUT_HANDLE)
        return 0;
    if (stdHandle == STD_OUTPUT_HANDLE)
        return 1;
    if (stdHandle == STD_ERROR_HANDLE)
        return 2;
    return -1;
}

std::shared_ptr<FileObject> ResolveFile(HANDLE handle, LPOVERLAPPED overlapped)
{
    auto file = os::kernel::ResolveHandle<FileObject>(handle, 0);
    // The OVERLAPPED check follows the lookup, so an invalid handle fails on the lookup before it.
    if (file && overlapped) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return file;
}

// The error of a failed read or write on a valid handle.
DWORD IoError(int error)
{
    if (error == EBADF)
        return ERROR_ACCESS_DENIED; // the descriptor is open, just not for this direction
    // A non-blocking descriptor with nothing ready gives ERROR_NO_DATA; ECONNRESET on a socket
    // counts as a broken pipe.
    if (error == EAGAIN)
        return ERROR_NO_DATA;
    if (error == ECONNRESET)
        return ERROR_BROKEN_PIPE;
    return os::kernel::Win32ErrorFromErrno(error);
}

// Copies up to `size` bytes waiting in a pipe or socket without consuming them. tee duplicates pipe content
// into a scratch pipe; sockets have MSG_PEEK.
ssize_t PeekBytes(int fd, void* buffer, std::size_t size)
{
    // Sockets are peeked with MSG_PEEK; anything else is treated as a pipe.
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode))
        return recv(fd, buffer, size, MSG_PEEK | MSG_DONTWAIT);
    int scratch[2];
    if (pipe2(scratch, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    os::kernel::UniqueFd scratchRead(scratch[0]);
    os::kernel::UniqueFd scratchWrite(scratch[1]);
    // tee copies without consuming and, with SPLICE_F_NONBLOCK, never waits. EAGAIN, meaning
    // nothing to copy, becomes 0 bytes. The scratch pipe closes when both UniqueFds leave scope.
    ssize_t copied = tee(fd, scratchWrite.Get(), size, SPLICE_F_NONBLOCK);
    if (copied <= 0)
        return copied < 0 && errno == EAGAIN ? 0 : copied;
    return read(scratchRead.Get(), buffer, static_cast<std::size_t>(copied));
}

} // namespace

BOOL CreatePipe(HANDLE* readPipe, HANDLE* writePipe, LPSECURITY_ATTRIBUTES attributes, DWORD size)
{
    if (!readPipe || !writePipe) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        os::kernel::SetLastErrorFromErrno();
        return FALSE;
    }
    // Grows only when asked for more than the current size, up to 1 MiB. If F_GETPIPE_SZ fails,
    // its -1 casts to the largest DWORD and nothing changes; a failed F_SETPIPE_SZ is ignored.
    if (size > static_cast<DWORD>(fcntl(fds[1], F_GETPIPE_SZ)))
        fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(std::min<DWORD>(size, 1u << 20)));
    bool inherit = attributes && attributes->bInheritHandle;
    HandleTable& table = HandleTable::Instance();
    *readPipe = table.Insert(std::make_shared<FileObject>(fds[0], FileObject::Ownership::Owned),
                             FileObject::kAllAccess, inherit);
    *writePipe = table.Insert(std::make_shared<FileObject>(fds[1], FileObject::Ownership::Owned),
                              FileObject::kAllAccess, inherit);
    return TRUE;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead, LPOVERLAPPED overlapped)
{
    if (bytesRead)
        *bytesRead = 0;
    auto object = ResolveFile(file, overlapped);
    if (!object)
        return FALSE;
    // A zero-byte read succeeds without a buffer and without touching the descriptor.
    if (bytesToRead == 0)
        return TRUE;
    if (!buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ssize_t rc;
    do {
        rc = read(object->Descriptor(), buffer, bytesToRead);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        SetLastError(IoError(errno));
        return FALSE;
    }
    // Zero bytes from a pipe or socket means every writer has closed. On a regular file it is a
    // plain end of file, returning TRUE with *bytesRead 0.
    if (rc == 0 && object->IsPipe()) {
        SetLastError(ERROR_BROKEN_PIPE);
        return FALSE;
    }
    if (bytesRead)
        *bytesRead = static_cast<DWORD>(rc);
    return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, DWORD* bytesWritten, LPOVERLAPPED overlapped)
{
    if (bytesWritten)
        *bytesWritten = 0;
    auto object = ResolveFile(file, overlapped);
    if (!object)
        return FALSE;
    if (bytesToWrite > 0 && !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SigPipeGuard guard;
    const auto* bytes = static_cast<const char*>(buffer);
    DWORD done = 0;
    // Loops over partial writes; on failure, *bytesWritten tells how much went through first.
    while (done < bytesToWrite) {
        ssize_t rc = write(object->Descriptor(), bytes + done, bytesToWrite - done);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0) {
            if (errno == EPIPE) {
                guard.Broken();
                SetLastError(ERROR_NO_DATA);
            } else {
                SetLastError(IoError(errno));
            }
            if (bytesWritten)
                *bytesWritten = done;
            return FALSE;
        }
        done += static_cast<DWORD>(rc);
    }
    if (bytesWritten)
        *bytesWritten = done;
    return TRUE;
}

BOOL PeekNamedPipe(HANDLE pipe, LPVOID buffer, DWORD bufferSize, DWORD* bytesRead, DWORD* totalBytesAvailable,
                   DWORD* bytesLeftThisMessage)
{
    auto object = os::kernel::ResolveHandle<FileObject>(pipe, 0);
    if (!object)
        return FALSE;
    if (!object->IsPipe()) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    int fd = object->Descriptor();
    int available = 0;
    // One look first: an empty pipe whose writer is still there has no event at all, and that is all a
    // caller polling an idle pipe needs to learn (one system call instead of two).
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    int events = poll(&p, 1, 0);
    if (events < 0) {
        os::kernel::SetLastErrorFromErrno();
        return FALSE;
    }
    if (events > 0) {
        // Asked only when poll saw an event; otherwise `available` stays 0 and no peek is tried
        // below.
        if (ioctl(fd, FIONREAD, &available) != 0) {
            os::kernel::SetLastErrorFromErrno();
            return FALSE;
        }
        // Nothing left to read while something happened: the writer has gone (hang-up on a pipe; readable at
        // end of stream or an error on a socket).
        if (available == 0 && (p.revents & (POLLIN | POLLHUP | POLLRDHUP | POLLERR))) {
            SetLastError(ERROR_BROKEN_PIPE);
            return FALSE;
        }
    }
    DWORD copied = 0;
    if (buffer && bufferSize > 0 && available > 0) {
        // Bounded by both the buffer and the FIONREAD count; the peek may return fewer bytes.
        ssize_t rc = PeekBytes(fd, buffer, std::min<std::size_t>(bufferSize, static_cast<std::size_t>(available)));
        if (rc < 0) {
            os::kernel::SetLastErrorFromErrno();
            return FALSE;
        }
        copied = static_cast<DWORD>(rc);
    }
    if (bytesRead)
        *bytesRead = copied;
    if (totalBytesAvailable)
        *totalBytesAvailable = static_cast<DWORD>(available);
    if (bytesLeftThisMessage)
        *bytesLeftThisMessage = 0;
    return TRUE;
}

HANDLE GetStdHandle(DWORD stdHandle)
{
    int index = StandardIndex(stdHandle);
    if (index < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_HANDLE_VALUE;
    }
    StandardHandles& standard = Standard();
    std::lock_guard lock(standard.lock);
    if (!standard.known[index]) {
        standard.known[index] = true;
        // F_GETFD only tests that the descriptor is open. A closed one leaves the slot null for
        // good. The object is Borrowed, so closing the handle leaves the descriptor open, and the
        // handle is inheritable.
        if (fcntl(index, F_GETFD) >= 0) {
            standard.handles[index] = HandleTable::Instance().Insert(
                std::make_shared<FileObject>(index, FileObject::Ownership::Borrowed), FileObject::kAllAccess, true);
        }
    }
    return standard.handles[index];
}

BOOL SetStdHandle(DWORD stdHandle, HANDLE handle)
{
    int index = StandardIndex(stdHandle);
    if (index < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    StandardHandles& standard = Standard();
    std::lock_guard lock(standard.lock);
    // The handle is stored unchecked, null included, and GetStdHandle returns it from then on
    // without looking at the descriptor.
    standard.known[index] = true;
    standard.handles[index] = handle;
    return TRUE;
}

namespace os::kernel {

bool PipeWritersGone(HANDLE pipe)
{
    auto object = ResolveHandle<FileObject>(pipe, 0);
    if (!object)
        return false;
    if (!object->IsPipe()) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return false;
    }
    // A pipe reports hang-up once its last writer has closed, whatever is still buffered; a socket reports
    // that its peer shut down writing.
    pollfd p{object->Descriptor(), POLLRDHUP, 0};
    // poll always reports POLLHUP and POLLERR even when only POLLRDHUP is asked for. With a zero
    // timeout this answers at once, hang-up set as soon as the writers are gone.
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
}

int DescriptorOfHandle(HANDLE handle)
{
    std::optional<HandleTable::Entry> entry = HandleTable::Instance().Lookup(handle);
    // No last error is set here: a handle that is missing or not a FileObject simply gives -1.
    auto file = entry ? std::dynamic_pointer_cast<FileObject>(entry->object) : nullptr;
    return file ? file->Descriptor() : -1;
}

HANDLE HandleFromDescriptor(int fd)
{
    // Not inheritable. The FileObject closes `fd` once the last reference to it goes.
    return HandleTable::Instance().Insert(std::make_shared<FileObject>(fd, FileObject::Ownership::Owned),
                                          FileObject::kAllAccess, false);
}

} // namespace os::kernel
