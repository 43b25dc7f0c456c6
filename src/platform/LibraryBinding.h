// LibraryBinding: one platform library, loaded by name the first time it is needed and kept for the process's life.
#pragma once

#include "os/Win32Types.h"

#include <atomic>
#include <mutex>
#include <string>

namespace platform {

// The library is looked for through the DLL search order (the DLL folder, the program's own folder, ...), as a
// delay-loaded library is. A load that fails is tried again only after the DLL folder has changed, so a
// missing library costs one look-up, not one per call. Loading leaves the caller's last error as it was.
// Safe from any thread.
class LibraryBinding {
public:
    explicit LibraryBinding(const wchar_t* fileName) : m_fileName(fileName) {}
    LibraryBinding(const LibraryBinding&) = delete;
    LibraryBinding& operator=(const LibraryBinding&) = delete;

    // The loaded library, or null.
    HMODULE Module();

private:
    const wchar_t* m_fileName;
    std::atomic<HMODULE> m_module{nullptr};
    std::mutex m_lock;
    bool m_tried = false;
    std::wstring m_triedWithDllDirectory;
};

} // namespace platform
