/*
 * Maps handle values onto slots of a vector: the value is (index + 1) * 4. Closed slots go into an
 * ordered free set and the lowest one is reused first. Lookups take the lock shared; insertions,
 * removals and flag changes take it exclusively. Pseudo handles never touch the vector.
 */
#include "os/kernel/HandleTable.h"

#include "os/kernel/CurrentThread.h"
#include "os/kernel/ProcessObject.h"
#include "os/kernel/ThreadObject.h"

#include <mutex>

namespace os::kernel {

namespace {

constexpr std::intptr_t kCurrentProcess = -1;
constexpr std::intptr_t kCurrentThread = -2;

HANDLE HandleOfIndex(std::size_t index)
{
    // Index 0 gives 4 and index 2 gives 12, so a valid handle is never 0.
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>((index + 1) * 4));
}

// The table index of a handle value, or -1 when the value cannot name an entry.
std::ptrdiff_t IndexOfHandle(HANDLE handle)
{
    auto value = reinterpret_cast<std::uintptr_t>(handle);
    // Pseudo values fail here as well: -1 as an unsigned value leaves remainder 3 and -2 leaves 2.
    // A huge multiple of four gives an index that the size check then rejects.
    if (value == 0 || value % 4 != 0)
        return -1;
    return static_cast<std::ptrdiff_t>(value / 4 - 1);
}

} // namespace

HandleTable& HandleTable::Instance()
{
    // Deliberately never destroyed: threads may still close handles while static objects are torn down.
    static HandleTable* table = new HandleTable;
    return *table;
}

bool HandleTable::IsPseudo(HANDLE handle)
{
    auto value = reinterpret_cast<std::intptr_t>(handle);
    return value == kCurrentProcess || value == kCurrentThread;
}

HANDLE HandleTable::Insert(std::shared_ptr<KernelObject> object, DWORD access, bool inherit)
{
    // InsertCounted is for callers that have already raised the count, through TryAddHandle on an
    // object that may be closing.
    object->AddHandle();
    return InsertCounted(std::move(object), access, inherit);
}

HANDLE HandleTable::InsertCounted(std::shared_ptr<KernelObject> object, DWORD access, bool inherit)
{
    std::unique_lock lock(m_lock);
    Entry entry{std::move(object), access, inherit};
    // The free set is ordered, so begin() is the lowest closed index.
    if (!m_free.empty()) {
        std::size_t index = *m_free.begin();
        m_free.erase(m_free.begin());
        m_entries[index] = std::move(entry);
        return HandleOfIndex(index);
    }
    m_entries.push_back(std::move(entry));
    return HandleOfIndex(m_entries.size() - 1);
}

std::optional<HandleTable::Entry> HandleTable::Lookup(HANDLE handle) const
{
    auto value = reinterpret_cast<std::intptr_t>(handle);
    // A pseudo handle gets a fresh entry with full access and no inheritance. It is built without
    // taking the lock.
    if (value == kCurrentProcess)
        return Entry{ProcessObject::Self(), ProcessObject::kAllAccess, false};
    if (value == kCurrentThread)
        return Entry{CurrentThread::Object(), ThreadObject::kAllAccess, false};
    std::ptrdiff_t index = IndexOfHandle(handle);
    // The index is computed before locking, since it depends only on the value.
    std::shared_lock lock(m_lock);
    if (index < 0 || static_cast<std::size_t>(index) >= m_entries.size() || !m_entries[index].object)
        return std::nullopt;
    // A copy is returned, so the caller holds its own reference to the object even if the handle
    // is closed right after.
    return m_entries[index];
}

bool HandleTable::Remove(HANDLE handle)
{
    std::shared_ptr<KernelObject> object;
    {
        std::unique_lock lock(m_lock);
        std::ptrdiff_t index = IndexOfHandle(handle);
        if (index < 0 || static_cast<std::size_t>(index) >= m_entries.size() || !m_entries[index].object)
            return false;
        // Moving the object out lets its handle count drop after the lock is released. Resetting
        // the slot makes later lookups of the value fail until the index is reused.
        object = std::move(m_entries[index].object);
        m_entries[index] = Entry{};
        m_free.insert(static_cast<std::size_t>(index));
    }
    object->ReleaseHandle();
    return true;
}

bool HandleTable::SetInherit(HANDLE handle, bool inherit)
{
    std::unique_lock lock(m_lock);
    std::ptrdiff_t index = IndexOfHandle(handle);
    // The same validity test as Lookup and Remove: in range and holding an object.
    if (index < 0 || static_cast<std::size_t>(index) >= m_entries.size() || !m_entries[index].object)
        return false;
    m_entries[index].inherit = inherit;
    return true;
}

} // namespace os::kernel
