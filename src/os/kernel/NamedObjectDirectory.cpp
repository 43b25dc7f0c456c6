#include "os/kernel/NamedObjectDirectory.h"

#include "os/kernel/EventObject.h"
#include "os/kernel/HandleTable.h"
#include "os/kernel/HostRoot.h"
#include "os/kernel/LastError.h"
#include "os/kernel/MutexObject.h"
#include "os/kernel/Text.h"
#include "os/kernel/UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <string_view>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace os::kernel {

namespace {

struct ParsedName {
    fs::path folder;
    std::string fileName;
    std::string key;
};

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// A file name for the rest of an object name: bytes outside a small safe set are %-escaped (so no name can
// climb out of the folder or hide as a dot file), and a long name is cut and completed by a hash of the whole.
std::string FileNameOf(std::wstring_view rest)
{
    std::string utf8 = WideToUtf8(rest);
    std::string encoded;
    for (unsigned char c : utf8) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || (c == '.' && !encoded.empty());
        if (plain) {
            encoded += static_cast<char>(c);
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            encoded += escape;
        }
    }
    if (encoded.size() > 200) {
        std::uint64_t hash = 14695981039346656037ull; // FNV-1a
        for (unsigned char c : encoded)
            hash = (hash ^ c) * 1099511628211ull;
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "~%016llx", static_cast<unsigned long long>(hash));
        encoded = encoded.substr(0, 150) + suffix;
    }
    return encoded + ".obj";
}

DWORD ParseName(std::wstring_view name, ParsedName& parsed)
{
    if (name.size() > MAX_PATH)
        return ERROR_FILENAME_EXCED_RANGE;
    std::wstring_view rest = name;
    bool global = false;
    if (StartsWithNoCase(rest, L"Global\\")) {
        global = true;
        rest.remove_prefix(7);
    } else if (StartsWithNoCase(rest, L"Local\\")) {
        rest.remove_prefix(6);
    }
    if (rest.empty())
        return ERROR_INVALID_NAME;
    if (rest.find(L'\\') != std::wstring_view::npos)
        return ERROR_PATH_NOT_FOUND;
    parsed.folder = global ? HostRoot::GlobalObjectsFolder() : HostRoot::LocalObjectsFolder();
    parsed.fileName = FileNameOf(rest);
    parsed.key = (parsed.folder / parsed.fileName).string();
    return ERROR_SUCCESS;
}

