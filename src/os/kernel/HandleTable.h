// HandleTable: this process's table of handles, each an entry holding a reference to its kernel object, the
// access it was granted and its inherit flag.
#pragma once

#include "os/Win32Types.h"
#include "os/kernel/KernelObject.h"

#include <memory>
#include <optional>
#include <set>
#include <shared_mutex>
#include <vector>

namespace os::kernel {

class HandleTable {
public:
    struct Entry {
        std::shared_ptr<KernelObject> object;
        DWORD access = 0;
        bool inherit = false;
    };

    // The one table of the process (never destroyed, so handles stay usable while the process exits).
    static HandleTable& Instance();

    // Adds a handle to `object` and counts it on the object.
    HANDLE Insert(std::shared_ptr<KernelObject> object, DWORD access, bool inherit);
    // Adds a handle for an object whose handle count the caller has already raised.
    HANDLE InsertCounted(std::shared_ptr<KernelObject> object, DWORD access, bool inherit);
    // The entry of a handle; pseudo handles resolve to the current process or thread with full access.
    std::optional<Entry> Lookup(HANDLE handle) const;
    // Removes the handle; false when it names no entry. The object's handle count drops after the table lock
    // is released, so closing work (unlinking a named object) never runs under it.
    bool Remove(HANDLE handle);
    bool SetInherit(HANDLE handle, bool inherit);

    static bool IsPseudo(HANDLE handle);

private:
    HandleTable() = default;

    mutable std::shared_mutex m_lock;
    std::vector<Entry> m_entries;
    std::set<std::size_t> m_free; // indexes of closed entries, lowest reused first as Windows tends to do
};

// The entry's object as type T when the handle is valid, of that type and grants `access`; else null with
// the last error set (ERROR_INVALID_HANDLE or ERROR_ACCESS_DENIED).
template <typename T>
std::shared_ptr<T> ResolveHandle(HANDLE handle, DWORD access);

} // namespace os::kernel

#include "os/kernel/LastError.h"

namespace os::kernel {

template <typename T>
std::shared_ptr<T> ResolveHandle(HANDLE handle, DWORD access)
{
    std::optional<HandleTable::Entry> entry = HandleTable::Instance().Lookup(handle);
    std::shared_ptr<T> object = entry ? std::dynamic_pointer_cast<T>(entry->object) : nullptr;
    if (!object) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if ((entry->access & access) != access) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return object;
}

} // namespace os::kernel
