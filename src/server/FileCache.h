// FileCache: the engine's memory of regular files below the document root (the open file, its header texts,
// the contents of small ones and facts about its folder), kept only while nothing on the way to it changes.
#pragma once

#include "os/winsock/ChangeWatch.h"
#include "os/winsock/FileSource.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace server {

// Owned by the engine's context and used only by the thread that polls it. An entry exists only for a file
// reached from the root through plain folders (no symbolic link, no mount point), and the root, each of those
// folders and the file itself are watched from before the file was opened: any change to a name on the way,
// to the folders or to the file (through whichever name) empties the whole cache once the watch is read.
// The watch is read after the request that looks a file up has been received (Refresh, or a look-up that
// finds no later reading), so a request sent after a change completed never gets what the change replaced.
// Entries are shared, so a response still being sent keeps its file open after the cache let go.
class FileCache {
public:
    // Bounds of what is kept: open files (and so descriptors), and the contents held for small files.
    static constexpr std::size_t kMaxEntries = 64;
    static constexpr std::size_t kMaxBodyBytes = 32 * 1024;

    // What a folder holds under the name of its password file.
    enum class PasswordFile { Unknown, None, Present, Recheck };

    struct Entry {
        os::winsock::FileSource file;
        std::string lastModified; // the Last-Modified header value
        std::string etag;         // the entity tag, without its quotes
        // Filled by the engine on first use; they hold as long as the entry does.
        PasswordFile passwordFile = PasswordFile::Unknown;
        std::optional<std::string> contentType;
        std::optional<std::vector<std::string>> command; // how the file runs as a CGI program

    private:
        friend class FileCache;
        std::shared_ptr<const std::string> m_body;
        bool m_bodyTried = false;
    };

    FileCache() = default;
    FileCache(const FileCache&) = delete;
    FileCache& operator=(const FileCache&) = delete;

    // The entry of `relative` (no leading "/") below the folder `root` holds open, opened and watched on a
    // miss. `receivedAt` is the ReadCount() at the moment the request's last bytes were received: the watch
    // is read first unless it has been read since. Null when the file cannot be kept (missing, a folder,
    // reached through a link or a mount point, or the watch failed): the caller looks the path up itself then.
    std::shared_ptr<Entry> Find(const os::winsock::FileSource& root, const std::string& relative,
                                std::uint64_t receivedAt);

    // Reads the watch (emptying the cache when anything changed). One reading after a batch of receives
    // covers every request in it.
    void Refresh();
    // How many times the watch has been read.
    std::uint64_t ReadCount() const { return m_reads; }

    // The whole contents of a small file, read on first use; null when the file is larger than kMaxBodyBytes
    // or did not read back at its recorded size.
    std::shared_ptr<const std::string> Body(Entry& entry);

    // What the folder of `relative` below `root` holds as its password file, found on first use.
    PasswordFile PasswordFileOf(Entry& entry, const os::winsock::FileSource& root, const std::string& relative);

    // Forgets every entry and every watch (an option changed, or something on the watched paths did).
    void Clear();

    std::size_t Size() const { return m_entries.size(); }

private:
    bool Watch(const os::winsock::FileSource& root, const std::string& relative);

    std::unordered_map<std::string, std::shared_ptr<Entry>> m_entries;
    os::winsock::ChangeWatch m_watch;
    int m_rootFd = -1;
    std::uint64_t m_reads = 0;
};

} // namespace server
