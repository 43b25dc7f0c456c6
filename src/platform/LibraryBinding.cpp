/*
 * Loads the library on first need with double-checked locking. A lock-free acquire read serves the
 * loaded case, and the mutex guards the single load attempt made for each DLL folder.
 */
#include "platform/LibraryBinding.h"

#include "os/kernel/LastError.h"
#include "os/kernel/Module.h"

namespace platform {

HMODULE LibraryBinding::Module()
{
    if (HMODULE loaded = m_module.load(std::memory_order_acquire))
        return loaded;
    DWORD callersError = GetLastError();
    std::lock_guard<std::mutex> lock(m_lock);
    HMODULE module = m_module.load(std::memory_order_acquire);
    std::wstring dllDirectory = os::kernel::DllDirectory();
    // A null module is retried only when no attempt has been made yet, or when the DLL folder
    // differs from the one the failed attempt saw.
    if (!module && !(m_tried && dllDirectory == m_triedWithDllDirectory)) {
        m_tried = true;
        m_triedWithDllDirectory = dllDirectory;
        module = LoadLibraryW(m_fileName);
        // Never freed: callers keep the library's entry points for the process's life.
        m_module.store(module, std::memory_order_release);
    }
    SetLastError(callersError);
    return module;
}

} // namespace platform
