#include "server/FileCache.h"

#include "server/HttpTime.h"

#include <cstdio>

namespace server {

namespace {

constexpr const char* kPasswordFileName = ".htpasswd";

} // namespace

void FileCache::Clear()
{
    m_entries.clear();
    // Closing the watch drops every watch it held; the next miss starts afresh.
    m_watch.Close();
    m_rootFd = -1;
}

bool FileCache::Watch(const os::winsock::FileSource& root, const std::string& relative)
{
    if (!m_watch.Valid() && m_watch.Open() != 0)
        return false;
    // The root first and then every folder below it in order, so that a folder replaced while its watch is
    // being set is reported by the watch of the folder that holds it.
    if (m_watch.WatchFolder(root) != 0)
        return false;
    for (std::size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
        if (m_watch.WatchFolderBelow(root, relative.substr(0, slash)) != 0)
            return false;
    }
    return true;
}

void FileCache::Refresh()
{
    ++m_reads;
    if (m_watch.Valid() && m_watch.Changed())
        Clear();
}

std::shared_ptr<FileCache::Entry> FileCache::Find(const os::winsock::FileSource& root, const std::string& relative,
                                                  std::uint64_t receivedAt)
{
    if (root.Fd() != m_rootFd)
        Clear();
    // Nothing kept, nothing to doubt: a miss watches and checks for itself.
    if (!m_entries.empty() && m_reads <= receivedAt)
        Refresh();
    if (auto found = m_entries.find(relative); found != m_entries.end())
        return found->second;
    if (relative.empty() || relative.back() == '/' || !root.Valid())
        return nullptr;
    // Reports from before this look-up (of watches that failed attempts left behind) must not spoil it.
    if (m_entries.size() >= kMaxEntries || (m_watch.Valid() && m_watch.Changed()))
        Clear();
    m_rootFd = root.Fd();

    if (!Watch(root, relative))
        return nullptr;
    auto entry = std::make_shared<Entry>();
    if (entry->file.OpenBeneath(root, relative, os::winsock::Resolve::Plain) != 0 || entry->file.IsFolder())
        return nullptr;
    if (m_watch.WatchFile(entry->file) != 0)
        return nullptr;
    // A change between the first watch and now may or may not be in what was opened: keep nothing then.
    if (m_watch.Changed()) {
        Clear();
        return nullptr;
    }
    entry->lastModified = HttpTime::Format(entry->file.ModifiedTime());
    char etag[64];
    std::snprintf(etag, sizeof etag, "%lx.%lx", static_cast<unsigned long>(entry->file.ModifiedTime()),
                  static_cast<unsigned long>(entry->file.Size()));
    entry->etag = etag;
    m_entries.emplace(relative, entry);
    return entry;
}

std::shared_ptr<const std::string> FileCache::Body(Entry& entry)
{
    if (entry.m_bodyTried)
        return entry.m_body;
    entry.m_bodyTried = true;
    std::uint64_t size = entry.file.Size();
    if (size > kMaxBodyBytes)
        return nullptr;
    // One byte more than recorded shows a file that has grown since.
    std::string body(static_cast<std::size_t>(size) + 1, '\0');
    long long n = entry.file.Read(body.data(), body.size(), 0);
    if (n != static_cast<long long>(size))
        return nullptr;
    body.resize(static_cast<std::size_t>(size));
    entry.m_body = std::make_shared<const std::string>(std::move(body));
    return entry.m_body;
}

FileCache::PasswordFile FileCache::PasswordFileOf(Entry& entry, const os::winsock::FileSource& root,
                                                  const std::string& relative)
{
    if (entry.passwordFile != PasswordFile::Unknown)
        return entry.passwordFile;
    std::size_t slash = relative.rfind('/');
    std::string name = slash == std::string::npos ? std::string(kPasswordFileName)
                                                  : relative.substr(0, slash + 1) + kPasswordFileName;
    switch (os::winsock::FileSource::KindBeneath(root, name)) {
    case os::winsock::NameKind::File: entry.passwordFile = PasswordFile::Present; break;
    case os::winsock::NameKind::Missing:
    case os::winsock::NameKind::Folder: entry.passwordFile = PasswordFile::None; break;
    // A link may point anywhere, where no watch looks: it is judged afresh on every request.
    case os::winsock::NameKind::Link:
    case os::winsock::NameKind::Other: entry.passwordFile = PasswordFile::Recheck; break;
    }
    return entry.passwordFile;
}

} // namespace server
