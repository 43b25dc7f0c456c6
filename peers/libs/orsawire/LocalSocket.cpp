#include "orsawire/LocalSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace peers::orsawire {

namespace {

// A path too long for sockaddr_un is reached through its folder's descriptor: /proc/self/fd/N/name.
class Address {
public:
    explicit Address(const std::filesystem::path& path)
    {
        std::string text = path.string();
        if (text.size() >= sizeof(m_address.sun_path)) {
            m_folder = open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (m_folder < 0)
                return;
            text = "/proc/self/fd/" + std::to_string(m_folder) + "/" + path.filename().string();
            if (text.size() >= sizeof(m_address.sun_path))
                return;
        }
        m_address.sun_family = AF_UNIX;
        std::memcpy(m_address.sun_path, text.c_str(), text.size() + 1);
        m_valid = true;
    }
    ~Address()
    {
        if (m_folder >= 0)
            close(m_folder);
    }
    Address(const Address&) = delete;
    Address& operator=(const Address&) = delete;

    bool Valid() const { return m_valid; }
    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&m_address); }
    socklen_t Size() const { return sizeof(m_address); }

private:
    sockaddr_un m_address{};
    int m_folder = -1;
    bool m_valid = false;
};

// A new stream socket to bind or connect to `address`, or -1 with errno set (ENAMETOOLONG for a path that cannot
// be reached).
int SocketFor(const Address& address)
{
    if (!address.Valid()) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

// Closes `fd` after a failure, keeping that failure's errno.
int CloseAfterFailure(int fd)
{
    int error = errno;
    close(fd);
    errno = error;
    return -1;
}

} // namespace

int OpenPrivateFolder(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return -1;
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return CloseAfterFailure(fd);
    if (info.st_uid != geteuid()) {
        close(fd);
        errno = EPERM;
        return -1;
    }
    if (fchmod(fd, 0700) != 0)
        return CloseAfterFailure(fd);
    return fd;
}

int ListenIn(int folder, const std::string& name)
{
    // Bound through the folder's descriptor, so the socket lands in the folder that was checked.
    Address address("/proc/self/fd/" + std::to_string(folder) + "/" + name);
    int fd = SocketFor(address);
    if (fd < 0)
        return -1;
    unlinkat(folder, name.c_str(), 0);
    // The socket file is made with the owner's rights only, whatever the process's umask.
    mode_t previous = umask(0177);
    int bound = bind(fd, address.Get(), address.Size());
    umask(previous);
    if (bound != 0 || listen(fd, 64) != 0)
        return CloseAfterFailure(fd);
    return fd;
}

int Listen(const std::filesystem::path& path)
{
    int folder = OpenPrivateFolder(path.parent_path());
    if (folder < 0)
        return -1;
    int fd = ListenIn(folder, path.filename().string());
    int error = errno;
    close(folder);
    errno = error;
    return fd;
}

int Connect(const std::filesystem::path& path)
{
    Address address(path);
    int fd = SocketFor(address);
    if (fd < 0)
        return -1;
    if (connect(fd, address.Get(), address.Size()) != 0)
        return CloseAfterFailure(fd);
    return fd;
}

int SendAll(int fd, const std::uint8_t* bytes, std::size_t count)
{
    while (count > 0) {
        ssize_t sent = send(fd, bytes, count, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd entry{fd, POLLOUT, 0};
                if (poll(&entry, 1, 30000) <= 0)
                    return ETIMEDOUT;
                continue;
            }
            return errno;
        }
        bytes += sent;
        count -= static_cast<std::size_t>(sent);
    }
    return 0;
}

bool PeerClosed(int fd)
{
    // A hang-up, an error, or readable while idle (the end of the stream or bytes nobody asked for): each ends
    // this connection.
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, 0) > 0;
}

} // namespace peers::orsawire
