/*
 * Binds the debug log library's six entry points at run time and forwards each TraceKit call
 * through them. Every public method calls Load first and, when it yields null, does nothing or
 * returns null, zero or a failure status. A failed attempt is remembered together with the DLL
 * folder current at that time, so a retry happens only after that folder changes. The bound table
 * is published through an atomic pointer, so once it is set no call takes the mutex.
 */
#include "diag/TraceKit.h"

#include "os/kernel/LastError.h"
#include "os/kernel/Module.h"
#include "os/kernel/Text.h"

#include <atomic>
#include <mutex>
#include <string>

namespace diag {

// One function pointer per export, typed with decltype on the library's own declarations so the
// calls below match them.
struct TraceKit::Entry {
    decltype(&::Log_ConstructServer) construct = nullptr;
    decltype(&::Log_SetLogFilePath) setPath = nullptr;
    decltype(&::Log_GetDefaultHandle) defaultHandle = nullptr;
    decltype(&::Log_GetLogLevel) level = nullptr;
    decltype(&::Log_Flush) flush = nullptr;
    decltype(&::Log_Destroy) destroy = nullptr;
};

namespace {

std::mutex g_loadLock;
std::atomic<const TraceKit::Entry*> g_entry{nullptr}; // set once the library is bound; never unloaded
// g_tried and g_triedWithDllDirectory are read and written only while g_loadLock is held.
std::wstring g_triedWithDllDirectory;     // the DLL folder of the last failed attempt
bool g_tried = false;

// Returns false when the export is absent, leaving the target null.
template <typename F>
bool Bind(HMODULE module, const char* name, F& target)
{
    target = reinterpret_cast<F>(GetProcAddress(module, name));
    return target != nullptr;
}

} // namespace

TraceKit& TraceKit::Instance()
{
    static TraceKit instance;
    return instance;
}

namespace {

// Keeps the caller's last error across a load attempt: a record is often made between a failed call and the
// GetLastError() that reports it, and loading the library must not change what that reports.
class LastErrorKeeper {
public:
    LastErrorKeeper() : m_error(GetLastError()) {}
    ~LastErrorKeeper() { SetLastError(m_error); }
    LastErrorKeeper(const LastErrorKeeper&) = delete;
    LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;

private:
    DWORD m_error;
};

} // namespace

const TraceKit::Entry* TraceKit::Load()
{
    // Once bound, every record takes this path without a lock.
    if (const Entry* bound = g_entry.load(std::memory_order_acquire))
        return bound;
    // Made only after the lock-free path, which makes no system call; declared before the lock so
    // the error is restored after the mutex is released.
    LastErrorKeeper keepLastError;
    std::lock_guard<std::mutex> lock(g_loadLock);
    // Another thread may have bound the library while this one waited for the lock.
    if (const Entry* bound = g_entry.load(std::memory_order_acquire))
        return bound;
    std::wstring dllDirectory = os::kernel::DllDirectory();
    // Example: a failed attempt with folder A makes later calls with A return null at once; after
    // start-up sets folder B, one more load is tried.
    if (g_tried && dllDirectory == g_triedWithDllDirectory)
        return nullptr;
    g_tried = true;
    g_triedWithDllDirectory = dllDirectory;
    HMODULE module = LoadLibraryW(L"tracekit.dll");
    if (!module)
        return nullptr;
    // On success the table is never freed, because readers keep the raw pointer without any lock.
    auto* entry = new Entry;
    // The && chain stops at the first missing export; the partly filled table is then discarded.
    bool complete = Bind(module, "Log_ConstructServer", entry->construct) &&
                    Bind(module, "Log_SetLogFilePath", entry->setPath) &&
                    Bind(module, "Log_GetDefaultHandle", entry->defaultHandle) &&
                    Bind(module, "Log_GetLogLevel", entry->level) && Bind(module, "Log_Flush", entry->flush) &&
                    Bind(module, "Log_Destroy", entry->destroy);
    if (!complete) {
        delete entry;
        FreeLibrary(module);
        return nullptr;
    }
    // The library stays loaded for the life of the process, as a delay-loaded library does.
    g_entry.store(entry, std::memory_order_release);
    return entry;
}

bool TraceKit::Available()
{
    return Load() != nullptr;
}

ORSA_LOG_HANDLE TraceKit::ConstructServer(std::wstring_view folder)
{
    const Entry* e = Load();
    if (!e)
        return nullptr;
    // The library takes UTF-16 text; the converted copy lives in a local so the pointer stays
    // valid through the call.
    std::u16string text = os::kernel::WideToUtf16(folder);
    return e->construct(text.c_str());
}

std::uint32_t TraceKit::SetLogFilePath(ORSA_LOG_HANDLE handle, std::wstring_view folder, std::wstring_view prefix)
{
    const Entry* e = Load();
    // Without the library this returns a fixed failure status instead of zero.
    if (!e)
        return 0xE0FF0001u;
    std::u16string f = os::kernel::WideToUtf16(folder);
    std::u16string p = os::kernel::WideToUtf16(prefix);
    return e->setPath(handle, u"", f.c_str(), p.c_str());
}

ORSA_LOG_HANDLE TraceKit::DefaultHandle()
{
    const Entry* e = Load();
    return e ? e->defaultHandle() : nullptr;
}

std::uint32_t TraceKit::LogLevel(ORSA_LOG_HANDLE handle, std::u16string_view module)
{
    const Entry* e = Load();
    if (!e)
        return 0;
    // A view need not be terminated, so it is copied into a string to hand the library terminated
    // text.
    std::u16string tag(module);
    return e->level(handle, tag.c_str());
}

void TraceKit::Flush(ORSA_LOG_HANDLE handle, std::u16string_view module, std::uint32_t level,
                     std::u16string_view sourceFile, std::uint32_t line, std::u16string_view text)
{
    const Entry* e = Load();
    if (!e)
        return;
    std::u16string tag(module);
    std::u16string file(sourceFile);
    // The length is in bytes, so 5 characters give 10; empty text goes as a null pointer with
    // length 0.
    e->flush(handle, tag.c_str(), level, file.c_str(), line, text.empty() ? nullptr : text.data(),
             static_cast<std::uint32_t>(text.size() * sizeof(char16_t)));
}

void TraceKit::Destroy(ORSA_LOG_HANDLE handle)
{
    if (const Entry* e = Load())
        e->destroy(handle);
}

} // namespace diag
