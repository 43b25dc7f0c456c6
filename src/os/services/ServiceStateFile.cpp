/*
 * Keeps one service's record as a text line "pid startTime state" in a file under the host root's
 * services folder. Read and Update both open the folder, then the file relative to it, without
 * following links. Both require this user's ownership and take an exclusive flock before parsing.
 * Update also creates what is missing and rewrites the file in place while still holding the lock.
 * CurrentState checks a record against /proc to decide whether the recorded process is still the
 * one that was started.
 */
#include "os/services/ServiceStateFile.h"

#include "os/kernel/HostRoot.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Text.h"
#include "os/kernel/UniqueFd.h"
#include "os/services/WinSvc.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cwctype>
#include <fstream>
#include <sstream>

namespace os::services {

namespace {

// Lower-casing makes file names case-insensitive like service names: "MySvc" and "MYSVC" both map
// to mysvc.state.
std::string FileNameOf(const std::wstring& serviceName)
{
    std::wstring lower;
    for (wchar_t c : serviceName)
        lower.push_back(static_cast<wchar_t>(std::towlower(c)));
    return os::kernel::WideToUtf8(lower) + ".state";
}

// All three fields must parse, else the default record with pid 0 is returned, so an empty or
// damaged file reads as never started.
ServiceRecord Parse(const std::string& text)
{
    ServiceRecord record;
    std::istringstream in(text);
    ServiceRecord read;
    if (in >> read.pid >> read.startTime >> read.reportedState)
        record = read;
    return record;
}

std::string ReadAll(int fd)
{
    std::string text;
    char buffer[256];
    // The offset is reset so the whole file is read. A failed seek yields empty text, which Parse
    // turns into an empty record.
    if (lseek(fd, 0, SEEK_SET) < 0)
        return text;
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// Holds an exclusive flock for its life.
class FileLock {
public:
    // A failed lock leaves m_locked false, so the destructor never unlocks a lock it does not
    // hold. Callers must check Locked.
    explicit FileLock(int fd) : m_fd(fd) { m_locked = fd >= 0 && flock(fd, LOCK_EX) == 0; }
    ~FileLock()
    {
        if (m_locked)
            flock(m_fd, LOCK_UN);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Locked() const { return m_locked; }

private:
    int m_fd;
    bool m_locked = false;
};

bool IsOwnRegularFile(int fd)
{
    struct stat info {};
    // Anything but a regular file owned by the effective user is refused, so a file of another
    // user under the expected name is not used.
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid();
}

enum class Creation { Never, WhenMissing };

// The services folder, opened without following a link. A link, or a folder of another user, is refused with
// ERROR_ACCESS_DENIED: a state file is only ever written where its owner keeps it.
os::kernel::UniqueFd OpenFolder(const std::filesystem::path& folder, Creation creation)
{
    if (creation == Creation::WhenMissing) {
        std::error_code ec;
        // Parent folders are created with errors ignored. Only the last folder is made with mode
        // 0700, and an existing one is accepted here and checked after opening.
        std::filesystem::create_directories(folder.parent_path(), ec);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            SetLastError(os::kernel::Win32ErrorFromErrno(errno));
            return {};
        }
    }
    os::kernel::UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid()) {
        // ELOOP from O_NOFOLLOW means the last name is a link, and ENOTDIR that it is not a
        // folder; both are reported as access denied.
        SetLastError(errno == ELOOP || errno == ENOTDIR ? ERROR_ACCESS_DENIED : os::kernel::Win32ErrorFromErrno(errno));
        return {};
    }
    struct stat info {};
    if (fstat(fd.Get(), &info) != 0 || info.st_uid != geteuid()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return {};
    }
    return fd;
}

// The state file opened for reading and writing, made (exclusively, so never through a link planted under its
// name) when it does not exist yet. A link or anything but a regular file of this user is refused.
os::kernel::UniqueFd OpenForUpdate(int folder, const std::string& name)
{
    // Two attempts cover a race: if the plain open finds nothing but the exclusive create then
    // fails with EEXIST, another process made the file in between, and the loop opens it once
    // more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        os::kernel::UniqueFd fd(openat(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.Valid() && errno == ENOENT)
            fd.Reset(openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.Valid()) {
            if (IsOwnRegularFile(fd.Get()))
                return fd;
            SetLastError(ERROR_ACCESS_DENIED);
            return {};
        }
        if (errno != EEXIST) // made by another process between the two opens: open it again
            break;
    }
    SetLastError(errno == ELOOP ? ERROR_ACCESS_DENIED : os::kernel::Win32ErrorFromErrno(errno));
    return {};
}

} // namespace

