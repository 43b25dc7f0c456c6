// ChangeWatch: a move-only watch over folders and files that reports, without waiting, whether anything in
// them has changed since it was last asked (Linux inotify).
#pragma once

#include "os/Win32Types.h"

#include <string>

namespace os::winsock {

class FileSource;

// Watches only report: a change of a name in a watched folder (created, deleted, renamed, attributes), of a
// watched folder itself, or of a watched file's contents or attributes. Reading files reports nothing. Owned
// by one thread.
class ChangeWatch {
public:
    ChangeWatch() = default;
    ~ChangeWatch() { Close(); }
    ChangeWatch(ChangeWatch&& other) noexcept;
    ChangeWatch& operator=(ChangeWatch&& other) noexcept;
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;

    // Starts an empty watch; answers 0 or the Win32 code of the failure.
    DWORD Open();
    // Ends every watch at once.
    void Close();
    bool Valid() const { return m_fd >= 0; }

    // Watches the folder `root` holds open.
    DWORD WatchFolder(const FileSource& root);
    // Watches the folder `relative` below `root`; a symbolic link in its place is refused
    // (ERROR_ACCESS_DENIED) rather than followed.
    DWORD WatchFolderBelow(const FileSource& root, const std::string& relative);
    // Watches the file `file` holds open, whichever names it has.
    DWORD WatchFile(const FileSource& file);

    // True when a change was reported since the last call (or the report was lost for want of room, or the
    // watch broke); consumes what was reported.
    bool Changed();

private:
    DWORD Add(const std::string& path, unsigned mask);

    int m_fd = -1;
};

} // namespace os::winsock
