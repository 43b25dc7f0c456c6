/*
 * Publishes top-level windows of this process to the other processes of the session, finds and
 * posts to such windows, and gives out message numbers that are the same for a name across the
 * whole session. Publish binds one datagram socket per window, then writes the window's listing by
 * renaming a finished temporary file, then starts a receiver thread that turns each arriving
 * datagram into a PostMessageW. The Publication's State undoes this when destroyed. Find reads
 * every listing, checks it against the start time of its process and removes dead ones, and
 * encodes a match as a flagged handle that Post decodes back to a socket path.
 * RegisterWindowMessageW keeps the session's names in a file locked with flock, behind a cache in
 * each process.
 */
#include "os/user/SessionWindows.h"

#include "os/kernel/HostRoot.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Process.h"
#include "os/kernel/ProcessIdentity.h"
#include "os/kernel/Text.h"
#include "os/kernel/UniqueFd.h"
#include "os/user/WinUser.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Marks a handle that Find made for another process's window. Bits 32 and up (below this flag)
// hold the pid and bits 0 to 31 hold the window's own handle value. For example, pid 1234 (0x4D2)
// with window 0x10 gives 0x40000004D2000010.
constexpr std::uintptr_t kForeignBit = std::uintptr_t{1} << 62;

// The only record that crosses the socket. Receive drops a datagram shorter than this, and drops
// one whose `window` is not the receiving window's handle value.
struct Datagram {
    std::uint64_t window;
    std::uint32_t message;
    std::uint32_t reserved;
    std::uint64_t wParam;
    std::int64_t lParam;
};

fs::path SessionFolder()
{
    return os::kernel::HostRoot::Path() / "sessions" / os::kernel::HostRoot::Session();
}

fs::path WindowFolder()
{
    return SessionFolder() / "windows";
}

// Creates the folder and its parents, then limits it to its owner with mode 0700. Returns false if
// either step fails, including a chmod that fails on a folder that already exists.
bool MakePrivateFolder(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    return !ec && chmod(folder.c_str(), 0700) == 0;
}

// Lowercases each wide character with towlower, under the current C locale. Class names and
// message names are compared in this form.
std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// The stem shared by a window's listing file and its socket file: the decimal pid, a dash, then
// the handle in lower-case hex. For example, pid 1234 and handle 0x2a give "1234-2a". Find parses
// the stem back with "%d-%llx".
std::string EntryName(int pid, std::uintptr_t local)
{
    std::ostringstream name;
    name << pid << '-' << std::hex << local;
    return name.str();
}

// A socket address for a path of any length: a long one is reached through its folder's descriptor.
class SocketAddress {
public:
    // A path too long for sun_path is rewritten as /proc/self/fd/<n>/<name>, relative to an O_PATH
    // descriptor of its folder. m_folder keeps that descriptor open while the address is in use.
    // Valid stays false when the folder cannot be opened or even the short form does not fit.
    explicit SocketAddress(const fs::path& path)
    {
        std::string text = path.string();
        if (text.size() >= sizeof(m_address.sun_path)) {
            m_folder.Reset(open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!m_folder.Valid())
                return;
            text = "/proc/self/fd/" + std::to_string(m_folder.Get()) + "/" + path.filename().string();
        }
        if (text.size() >= sizeof(m_address.sun_path))
            return;
        m_address.sun_family = AF_UNIX;
        std::memcpy(m_address.sun_path, text.c_str(), text.size() + 1);
        m_valid = true;
    }
    bool Valid() const { return m_valid; }
    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&m_address); }
    socklen_t Size() const { return sizeof(m_address); }

private:
    sockaddr_un m_address{};
    os::kernel::UniqueFd m_folder;
    bool m_valid = false;
};

// What a listing file says: the window's class and text, and the start time of the process that published it
// (so that a listing left by a killed process is never taken for one of a later process under the same pid).
struct Listing {
    std::string className;
    std::string text;
    std::uint64_t startTime = 0;
};

