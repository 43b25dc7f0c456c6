/*
 * Reads a regular file through one descriptor that is opened, type-checked and then read, so the
 * file checked is the file read. Replaces a file by writing a temporary beside it and renaming it
 * over the target.
 */
#include "os/kernel/RegularFile.h"

#include "os/kernel/LastError.h"
#include "os/kernel/UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os::kernel {

DWORD ReadRegularFile(const std::string& path, std::size_t limit, std::string& content)
{
    content.clear();
    // Non-blocking, so that opening a FIFO does not wait for a writer; the type is checked on what was opened.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.Valid())
        return Win32ErrorFromErrno(errno);
    // Runs fstat on the open descriptor, not the path, so a swap after open cannot change what is
    // checked.
    struct stat status {};
    if (fstat(fd.Get(), &status) != 0)
        return Win32ErrorFromErrno(errno);
    if (!S_ISREG(status.st_mode))
        return ERROR_INVALID_FUNCTION;
    std::string data;
    char buffer[64 * 1024];
    // Example: with a limit of 10, an 11-byte file reads 11 bytes and gives ERROR_INVALID_DATA; a
    // 10-byte file reads 10, then a read of 0 ends the loop.
    while (data.size() <= limit) {
        ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return Win32ErrorFromErrno(errno);
        }
        if (got == 0)
            break;
        data.append(buffer, static_cast<std::size_t>(got));
    }
    if (data.size() > limit)
        return ERROR_INVALID_DATA;
    content = std::move(data);
    return ERROR_SUCCESS;
}

DWORD ReplaceFileContent(const std::string& path, const std::string& content)
{
    // Kept in the same folder, so rename stays on one filesystem and replaces `path` in one step.
    std::string temporary = path + ".XXXXXX";
    // mkstemp creates the file with O_EXCL and mode 0600.
    UniqueFd fd(mkstemp(temporary.data()));
    if (!fd.Valid())
        return Win32ErrorFromErrno(errno);
    std::size_t written = 0;
    DWORD error = ERROR_SUCCESS;
    while (written < content.size()) {
        ssize_t put = ::write(fd.Get(), content.data() + written, content.size() - written);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            error = Win32ErrorFromErrno(errno);
            break;
        }
        written += static_cast<std::size_t>(put);
    }
    // close is checked because write errors can surface there; Release hands the descriptor over,
    // so UniqueFd does not close it again.
    if (error == ERROR_SUCCESS && ::close(fd.Release()) != 0)
        error = Win32ErrorFromErrno(errno);
    if (error == ERROR_SUCCESS && std::rename(temporary.c_str(), path.c_str()) != 0)
        error = Win32ErrorFromErrno(errno);
    // On failure the temporary is removed, and a descriptor still held closes with `fd`.
    if (error != ERROR_SUCCESS)
        ::unlink(temporary.c_str());
    return error;
}

} // namespace os::kernel
