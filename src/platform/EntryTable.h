// EntryTable: the entry points of one platform library, bound by name once the library is loaded.
#pragma once

#include "platform/LibraryBinding.h"

#include "os/kernel/LastError.h"
#include "os/kernel/Module.h"

#include <atomic>
#include <mutex>

namespace platform {

// Looks one entry point up by name; false when the library does not export it.
template <typename F>
bool BindEntry(HMODULE module, const char* name, F& target)
{
    target = reinterpret_cast<F>(GetProcAddress(module, name));
    return target != nullptr;
}

// `Entry` is a struct of function pointers that `bindAll` fills with BindEntry. The table is published only
// once every entry point is bound, so a caller never sees half a table: a library that lacks one gives null.
// Binding leaves the caller's last error as it was. Safe from any thread.
template <typename Entry>
class EntryTable {
public:
    using BindAll = bool (*)(HMODULE module, Entry& entry);

    EntryTable(const wchar_t* fileName, BindAll bindAll) : m_library(fileName), m_bindAll(bindAll) {}
    EntryTable(const EntryTable&) = delete;
    EntryTable& operator=(const EntryTable&) = delete;

    // The bound entry points, or null when the library cannot be loaded or lacks one of them.
    const Entry* Get()
    {
        if (const Entry* entry = m_bound.load(std::memory_order_acquire))
            return entry;
        HMODULE module = m_library.Module();
        if (!module)
            return nullptr;
        std::lock_guard<std::mutex> lock(m_bindLock);
        if (const Entry* entry = m_bound.load(std::memory_order_acquire))
            return entry;
        DWORD callersError = GetLastError();
        bool complete = m_bindAll(module, m_entry);
        SetLastError(callersError);
        if (!complete)
            return nullptr;
        m_bound.store(&m_entry, std::memory_order_release);
        return &m_entry;
    }

private:
    LibraryBinding m_library;
    BindAll m_bindAll;
    std::atomic<const Entry*> m_bound{nullptr};
    std::mutex m_bindLock;
    Entry m_entry;
};

} // namespace platform