// The file must hold three lines: class name, text, and start time in decimal. Returns nullopt
// when any line is missing.
std::optional<Listing> ReadListing(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    Listing listing;
    std::string startLine;
    if (!std::getline(in, listing.className) || !std::getline(in, listing.text) || !std::getline(in, startLine))
        return std::nullopt;
    char* end = nullptr;
    // `end` must reach the end of the line, so any character after the number rejects the listing.
    // A start time of 0 is also treated as unreadable.
    listing.startTime = std::strtoull(startLine.c_str(), &end, 10);
    if (end == startLine.c_str() || *end != '\0' || listing.startTime == 0)
        return std::nullopt;
    return listing;
}

// The listing of a window of process `pid` when that very process still runs.
std::optional<Listing> LiveListing(const fs::path& file, int pid)
{
    std::optional<Listing> listing = ReadListing(file);
    // A listing counts only when ProcessIdentity::IsAlive accepts the pid together with the start
    // time recorded in that listing.
    if (!listing || !os::kernel::ProcessIdentity::IsAlive(pid, listing->startTime))
        return std::nullopt;
    return listing;
}

// Errors are ignored, because either file may already be gone.
void RemoveListing(const fs::path& windowFolder, const std::string& name)
{
    std::error_code ec;
    fs::remove(windowFolder / (name + ".window"), ec);
    fs::remove(windowFolder / (name + ".sock"), ec);
}

} // namespace

