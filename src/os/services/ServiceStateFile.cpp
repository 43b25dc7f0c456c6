#include "os/services/ServiceStateFile.h"

#include "os/kernel/HostRoot.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Text.h"
#include "os/kernel/UniqueFd.h"
#include "os/services/WinSvc.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cwctype>
#include <fstream>
#include <sstream>

namespace os::services {

namespace {

std::string FileNameOf(const std::wstring& serviceName)
{
    std::wstring lower;
    for (wchar_t c : serviceName)
        lower.push_back(static_cast<wchar_t>(std::towlower(c)));
    return os::kernel::WideToUtf8(lower) + ".state";
}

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

} // namespace

ServiceStateFile::ServiceStateFile(const std::wstring& serviceName)
    : m_path(os::kernel::HostRoot::Path() / "services" / FileNameOf(serviceName))
{
}

ServiceRecord ServiceStateFile::Read() const
{
    os::kernel::UniqueFd fd(open(m_path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid())
        return {};
    FileLock lock(fd.Get());
    if (!lock.Locked())
        return {};
    return Parse(ReadAll(fd.Get()));
}

bool ServiceStateFile::Update(const std::function<bool(ServiceRecord&)>& change) const
{
    std::error_code ec;
    std::filesystem::create_directories(m_path.parent_path(), ec);
    os::kernel::UniqueFd fd(open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd.Valid()) {
        SetLastError(os::kernel::Win32ErrorFromErrno(errno));
        return false;
    }
    FileLock lock(fd.Get());
    if (!lock.Locked()) {
        SetLastError(os::kernel::Win32ErrorFromErrno(errno));
        return false;
    }
    ServiceRecord record = Parse(ReadAll(fd.Get()));
    if (!change(record))
        return true;
    std::string text = std::to_string(record.pid) + " " + std::to_string(record.startTime) + " " +
                       std::to_string(record.reportedState) + "\n";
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
    if (record.reportedState == SERVICE_RUNNING || record.reportedState == SERVICE_STOP_PENDING)
        return record.reportedState;
    return SERVICE_START_PENDING;
}

} // namespace os::services
