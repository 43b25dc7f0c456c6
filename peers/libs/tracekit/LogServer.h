// LogServer: one log handle of tracekit: where its records go and which module thresholds apply.
#pragma once

#include "LevelTable.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace tracekit {

// Records go to "<folder>/<prefix>_<YYYYMMDD>.log", one file a day shared by every process that logs into the
// folder. Each record is appended with a single write on a descriptor opened with O_APPEND, so records of
// several threads and processes never mix inside a line. Until a folder is set, records go nowhere and every
// threshold is 0.
//
// Thresholds come from "<folder>/tracelevels.conf" (see LevelTable); without that file every module is at 2.
// The file is read when the folder is set and read again when its modification time, size or identity
// changes; that is looked at no more than once a second, when a threshold is asked for. The same check reopens
// the log file when it was removed or replaced behind the library's back.
//
// A folder that cannot be created or written loses its records; opening is tried again at most once a second.
// All members are guarded by one lock, so a handle may be used from any thread.
class LogServer {
public:
    explicit LogServer(std::string installedFolder);
    ~LogServer();
    LogServer(const LogServer&) = delete;
    LogServer& operator=(const LogServer&) = delete;

    // Returns an ORSA status: 0x20FF0000, or the Windows-style failure of creating the folder (the folder is
    // kept all the same, so records reach it once it becomes writable).
    std::uint32_t SetLogFilePath(std::string folder, std::string prefix);
    std::uint32_t Threshold(std::u16string_view module);
    // Appends one formatted record of the given day ("YYYYMMDD"); false when it was dropped.
    bool Append(std::string_view record, const std::string& day);

private:
    struct FileStamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        std::int64_t modifiedNs = -1;
        bool operator==(const FileStamp&) const = default;
    };

    static FileStamp StampOf(const std::string& path);
    void ReloadLevelsLocked();
    void RefreshLocked();
    void CloseLocked();
    bool OpenLocked(const std::string& day);

    std::mutex m_lock;
    std::string m_installedFolder;
    std::string m_folder; // empty until a path is set
    std::string m_prefix;
    LevelTable m_levels;
    FileStamp m_levelsStamp;
    std::chrono::steady_clock::time_point m_nextRefresh;
    int m_fd = -1;
    std::string m_fileDay;
    std::string m_filePath;
    std::chrono::steady_clock::time_point m_nextOpenAttempt;
};

} // namespace tracekit