ServiceStateFile::ServiceStateFile(const std::wstring& serviceName)
    : m_folder(os::kernel::HostRoot::Path() / "services"), m_name(FileNameOf(serviceName))
{
}

ServiceRecord ServiceStateFile::Read() const
{
    os::kernel::UniqueFd folder = OpenFolder(m_folder, Creation::Never);
    if (!folder.Valid())
        return {};
    os::kernel::UniqueFd fd(openat(folder.Get(), m_name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid() || !IsOwnRegularFile(fd.Get()))
        return {};
    FileLock lock(fd.Get());
    if (!lock.Locked())
        return {};
    return Parse(ReadAll(fd.Get()));
}

bool ServiceStateFile::Update(const std::function<bool(ServiceRecord&)>& change) const
{
    os::kernel::UniqueFd folder = OpenFolder(m_folder, Creation::WhenMissing);
    if (!folder.Valid())
        return false;
    os::kernel::UniqueFd fd = OpenForUpdate(folder.Get(), m_name);
    if (!fd.Valid())
        return false;
    // The lock is taken on the opened file itself, so every process reaching the same file
    // contends for one lock.
    FileLock lock(fd.Get());
    if (!lock.Locked()) {
        SetLastError(os::kernel::Win32ErrorFromErrno(errno));
        return false;
    }
    ServiceRecord record = Parse(ReadAll(fd.Get()));
    // A refusal from `change` still returns true: nothing is written, and the caller reports its
    // own error.
    if (!change(record))
        return true;
    std::string text = std::to_string(record.pid) + " " + std::to_string(record.startTime) + " " +
                       std::to_string(record.reportedState) + "\n";
    // Truncating and then writing at offset 0 replaces the content without reopening the file.
    // Both steps happen under the lock, so a reader holding the lock sees either the old record or
    // the new one.
    if (ftruncate(fd.Get(), 0) != 0 || pwrite(fd.Get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        SetLastError(os::kernel::Win32ErrorFromErrno(errno));
        return false;
    }
    return true;
}

std::optional<std::uint64_t> ServiceStateFile::ProcessStartTime(int pid)
{
    if (pid <= 0)
        return std::nullopt;
    // A missing /proc entry yields empty text, which has no ')' and so gives nothing.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name (field 2) is in parentheses and may hold blanks: fields are counted after its last ')'.
    std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    std::string state;
    fields >> state; // field 3
    // A zombie (Z) or dead (X) process counts as gone even though its pid still exists.
    if (state == "Z" || state == "X")
        return std::nullopt;
    // Field 22 is the start time; fields 4 to 21 come first.
    for (int i = 4; i <= 21; ++i)
        fields >> field;
    std::uint64_t startTime = 0;
    if (!(fields >> startTime))
        return std::nullopt;
    return startTime;
}

DWORD ServiceStateFile::CurrentState(const ServiceRecord& record)
{
    std::optional<std::uint64_t> startTime = ProcessStartTime(record.pid);
    if (!startTime || *startTime != record.startTime)
        return SERVICE_STOPPED;
    // While the process lives, a pending start and any other reported value read as START_PENDING.
    if (record.reportedState == SERVICE_RUNNING || record.reportedState == SERVICE_STOP_PENDING)
        return record.reportedState;
    return SERVICE_START_PENDING;
}

} // namespace os::services
