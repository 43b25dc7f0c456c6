/*
 * Keeps one page folder's key/value items in memory under a byte quota and writes them to one
 * file. The constructor reads the file; Get, Set, Remove, Clear, Length, Key and Keys all take
 * m_lock. Each change marks the area unwritten through Changed. Flush takes a snapshot under
 * m_lock and writes it outside that lock, and the destructor flushes once more.
 */
#include "os/browser/StorageArea.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "os/kernel/LastError.h"
#include "os/kernel/RegularFile.h"

namespace os::browser {

namespace {

// The file: this line, then for each item "<key bytes> <value bytes>\n<key><value>\n".
constexpr char kHeader[] = "paneHost localStorage 1\n";
// Longer files were not written by an area (each item's line is shorter than what it counts for).
constexpr std::size_t kLargestFile = 2 * StorageArea::kQuotaBytes + sizeof kHeader;

// Reads "<number> <number>\n" at `at`; false when the text there is not that.
bool ReadLengths(const std::string& text, std::size_t& at, std::size_t& first, std::size_t& second)
{
    std::size_t* targets[] = {&first, &second};
    const char ends[] = {' ', '\n'};
    for (int i = 0; i < 2; ++i) {
        std::size_t value = 0;
        std::size_t digits = 0;
        // At most ten digits are read per number, so each value stays below 10^10. An eleventh
        // digit then fails the separator check. For "3 5\n" this gives first 3 and second 5 and
        // leaves `at` after the newline.
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && digits < 10) {
            value = value * 10 + static_cast<std::size_t>(text[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0 || at >= text.size() || text[at] != ends[i])
            return false;
        ++at;
        *targets[i] = value;
    }
    return true;
}

} // namespace

StorageArea::StorageArea(std::filesystem::path file) : m_file(std::move(file))
{
    // A missing, unreadable or foreign file leaves the area empty.
    Read();
}

StorageArea::~StorageArea()
{
    (void)Flush(); // nobody is left to hear of a failure
}

std::shared_ptr<StorageArea> StorageArea::Shared(const std::filesystem::path& file)
{
    // Pages of every thread that keep their items in one file see the same items at once, as a browser's
    // tabs of one origin do; the areas stay for the life of the process (a few, one for each folder of pages).
    static std::mutex lock;
    static std::map<std::filesystem::path, std::shared_ptr<StorageArea>> areas;
    // Normalizing the path makes "a/./b" and "a/b" share one area. Creating it under the lock
    // gives threads asking at once the same object.
    std::filesystem::path key = file.lexically_normal();
    std::lock_guard<std::mutex> guard(lock);
    auto& area = areas[key];
    if (!area)
        area = std::make_shared<StorageArea>(key);
    return area;
}

std::filesystem::path StorageArea::FileFor(const std::filesystem::path& storageFolder, const std::filesystem::path& pageFolder)
{
    std::string folder = pageFolder.lexically_normal().string();
    // lexically_normal keeps a trailing separator, so it is stripped here. That makes "pages/" and
    // "pages" hash alike and gives filename() a real last part. The size > 1 check leaves "/"
    // itself alone.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // FNV-1a over the whole path tells folders with the same last part apart.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : folder) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    std::string name;
    // The folder's last part, cut to 40 characters, has every byte other than letters, digits, '-'
    // and '_' turned into '_'. The 16-hex-digit hash follows it, so "my pages" becomes
    // "my_pages-<hash>.localstorage".
    for (char c : std::filesystem::path(folder).filename().string()) {
        if (name.size() >= 40)
            break;
        name += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '_';
    }
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "-%016llx", static_cast<unsigned long long>(hash));
    return storageFolder / (name + suffix + ".localstorage");
}

std::size_t StorageArea::Cost(const std::string& key, const std::string& value)
{
    // Each item counts its key and value bytes plus kItemBytes; the quota and m_bytes are kept in
    // this measure.
    return key.size() + value.size() + kItemBytes;
}

void StorageArea::Read()
{
    std::string text;
    if (os::kernel::ReadRegularFile(m_file.string(), kLargestFile, text) != ERROR_SUCCESS)
        return;
    if (text.compare(0, sizeof kHeader - 1, kHeader) != 0)
        return;
    std::size_t at = sizeof kHeader - 1;
    while (at < text.size()) {
        std::size_t keyBytes = 0;
        std::size_t valueBytes = 0;
        // Requiring keyBytes + valueBytes to be less than what remains makes the closing newline's
        // position lie inside the text before it is read. A malformed, repeated or over-quota item
        // stops the reading, and the items read so far are kept.
        if (!ReadLengths(text, at, keyBytes, valueBytes) || keyBytes + valueBytes >= text.size() - at ||
            text[at + keyBytes + valueBytes] != '\n')
            return;
        std::string key = text.substr(at, keyBytes);
        std::string value = text.substr(at + keyBytes, valueBytes);
        at += keyBytes + valueBytes + 1;
        if (m_items.count(key) || m_bytes + Cost(key, value) > kQuotaBytes)
            return;
        m_bytes += Cost(key, value);
        m_items.emplace(std::move(key), std::move(value));
    }
}

std::string StorageArea::Serialize() const
{
    std::string text = kHeader;
    // m_bytes counts every key and value plus kItemBytes per item, which covers the length lines
    // for typical sizes.
    text.reserve(m_bytes + sizeof kHeader);
    for (const auto& [key, value] : m_items) {
        text += std::to_string(key.size()) + ' ' + std::to_string(value.size()) + '\n';
        text += key;
        text += value;
        text += '\n';
    }
    return text;
}

void StorageArea::Changed()
{
    // An area with an empty path is never marked for writing. The index order used by Key is
    // rebuilt on its next call.
    m_unwritten = !m_file.empty();
    m_orderStale = true;
}

std::optional<std::string> StorageArea::Get(const std::string& key) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = m_items.find(key);
    if (found == m_items.end())
        return std::nullopt;
    return found->second;
}

