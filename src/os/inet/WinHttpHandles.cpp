/*
 * Keeps a process-wide map from handle values to the shared objects behind them, guarded by one
 * mutex. Add registers an object under its own address. Find and Remove look a handle up or drop
 * it, and set ERROR_INVALID_HANDLE when it is absent. FindAs adds a kind check, so a live handle
 * of the wrong kind gives ERROR_WINHTTP_INCORRECT_HANDLE_TYPE. Lookups return a shared_ptr, so an
 * object found before a Remove stays alive until its caller drops that pointer.
 */
#include "os/inet/WinHttpHandles.h"

#include "os/kernel/LastError.h"

#include <map>
#include <mutex>

namespace os::inet {
namespace {

struct Table {
    std::mutex lock;
    std::map<HINTERNET, std::shared_ptr<InternetObject>> objects;
};

// Handles are process-wide, like every Windows handle.
Table& TheTable()
{
    static Table table;
    return table;
}

} // namespace

HINTERNET WinHttpHandles::Add(std::shared_ptr<InternetObject> object)
{
    Table& table = TheTable();
    std::lock_guard guard(table.lock);
    // The address is taken before the move empties `object`; adding the same object again
    // overwrites its entry.
    HINTERNET handle = object.get();
    table.objects[handle] = std::move(object);
    return handle;
}

std::shared_ptr<InternetObject> WinHttpHandles::Find(HINTERNET handle)
{
    Table& table = TheTable();
    std::lock_guard guard(table.lock);
    auto found = table.objects.find(handle);
    if (found == table.objects.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return found->second;
}

bool WinHttpHandles::Remove(HINTERNET handle)
{
    Table& table = TheTable();
    std::lock_guard guard(table.lock);
    // erase counts the entries removed, so 0 means the handle is unknown or already closed; only
    // the table's reference is dropped here.
    if (table.objects.erase(handle) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

template <typename T>
std::shared_ptr<T> WinHttpHandles::FindAs(HINTERNET handle, InternetObject::Kind kind)
{
    std::shared_ptr<InternetObject> object = Find(handle);
    if (!object)
        return nullptr;
    if (object->kind != kind) {
        SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    // The kind check stands in for a dynamic cast, so the caller must pass the Kind that matches
    // T.
    return std::static_pointer_cast<T>(object);
}

// The template body lives only in this file, so these instantiations let other files use it for
// the three object types.
template std::shared_ptr<SessionObject> WinHttpHandles::FindAs<SessionObject>(HINTERNET, InternetObject::Kind);
template std::shared_ptr<ConnectionObject> WinHttpHandles::FindAs<ConnectionObject>(HINTERNET, InternetObject::Kind);
template std::shared_ptr<RequestObject> WinHttpHandles::FindAs<RequestObject>(HINTERNET, InternetObject::Kind);

} // namespace os::inet
