// ServiceStateFile: the record of one service's process and reported state, shared by every process of a host
// root through a file under a lock.
#pragma once

#include "os/Win32Types.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace os::services {

// What a state file holds. `pid` 0 means no process was ever recorded.
struct ServiceRecord {
    int pid = 0;
    std::uint64_t startTime = 0; // the kernel's start time of `pid`, to tell a reused pid apart
    DWORD reportedState = 0;     // the last state recorded (SERVICE_START_PENDING, SERVICE_RUNNING ...)
};

// One file per service, <host root>/services/<lower-case name>.state. Every read and change runs under an
// exclusive flock of the file, so a starter and the service it started never overwrite each other. Neither the
// folder nor the file is reached through a symbolic link, and both must belong to this user: a link planted
// under either name is refused (ERROR_ACCESS_DENIED on a change, an empty record on a read), never followed.
class ServiceStateFile {
public:
    explicit ServiceStateFile(const std::wstring& serviceName);

    // The record, or an empty one when the file does not exist or cannot be read.
    ServiceRecord Read() const;
    // Reads the record, lets `change` edit it and writes it back when `change` returns true. False (with
    // errno-based last error set) when the file cannot be locked or written.
    bool Update(const std::function<bool(ServiceRecord&)>& change) const;

    // The state of the recorded process as a query answers it: SERVICE_STOPPED unless that very process still
    // runs.
    static DWORD CurrentState(const ServiceRecord& record);
    // The kernel's start time of a live process (not a zombie), or nothing.
    static std::optional<std::uint64_t> ProcessStartTime(int pid);

private:
    std::filesystem::path m_folder;
    std::string m_name;
};

} // namespace os::services