bool StorageArea::Set(const std::string& key, const std::string& value)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = m_items.find(key);
    // The quota test replaces the old item's cost with the new one. `freed` is already part of
    // m_bytes, so the subtraction cannot underflow. Setting a key to the value it already has
    // returns true without marking the area unwritten.
    std::size_t freed = found == m_items.end() ? 0 : Cost(found->first, found->second);
    std::size_t added = Cost(key, value);
    if (m_bytes - freed + added > kQuotaBytes)
        return false;
    if (found != m_items.end() && found->second == value)
        return true;
    m_bytes = m_bytes - freed + added;
    if (found != m_items.end())
        found->second = value;
    else
        m_items.emplace(key, value);
    Changed();
    return true;
}

void StorageArea::Remove(const std::string& key)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = m_items.find(key);
    if (found == m_items.end())
        return;
    m_bytes -= Cost(found->first, found->second);
    m_items.erase(found);
    Changed();
}

void StorageArea::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_items.empty())
        return;
    m_items.clear();
    m_bytes = 0;
    Changed();
}

std::size_t StorageArea::Length() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_items.size();
}

std::optional<std::string> StorageArea::Key(std::size_t index) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (index >= m_items.size())
        return std::nullopt;
    // Walking the keys one index at a time is the usual way to list them; each walk sorts them once.
    if (m_orderStale) {
        m_order.clear();
        m_order.reserve(m_items.size());
        for (const auto& item : m_items)
            m_order.push_back(&item.first);
        m_orderStale = false;
    }
    return *m_order[index];
}

std::vector<std::string> StorageArea::Keys() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::string> keys;
    keys.reserve(m_items.size());
    for (const auto& item : m_items)
        keys.push_back(item.first);
    return keys;
}

std::size_t StorageArea::UsedBytes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bytes;
}

DWORD StorageArea::Flush()
{
    // m_writeLock makes flushes take their snapshots and write them in the same order, so an older
    // snapshot cannot overwrite a newer one.
    std::lock_guard<std::mutex> writing(m_writeLock);
    std::string text;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_unwritten)
            return ERROR_SUCCESS;
        text = Serialize();
        // The flag is cleared before the write, so changes made during the write mark the area
        // again. A failed write sets it back so the next Flush retries. A failure to create the
        // folder is not reported itself; the write then fails and reports it.
        m_unwritten = false;
    }
    std::error_code error;
    std::filesystem::create_directories(m_file.parent_path(), error);
    DWORD result = os::kernel::ReplaceFileContent(m_file.string(), text);
    if (result != ERROR_SUCCESS) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_unwritten = true;
    }
    return result;
}

} // namespace os::browser
