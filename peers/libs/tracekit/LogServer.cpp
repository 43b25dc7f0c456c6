/*
 * Writes log records to a daily file in a configured folder and gives per-module thresholds from
 * that folder's tracelevels.conf. SetLogFilePath must be called first: until it sets a folder,
 * Threshold returns 0 and Append writes nothing. SetLogFilePath, Threshold and Append take m_lock,
 * and the Locked helpers expect it to be held. At most once a second, Threshold checks whether the
 * level file changed and whether the open log file still has its name.
 */
#include "LogServer.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tracekit {

namespace {

constexpr std::uint32_t kSuccess = 0x20FF0000u;
constexpr auto kRecheckInterval = std::chrono::seconds(1);

// The Windows error a folder-creation errno stands for, wrapped as an ORSA status.
std::uint32_t StatusFromErrno(int error)
{
    std::uint32_t win32 = 31; // ERROR_GEN_FAILURE
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        win32 = 5; // ERROR_ACCESS_DENIED
        break;
    case ENOENT:
    case ENOTDIR:
        win32 = 3; // ERROR_PATH_NOT_FOUND
        break;
    case ENAMETOOLONG:
        win32 = 206; // ERROR_FILENAME_EXCED_RANGE
        break;
    case ENOSPC:
        win32 = 112; // ERROR_DISK_FULL
        break;
    }
    // EACCES gives 0xE0F00005, and an errno not listed, such as EIO, gives 0xE0F0001F.
    return 0xE0F00000u + win32;
}

// mkdir -p; returns 0 or the errno of the step that failed.
int CreateFolders(const std::string& folder)
{
    // The search starts at 1 so a leading slash makes no empty step; for "/a/b" it creates "/a"
    // and then "/a/b".
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        std::string part = folder.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return errno;
        if (slash == std::string::npos)
            break;
    }
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0)
        return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

} // namespace

LogServer::LogServer(std::string installedFolder) : m_installedFolder(std::move(installedFolder)) {}

LogServer::~LogServer()
{
    CloseLocked();
}

LogServer::FileStamp LogServer::StampOf(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return {};
    // The stamp combines device, inode, size and modification time in nanoseconds, so replacing or
    // editing the file changes it.
    return FileStamp{info.st_dev, info.st_ino, info.st_size,
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

std::uint32_t LogServer::SetLogFilePath(std::string folder, std::string prefix)
{
    std::lock_guard<std::mutex> lock(m_lock);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    CloseLocked();
    m_folder = std::move(folder);
    m_prefix = prefix.empty() ? "Orsa" : std::move(prefix);
    m_nextOpenAttempt = {};
    // A failure to create the folder is only reported: the folder is still set, the levels are
    // still loaded, and Append will still try to open files there.
    int error = CreateFolders(m_folder);
    ReloadLevelsLocked();
    m_nextRefresh = std::chrono::steady_clock::now() + kRecheckInterval;
    return error == 0 ? kSuccess : StatusFromErrno(error);
}

void LogServer::ReloadLevelsLocked()
{
    std::string path = m_folder + "/tracelevels.conf";
    FileStamp stamp = StampOf(path);
    m_levelsStamp = stamp;
    if (stamp.size < 0) {
        // Without a level file every module gets threshold 2, rather than the 0 an empty parsed
        // table would give.
        m_levels = LevelTable::Defaults();
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    m_levels = LevelTable::Parse(text.str());
}

void LogServer::RefreshLocked()
{
    auto now = std::chrono::steady_clock::now();
    if (now < m_nextRefresh)
        return;
    // The next check is scheduled before the work, so the stat calls happen at most once a second
    // however often Threshold is called.
    m_nextRefresh = now + kRecheckInterval;
    if (!(StampOf(m_folder + "/tracelevels.conf") == m_levelsStamp))
        ReloadLevelsLocked();
    // A log file that was deleted or rotated away is reopened under its name.
    if (m_fd >= 0) {
        struct stat opened {};
        struct stat named {};
        // Comparing the inode and device of the open descriptor with those of the file now at the
        // path catches deletion (stat fails) and rotation (the name points elsewhere); the next
        // Append then opens the file again.
        if (fstat(m_fd, &opened) != 0 || stat(m_filePath.c_str(), &named) != 0 || opened.st_ino != named.st_ino ||
            opened.st_dev != named.st_dev)
            CloseLocked();
    }
}

std::uint32_t LogServer::Threshold(std::u16string_view module)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_folder.empty())
        return 0;
    RefreshLocked();
    return m_levels.Threshold(module);
}

void LogServer::CloseLocked()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    m_fileDay.clear();
    m_filePath.clear();
}

bool LogServer::OpenLocked(const std::string& day)
{
    auto now = std::chrono::steady_clock::now();
    if (now < m_nextOpenAttempt)
        return false;
    // With folder /var/log, prefix Orsa and day d, the file is /var/log/Orsa_d.log; O_APPEND puts
    // each write at the current end, even when other writers share the file.
    std::string path = m_folder + "/" + m_prefix + "_" + day + ".log";
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        // After a failed open, further attempts are blocked for a second, so Append fails quickly
        // instead of calling open for every record.
        m_nextOpenAttempt = now + kRecheckInterval;
        return false;
    }
    m_fd = fd;
    m_fileDay = day;
    m_filePath = std::move(path);
    return true;
}

bool LogServer::Append(std::string_view record, const std::string& day)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_folder.empty())
        return false;
    // A different day string closes the old file, so the record starts the new day's file.
    if (m_fd >= 0 && m_fileDay != day)
        CloseLocked();
    if (m_fd < 0 && !OpenLocked(day))
        return false;
    // One write per record; a short write (a full disk) is not completed, since finishing it with a second
    // write could put another process's record in the middle of this one.
    for (;;) {
        ssize_t written = write(m_fd, record.data(), record.size());
        if (written >= 0)
            return static_cast<size_t>(written) == record.size();
        // A write interrupted before it wrote anything is retried; any other error drops the
        // record.
        if (errno != EINTR)
            return false;
    }
}

} // namespace tracekit
