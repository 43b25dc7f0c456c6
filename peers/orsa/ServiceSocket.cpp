/*
 * Opens the service's listening socket so that only one instance holds it and only that instance
 * removes it. Open runs fixed steps, and any of them can end it: open the parent folder privately,
 * then create and exclusively lock a lock file there. Next it probes the path for a live listener,
 * binds and listens, makes the listener non-blocking and records the socket file's device and
 * inode. The destructor closes the listener first, then unlinks the name only when it still refers
 * to that same socket.
 */
#include "ServiceSocket.h"

#include "orsawire/LocalSocket.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orsa {

namespace {

constexpr const char* kLockName = "orsa.lock";

} // namespace

ServiceSocket::~ServiceSocket()
{
    if (!m_listener.Valid())
        return;
    m_listener.Reset();
    struct stat info {};
    // Device and inode must both match, so a socket that another instance later bound under the
    // same name is left in place.
    if (fstatat(m_folder.Get(), m_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(info.st_mode) &&
        info.st_dev == m_device && info.st_ino == m_inode)
        unlinkat(m_folder.Get(), m_name.c_str(), 0);
}

ServiceSocket::Outcome ServiceSocket::Open(const std::filesystem::path& path)
{
    m_folder.Reset(peers::orsawire::OpenPrivateFolder(path.parent_path()));
    if (!m_folder.Valid())
        return errno == ELOOP || errno == ENOTDIR || errno == EPERM ? Outcome::UnsafeFolder : Outcome::Failed;
    m_lock.Reset(openat(m_folder.Get(), kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!m_lock.Valid())
        return errno == ELOOP ? Outcome::UnsafeFolder : Outcome::Failed;
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting for the other
    // instance to exit.
    if (flock(m_lock.Get(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? Outcome::AnotherInstance : Outcome::Failed;
    // A service that does not take the lock (an older one, another program) may still answer there.
    if (int probe = peers::orsawire::Connect(path); probe >= 0) {
        close(probe);
        return Outcome::AnotherInstance;
    }
    m_name = path.filename().string();
    m_listener.Reset(peers::orsawire::ListenIn(m_folder.Get(), m_name));
    // Non-blocking, so that the service takes every waiting connection and then goes back to its clients.
    if (!m_listener.Valid() || fcntl(m_listener.Get(), F_SETFL, O_NONBLOCK) != 0)
        return Outcome::Failed;
    struct stat info {};
    // Without the recorded device and inode the destructor could not recognise its own socket, so
    // failing here also closes the listener.
    if (fstatat(m_folder.Get(), m_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        m_listener.Reset();
        return Outcome::Failed;
    }
    m_device = info.st_dev;
    m_inode = info.st_ino;
    return Outcome::Listening;
}

} // namespace orsa
