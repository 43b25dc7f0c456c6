/*
 * Implements the shared parts of kernel objects: mapping requested rights, counting handles, and
 * the lock-order key of unnamed objects.
 */
#include "os/kernel/KernelObject.h"

#include "os/kernel/Handle.h"

#include <cstdio>

namespace os::kernel {

DWORD KernelObject::MapAccess(DWORD desired) const
{
    GenericMapping mapping = Mapping();
    // Generic bits are cleared and specific bits kept. GENERIC_READ | SYNCHRONIZE gives
    // mapping.read | SYNCHRONIZE.
    if (desired & (MAXIMUM_ALLOWED | GENERIC_ALL))
        return mapping.all;
    DWORD result = desired & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE);
    if (desired & GENERIC_READ)
        result |= mapping.read;
    if (desired & GENERIC_WRITE)
        result |= mapping.write;
    if (desired & GENERIC_EXECUTE)
        result |= mapping.execute;
    return result;
}

bool KernelObject::TryAddHandle()
{
    int count = m_handles.load(std::memory_order_relaxed);
    // compare_exchange_weak reloads `count` when it fails, so the loop retries until it succeeds
    // or sees zero.
    while (count > 0) {
        if (m_handles.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel))
            return true;
    }
    return false;
}

void KernelObject::ReleaseHandle()
{
    if (m_handles.fetch_sub(1, std::memory_order_acq_rel) == 1)
        OnLastHandleClosed();
}

std::string KernelObject::LockOrderKey() const
{
    // Unnamed objects belong to this process alone; any fixed order among them will do, and '~' sorts them
    // after the named ones.
    char text[32];
    // The address is written with a fixed 16 hex digits, so comparing keys as text orders them
    // like the addresses.
    std::snprintf(text, sizeof text, "~%016llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(this)));
    return text;
}

} // namespace os::kernel