int RetryOnInterrupt(int (*call)(int, int), int fd, int operation)
{
    int rc;
    do {
        rc = call(fd, operation);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

// The exclusive lock on a scope folder's ".lock" file, held for one change of the namespace.
class FolderLock {
public:
    DWORD Acquire(const fs::path& folder)
    {
        std::error_code ec;
        fs::create_directories(folder, ec);
        m_fd.Reset(open((folder / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
        if (!m_fd.Valid())
            return Win32ErrorFromErrno(errno);
        if (RetryOnInterrupt(flock, m_fd.Get(), LOCK_EX) != 0)
            return Win32ErrorFromErrno(errno);
        return ERROR_SUCCESS;
    }

private:
    UniqueFd m_fd; // closing it releases the lock
};

// The objects of this process that have handles, by key.
struct Registry {
    std::mutex lock;
    std::map<std::string, std::weak_ptr<SyncObject>> objects;
};

Registry& TheRegistry()
{
    static Registry* registry = new Registry;
    return *registry;
}

bool IsEvent(SyncKind kind)
{
    return kind != SyncKind::Mutex;
}

std::shared_ptr<SyncObject> MakeObject(SyncKind kind, std::unique_ptr<NamedObjectFile> file)
{
    if (kind == SyncKind::Mutex)
        return std::shared_ptr<SyncObject>(new MutexObject(std::move(file)));
    return std::shared_ptr<SyncObject>(new EventObject(kind, std::move(file)));
}

DWORD MapState(int fd, std::shared_ptr<SharedMapping>& mapping)
{
    void* address = mmap(nullptr, NamedObjectFile::kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED)
        return Win32ErrorFromErrno(errno);
    mapping = std::make_shared<SharedMapping>(address, NamedObjectFile::kSize);
    return ERROR_SUCCESS;
}

// Opens the object whose file is at `path` when somebody holds it. ERROR_FILE_NOT_FOUND when there is no file
// or the file is stale (then it is unlinked).
DWORD OpenExisting(const ParsedName& name, bool wantEvent, std::shared_ptr<SyncObject>& object)
{
    fs::path path = name.folder / name.fileName;
    UniqueFd fd(open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd.Valid())
        return errno == ENOENT ? ERROR_FILE_NOT_FOUND : Win32ErrorFromErrno(errno);
    if (RetryOnInterrupt(flock, fd.Get(), LOCK_EX | LOCK_NB) == 0) {
        unlink(path.c_str());
        return ERROR_FILE_NOT_FOUND;
    }
    if (errno != EWOULDBLOCK)
        return Win32ErrorFromErrno(errno);
    if (RetryOnInterrupt(flock, fd.Get(), LOCK_SH) != 0)
        return Win32ErrorFromErrno(errno);
    struct stat info {};
    // A held file was completed by its creator before the folder was unlocked; anything else is not ours.
    if (fstat(fd.Get(), &info) != 0 || static_cast<std::size_t>(info.st_size) < NamedObjectFile::kSize)
        return ERROR_INVALID_HANDLE;
    std::shared_ptr<SharedMapping> mapping;
    if (DWORD error = MapState(fd.Get(), mapping))
        return error;
    SyncState* state = mapping->State();
    if (state->magic != SyncState::kMagic)
        return ERROR_INVALID_HANDLE;
    SyncKind kind = state->kind;
    if (kind != SyncKind::ManualResetEvent && kind != SyncKind::AutoResetEvent && kind != SyncKind::Mutex)
        return ERROR_INVALID_HANDLE;
    if (IsEvent(kind) != wantEvent)
        return ERROR_INVALID_HANDLE;
    object = MakeObject(kind, std::make_unique<NamedObjectFile>(path, name.key, std::move(fd), std::move(mapping)));
    return ERROR_SUCCESS;
}

DWORD CreateFresh(const ParsedName& name, const NamedObjectDirectory::Request& request,
                  std::shared_ptr<SyncObject>& object)
{
    fs::path path = name.folder / name.fileName;
    UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd.Valid())
        return Win32ErrorFromErrno(errno);
    std::shared_ptr<SharedMapping> mapping;
    DWORD error = ERROR_SUCCESS;
    if (ftruncate(fd.Get(), NamedObjectFile::kSize) != 0 || RetryOnInterrupt(flock, fd.Get(), LOCK_SH) != 0)
        error = Win32ErrorFromErrno(errno);
    if (!error)
        error = MapState(fd.Get(), mapping);
    if (error) {
        unlink(path.c_str());
        return error;
    }
    SyncState* state = new (mapping->State()) SyncState;
    state->kind = request.kind;
    state->signalled = request.initialState && IsEvent(request.kind) ? 1 : 0;
    object = MakeObject(request.kind,
                        std::make_unique<NamedObjectFile>(path, name.key, std::move(fd), std::move(mapping)));
    if (request.kind == SyncKind::Mutex && request.initialOwner)
        std::static_pointer_cast<MutexObject>(object)->TakeInitialOwnership();
    return ERROR_SUCCESS;
}

} // namespace

HANDLE NamedObjectDirectory::Acquire(LPCWSTR name, Disposition disposition, const Request& request)
{
    ParsedName parsed;
    if (DWORD error = ParseName(name, parsed)) {
        ::SetLastError(error);
        return nullptr;
    }
    bool wantEvent = IsEvent(request.kind);
    bool creating = disposition == Disposition::CreateOrOpen;
    Registry& registry = TheRegistry();
    // The registry lock is held across the folder lock, so that two threads of this process asking for the
    // same new name make one object. Close takes the two one after the other, never nested.
    std::lock_guard registryLock(registry.lock);
    auto known = registry.objects.find(parsed.key);
    if (known != registry.objects.end()) {
        if (std::shared_ptr<SyncObject> object = known->second.lock()) {
            if (IsEvent(object->Kind()) != wantEvent) {
                ::SetLastError(ERROR_INVALID_HANDLE);
                return nullptr;
            }
            if (object->TryAddHandle()) {
                HANDLE handle = HandleTable::Instance().InsertCounted(object, object->MapAccess(request.access),
                                                                      request.inherit);
                ::SetLastError(creating ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
                return handle;
            }
        }
    }

    FolderLock folderLock;
    if (DWORD error = folderLock.Acquire(parsed.folder)) {
        ::SetLastError(error);
        return nullptr;
    }
    std::shared_ptr<SyncObject> object;
    DWORD error = OpenExisting(parsed, wantEvent, object);
    bool existed = error == ERROR_SUCCESS;
    if (error == ERROR_FILE_NOT_FOUND && creating)
        error = CreateFresh(parsed, request, object);
    if (error) {
        ::SetLastError(error);
        return nullptr;
    }
    object->AddHandle();
    registry.objects[parsed.key] = object;
    HANDLE handle = HandleTable::Instance().InsertCounted(object, object->MapAccess(request.access), request.inherit);
    ::SetLastError(existed && creating ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

void NamedObjectDirectory::Close(SyncObject& object)
{
    const NamedObjectFile* file = object.File();
    Registry& registry = TheRegistry();
    {
        std::lock_guard registryLock(registry.lock);
        auto known = registry.objects.find(file->Key());
        if (known != registry.objects.end()) {
            std::shared_ptr<SyncObject> current = known->second.lock();
            if (!current || current.get() == &object)
                registry.objects.erase(known);
        }
    }
    FolderLock folderLock;
    if (folderLock.Acquire(file->Path().parent_path()) == ERROR_SUCCESS) {
        // While this process holds its shared lock nobody can unlink the file, so the path is still ours.
        if (RetryOnInterrupt(flock, file->Descriptor(), LOCK_EX | LOCK_NB) == 0)
            unlink(file->Path().c_str());
    }
    // The descriptor stays open for the state lock of waits still in progress; it just stops holding the name.
    RetryOnInterrupt(flock, file->Descriptor(), LOCK_UN);
}

} // namespace os::kernel