// The value is 0xC000 plus the zero-based line index of the lowercased name in the session's
// "messages" file. The first name registered in a session gets 0xC000, and the third gets 0xC002.
UINT RegisterWindowMessageW(LPCWSTR name)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    static std::mutex cacheLock;
    // The key includes the session folder, so one process that sees different host roots or
    // sessions keeps a separate value for each.
    static std::map<std::pair<std::string, std::wstring>, UINT> cache; // (host root and session, name)
    std::wstring key = Lower(name);
    std::string session = SessionFolder().string();
    {
        std::lock_guard lock(cacheLock);
        auto found = cache.find({session, key});
        if (found != cache.end())
            return found->second;
    }
    if (!MakePrivateFolder(SessionFolder())) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    fs::path list = SessionFolder() / "messages";
    // The exclusive flock makes reading, scanning and appending one step across processes, so two
    // processes that register the same new name add only one line.
    os::kernel::UniqueFd fd(open(list.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd.Valid() || flock(fd.Get(), LOCK_EX) != 0) {
        os::kernel::SetLastErrorFromErrno();
        return 0;
    }
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd.Get(), buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    std::istringstream lines(text);
    std::string line;
    UINT index = 0;
    std::string wanted = os::kernel::WideToUtf8(key);
    UINT value = 0;
    // If the loop ends without a match, `index` equals the number of lines, which is the next free
    // slot.
    while (std::getline(lines, line)) {
        if (line == wanted) {
            value = 0xC000 + index;
            break;
        }
        ++index;
    }
    if (value == 0) {
        // 0x4000 names already fill 0xC000 through 0xFFFF.
        if (index >= 0x4000) {
            flock(fd.Get(), LOCK_UN);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::string entry = wanted + "\n";
        // Appends at the offset just read, which is the end of the file while the lock is held.
        if (pwrite(fd.Get(), entry.data(), entry.size(), static_cast<off_t>(text.size())) !=
            static_cast<ssize_t>(entry.size())) {
            os::kernel::SetLastErrorFromErrno();
            flock(fd.Get(), LOCK_UN);
            return 0;
        }
        value = 0xC000 + index;
    }
    flock(fd.Get(), LOCK_UN);
    // The cache is filled after the file lock is released; threads racing here store the same
    // value.
    std::lock_guard lock(cacheLock);
    cache[{session, key}] = value;
    return value;
}

namespace os::user {

// Owns everything one published window needs. Its destructor withdraws the window in a set order.
struct SessionWindows::Publication::State {
    HWND hwnd = nullptr;
    fs::path entry;  // the listing file
    fs::path socket; // the socket file
    os::kernel::UniqueFd socketFd;
    os::kernel::UniqueFd stopFd;
    std::thread receiver;

    // The files go first, so Find and Post stop reaching the window. The eventfd write then wakes
    // Receive, and the join waits until that thread can no longer post.
    ~State()
    {
        std::error_code ec;
        fs::remove(entry, ec);
        fs::remove(socket, ec);
        if (receiver.joinable()) {
            std::uint64_t one = 1;
            (void)!write(stopFd.Get(), &one, sizeof one);
            receiver.join();
        }
    }

    // Runs on the receiver thread. A ready stop descriptor ends the loop even when a datagram is
    // also waiting. EINTR retries the poll, and any other poll error ends the thread without
    // notice.
    void Receive()
    {
        for (;;) {
            pollfd entries[2] = {{stopFd.Get(), POLLIN, 0}, {socketFd.Get(), POLLIN, 0}};
            if (poll(entries, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (entries[0].revents)
                return;
            Datagram datagram{};
            ssize_t n = recv(socketFd.Get(), &datagram, sizeof datagram, 0);
            if (n != static_cast<ssize_t>(sizeof datagram) ||
                datagram.window != static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(hwnd)))
                continue; // not a message for this window
            // Posted from the receiver thread into the window's queue; the result is ignored.
            PostMessageW(hwnd, datagram.message, static_cast<WPARAM>(datagram.wParam),
                         static_cast<LPARAM>(datagram.lParam));
        }
    }
};

// Defaulted here, where State is a complete type, as std::unique_ptr<State> requires.
SessionWindows::Publication::Publication() = default;
SessionWindows::Publication::~Publication() = default;
SessionWindows::Publication::Publication(Publication&& other) noexcept = default;
SessionWindows::Publication& SessionWindows::Publication::operator=(Publication&& other) noexcept = default;

// Destroys State now, which withdraws the window just as the destructor does.
void SessionWindows::Publication::Reset()
{
    m_state.reset();
}

SessionWindows::Publication SessionWindows::Publish(HWND hwnd)
{
    Publication publication;
    DWORD processId = 0;
    if (!IsWindow(hwnd) || GetWindowThreadProcessId(hwnd, &processId) == 0 || processId != GetCurrentProcessId() ||
        GetParent(hwnd) != nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return publication;
    }
    if (!MakePrivateFolder(WindowFolder())) {
        SetLastError(ERROR_ACCESS_DENIED);
        return publication;
    }
    wchar_t className[256] = {};
    GetClassNameW(hwnd, className, 256);
    // The buffer is sized from the text length plus one for the terminator, then shrunk to the
    // count GetWindowTextW actually copied.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));

    auto state = std::make_unique<Publication::State>();
    state->hwnd = hwnd;
    // The name uses this process's pid and the full handle value. Find skips any stem whose value
    // exceeds 32 bits.
    std::string name = EntryName(static_cast<int>(getpid()), reinterpret_cast<std::uintptr_t>(hwnd));
    state->socket = WindowFolder() / (name + ".sock");
    state->entry = WindowFolder() / (name + ".window");

    state->socketFd.Reset(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    state->stopFd.Reset(eventfd(0, EFD_CLOEXEC));
    SocketAddress address(state->socket);
    // Returning here drops `state`. Its destructor removes both paths but has no thread to join
    // yet.
    if (!state->socketFd.Valid() || !state->stopFd.Valid() || !address.Valid()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return publication;
    }
    std::error_code ec;
    // Removes a socket file left under the same name, since bind fails on a path that already
    // exists.
    fs::remove(state->socket, ec);
    // A umask of 0177 makes bind create the socket file with mode 0600. The umask is per process,
    // so other threads creating files in this moment get it too.
    mode_t previous = umask(0177);
    int bound = bind(state->socketFd.Get(), address.Get(), address.Size());
    umask(previous);
    if (bound != 0) {
        os::kernel::SetLastErrorFromErrno();
        return publication;
    }
    // The listing appears last, complete: a reader never finds a window it cannot reach.
    fs::path temporary = state->entry;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << os::kernel::WideToUtf8(className) << '\n' << os::kernel::WideToUtf8(text) << '\n'
            << os::kernel::ProcessIdentity::SelfStartTime() << '\n';
        if (!out) {
            SetLastError(ERROR_ACCESS_DENIED);
            return publication;
        }
    }
    // The rename puts the finished listing in place in one step.
    fs::rename(temporary, state->entry, ec);
    if (ec) {
        SetLastError(ERROR_ACCESS_DENIED);
        return publication;
    }
    // The thread holds a raw pointer. It stays valid because ~State joins the thread before the
    // State is freed.
    Publication::State* raw = state.get();
    state->receiver = std::thread([raw] { raw->Receive(); });
    publication.m_state = std::move(state);
    return publication;
}

HWND SessionWindows::Find(LPCWSTR className, LPCWSTR windowName)
{
    if (HWND local = FindWindowW(className, windowName))
        return local;
    std::error_code ec;
    int self = static_cast<int>(getpid());
    fs::path folder = WindowFolder();
    std::vector<fs::path> listings;
    // When the folder cannot be read, `ec` is set and the loop does nothing. Temporary files end
    // in ".tmp", so they are not collected.
    for (const auto& item : fs::directory_iterator(folder, ec)) {
        if (item.path().extension() == ".window")
            listings.push_back(item.path());
    }
    // Every listing is looked at, so that each one left behind is removed, whichever window is found.
    HWND found = nullptr;
    for (const fs::path& file : listings) {
        int pid = 0;
        unsigned long long local = 0;
        // Skips stems that do not parse, this process's own listings (FindWindowW already covered
        // them), and values that do not fit the 32 bits of the handle encoding.
        if (std::sscanf(file.stem().c_str(), "%d-%llx", &pid, &local) != 2 || pid == self || local > 0xFFFFFFFFull)
            continue;
        std::optional<Listing> listing = LiveListing(file, pid);
        if (!listing) {
            // Left by a process that has ended (killed before it could withdraw it): nobody reads its socket.
            RemoveListing(folder, file.stem().string());
            continue;
        }
        // The class name is compared ignoring case, the text exactly. Once a match is found, later
        // listings are still checked, but only so dead ones get removed.
        if (found || (className && Lower(os::kernel::Utf8ToWide(listing->className)) != Lower(className)) ||
            (windowName && os::kernel::Utf8ToWide(listing->text) != windowName))
            continue;
        // For example, pid 77 and value 0x1f give kForeignBit | 0x4D0000001F.
        found = reinterpret_cast<HWND>(kForeignBit | (static_cast<std::uintptr_t>(pid) << 32) |
                                       static_cast<std::uintptr_t>(local));
    }
    if (!found)
        SetLastError(ERROR_FILE_NOT_FOUND);
    return found;
}

BOOL SessionWindows::Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto value = reinterpret_cast<std::uintptr_t>(hwnd);
    // A handle without the flag is an ordinary handle of this process.
    if ((value & kForeignBit) == 0)
        return PostMessageW(hwnd, message, wParam, lParam);
    // Clearing the flag before the shift leaves just the pid bits.
    int pid = static_cast<int>((value & ~kForeignBit) >> 32);
    std::uintptr_t local = value & 0xFFFFFFFFu;
    std::string name = EntryName(pid, local);
    fs::path socketPath = WindowFolder() / (name + ".sock");
    os::kernel::UniqueFd fd(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    SocketAddress address(socketPath);
    // Each Post checks the listing again, so a handle from a process that has ended is refused
    // before anything is sent.
    if (!fd.Valid() || !address.Valid() || !LiveListing(WindowFolder() / (name + ".window"), pid)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Only values cross: `reserved` is 0, and wParam and lParam are copied bit for bit.
    Datagram datagram{local, message, 0, static_cast<std::uint64_t>(wParam), static_cast<std::int64_t>(lParam)};
    // MSG_NOSIGNAL keeps a failed send from raising SIGPIPE. ENOENT (socket file gone) and
    // ECONNREFUSED (nobody bound) both mean the window is no longer published.
    if (sendto(fd.Get(), &datagram, sizeof datagram, MSG_NOSIGNAL, address.Get(), address.Size()) !=
        static_cast<ssize_t>(sizeof datagram)) {
        SetLastError(errno == ENOENT || errno == ECONNREFUSED ? ERROR_INVALID_WINDOW_HANDLE
                                                              : os::kernel::Win32ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

} // namespace os::user
