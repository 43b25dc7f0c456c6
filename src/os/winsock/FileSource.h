// FileSource: a move-only, read-only open file whose contents a socket can transmit directly.
#pragma once

#include "os/Win32Types.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace os::winsock {

// How OpenBeneath may resolve a path.
enum class Resolve {
    // Symbolic links that stay below the root are followed.
    FollowLinks,
    // Any symbolic link or mount point on the way fails the open: the path names exactly the folders it
    // spells, so watching those folders watches everything the result depends on.
    Plain,
};

// What a name below a folder is, without following it when it is a symbolic link.
enum class NameKind { Missing, File, Folder, Link, Other };

class FileSource {
public:
    FileSource() = default;
    ~FileSource() { Close(); }
    FileSource(FileSource&& other) noexcept;
    FileSource& operator=(FileSource&& other) noexcept;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // Opens a regular file for reading; answers 0 or the Win32 code of the failure (ERROR_ACCESS_DENIED for a
    // folder or any other file that is not a regular file).
    DWORD Open(const std::string& path);
    // Opens `relative` (no leading "/") below the folder `root` names, refusing any path (through "..",
    // an absolute symbolic link or a link that climbs) that would leave it: ERROR_ACCESS_DENIED. Folders open
    // too (IsFolder). ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND when nothing is there.
    DWORD OpenBeneath(const FileSource& root, const std::string& relative, Resolve resolve = Resolve::FollowLinks);
    // What `relative` below the folder `root` holds names, the last part not followed (Other also when it
    // cannot be told).
    static NameKind KindBeneath(const FileSource& root, const std::string& relative);
    // Opens a folder to serve as the root of OpenBeneath.
    DWORD OpenFolder(const std::string& path);
    void Close();

    // Reads up to `length` bytes from `offset` without moving any file position; answers the count read (0 at
    // the end), or -1 with the last error set.
    long long Read(void* buffer, std::size_t length, std::uint64_t offset) const;

    bool Valid() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    std::uint64_t Size() const { return m_size; }
    // Last modification, seconds since 1970 (UTC).
    std::time_t ModifiedTime() const { return m_modified; }
    bool IsFolder() const { return m_folder; }

private:
    int m_fd = -1;
    std::uint64_t m_size = 0;
    std::time_t m_modified = 0;
    bool m_folder = false;
};

} // namespace os::winsock
