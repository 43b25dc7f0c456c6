// The entry points of jsproxy.so. The engine is process-wide, as the system's proxy engine is: one script is
// loaded at a time, and calls from several threads take turns.
#include "os/jsproxy/AutoProxy.h"
#include "os/jsproxy/PacEngine.h"
#include "os/kernel/GlobalMemory.h"
#include "os/kernel/LastError.h"
#include "os/kernel/RegularFile.h"

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <mutex>

using os::jsproxy::PacEngine;

namespace {

// Holds the single loaded engine. Its lock makes initialising, de-initialising and look-ups from
// several threads take turns on it.
struct EngineSlot {
    std::mutex lock;
    AutoProxyHelperFunctions callbacks{}; // a copy, so the caller's table may go away after initialising
    // Records whether a table was given, so the engine gets null instead of a pointer to a zeroed
    // table.
    bool hasCallbacks = false;
    std::unique_ptr<PacEngine> engine;
};

EngineSlot& Slot()
{
    static EngineSlot slot;
    return slot;
}

// Atomic because JsProxySetScriptTimeLimit writes it without the slot lock. It is read at each
// engine creation and each look-up, so a change applies from the next call on.
std::atomic<DWORD> g_timeLimitMs{kDefaultPacTimeLimitMs};

// This library carries its own copy of the kernel layer, whose last error its caller cannot see. The caller's
// GetLastError reads the program's copy, which is reachable when the program exports its symbols (as
// programs that load this library do), so the error is set there as well.
void SetCallersLastError(DWORD error)
{
    using SetLastErrorFunction = void (*)(DWORD);
    // The lookup is done once, at first use. When the program exports no such symbol it yields
    // null, and only this library's copy is set.
    static const auto programs =
        reinterpret_cast<SetLastErrorFunction>(dlsym(RTLD_DEFAULT, "_Z12SetLastErrorj"));
    SetLastError(error);
    // The second call is skipped when the lookup found this library's own function.
    if (programs && programs != &SetLastError)
        programs(error);
}

// Both ScriptError and NotAString become ERROR_INTERNET_BAD_AUTO_PROXY_SCRIPT. The return after
// the switch covers values outside the enumerators.
DWORD ErrorOf(PacEngine::Status status)
{
    switch (status) {
    case PacEngine::Status::Ok:
        return ERROR_SUCCESS;
    case PacEngine::Status::TimedOut:
        return ERROR_TIMEOUT;
    case PacEngine::Status::NotLoaded:
        return ERROR_INTERNET_INTERNAL_ERROR;
    case PacEngine::Status::ScriptError:
    case PacEngine::Status::NotAString:
        return ERROR_INTERNET_BAD_AUTO_PROXY_SCRIPT;
    }
    return ERROR_INTERNET_INTERNAL_ERROR;
}

// The script file: a regular file of at most kMaxPacScriptSize bytes (a FIFO or a device is never waited on).
DWORD ReadScript(const char* path, std::string& script)
{
    DWORD error = os::kernel::ReadRegularFile(path, kMaxPacScriptSize, script);
    // These two codes from ReadRegularFile are reported as a bad script; every other failure is
    // reported as ERROR_FILE_NOT_FOUND.
    if (error == ERROR_INVALID_DATA || error == ERROR_INVALID_FUNCTION)
        return ERROR_INTERNET_BAD_AUTO_PROXY_SCRIPT;
    return error == ERROR_SUCCESS ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) BOOL InternetInitializeAutoProxyDll(
    DWORD dwVersion, LPSTR lpszDownloadedTempFile, LPSTR lpszMime, AutoProxyHelperFunctions* lpAutoProxyCallbacks,
    LPAUTO_PROXY_SCRIPT_BUFFER lpAutoProxyScriptBuffer)
{
    std::string script;
    // A script buffer takes precedence over the file. Its text ends at the first NUL or at
    // dwScriptBufferSize, whichever comes first: a size of 100 with a NUL at 40 gives 40 bytes.
    if (lpAutoProxyScriptBuffer && lpAutoProxyScriptBuffer->lpszScriptBuffer) {
        script.assign(lpAutoProxyScriptBuffer->lpszScriptBuffer,
                      strnlen(lpAutoProxyScriptBuffer->lpszScriptBuffer, lpAutoProxyScriptBuffer->dwScriptBufferSize));
    } else if (!lpszDownloadedTempFile) {
        SetCallersLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    } else if (DWORD error = ReadScript(lpszDownloadedTempFile, script); error != ERROR_SUCCESS) {
        SetCallersLastError(error);
        return FALSE;
    }
    // The file path is already capped by ReadScript, so this mainly catches buffers: a 5 MiB
    // buffer fails here against the 4 MiB limit.
    if (script.size() > kMaxPacScriptSize) {
        SetCallersLastError(ERROR_INTERNET_BAD_AUTO_PROXY_SCRIPT);
        return FALSE;
    }

    // The lock is taken only after the script has been read, so reading a file does not block
    // other threads' look-ups.
    EngineSlot& slot = Slot();
    std::lock_guard guard(slot.lock);
    // The engine is handed a pointer to the slot's copy, which lives as long as the slot, not the
    // caller's table.
    slot.hasCallbacks = lpAutoProxyCallbacks != nullptr;
    slot.callbacks = lpAutoProxyCallbacks ? *lpAutoProxyCallbacks : AutoProxyHelperFunctions{};
    // The previous engine is destroyed here, so its script is gone even when the new Load fails.
    slot.engine = std::make_unique<PacEngine>(slot.hasCallbacks ? &slot.callbacks : nullptr,
                                              std::chrono::milliseconds(g_timeLimitMs.load()));
    PacEngine::Result result = slot.engine->Load(script);
    if (result.status != PacEngine::Status::Ok) {
        // After a failed load there is no engine, so look-ups fail with
        // ERROR_INTERNET_INTERNAL_ERROR until a successful initialise.
        slot.engine.reset();
        SetCallersLastError(ErrorOf(result.status));
        return FALSE;
    }
    return TRUE;
}

__attribute__((visibility("default"))) BOOL InternetDeInitializeAutoProxyDll(LPSTR lpszMime, DWORD dwReserved)
{
    EngineSlot& slot = Slot();
    std::lock_guard guard(slot.lock);
    slot.engine.reset();
    slot.hasCallbacks = false;
    return TRUE;
}

__attribute__((visibility("default"))) BOOL InternetGetProxyInfo(LPCSTR lpszUrl, DWORD dwUrlLength,
                                                                  LPSTR lpszUrlHostName, DWORD dwUrlHostNameLength,
                                                                  LPSTR* lplpszProxyHostName,
                                                                  LPDWORD lpdwProxyHostNameLength)
{
    // All four pointers are required; any null fails before the lock is taken.
    if (!lpszUrl || !lpszUrlHostName || !lplpszProxyHostName || !lpdwProxyHostNameLength) {
        SetCallersLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Each text stops at its length or at its first NUL, whichever comes first.
    std::string url(lpszUrl, strnlen(lpszUrl, dwUrlLength));
    std::string host(lpszUrlHostName, strnlen(lpszUrlHostName, dwUrlHostNameLength));

    EngineSlot& slot = Slot();
    std::lock_guard guard(slot.lock);
    if (!slot.engine) {
        SetCallersLastError(ERROR_INTERNET_INTERNAL_ERROR);
        return FALSE;
    }
    // The limit is re-applied on every call, so a limit set after initialising still takes effect.
    slot.engine->SetTimeLimit(std::chrono::milliseconds(g_timeLimitMs.load()));
    PacEngine::Result result = slot.engine->FindProxyForUrl(url, host);
    if (result.status != PacEngine::Status::Ok) {
        SetCallersLastError(ErrorOf(result.status));
        return FALSE;
    }
    // GPTR memory is zero-filled, so the extra byte is the terminator. The reported length counts
    // it: "DIRECT" gives 7.
    auto* text = static_cast<LPSTR>(GlobalAlloc(GPTR, result.text.size() + 1));
    if (!text) {
        SetCallersLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    std::memcpy(text, result.text.data(), result.text.size());
    *lplpszProxyHostName = text;
    *lpdwProxyHostNameLength = static_cast<DWORD>(result.text.size() + 1);
    return TRUE;
}

__attribute__((visibility("default"))) DWORD JsProxyEvaluate(LPCSTR lpszScript, DWORD dwScriptLength, LPCSTR lpszUrl,
                                                             LPCSTR lpszHost,
                                                             AutoProxyHelperFunctions* lpAutoProxyCallbacks,
                                                             LPSTR* lplpszResult)
{
    // This entry point returns its error instead of setting the last error.
    if (!lpszScript || !lpszUrl || !lpszHost || !lplpszResult)
        return ERROR_INVALID_PARAMETER;
    std::string_view script(lpszScript, strnlen(lpszScript, dwScriptLength));
    if (script.size() > kMaxPacScriptSize)
        return ERROR_INTERNET_BAD_AUTO_PROXY_SCRIPT;
    // A local engine that does not take the slot lock, so it runs beside the loaded script; it is
    // destroyed on return.
    PacEngine engine(lpAutoProxyCallbacks, std::chrono::milliseconds(g_timeLimitMs.load()));
    PacEngine::Result result = engine.Evaluate(script, lpszUrl, lpszHost);
    if (result.status != PacEngine::Status::Ok)
        return ErrorOf(result.status);
    auto* text = static_cast<LPSTR>(GlobalAlloc(GPTR, result.text.size() + 1));
    if (!text)
        return ERROR_NOT_ENOUGH_MEMORY;
    std::memcpy(text, result.text.data(), result.text.size());
    *lplpszResult = text;
    return ERROR_SUCCESS;
}

__attribute__((visibility("default"))) void JsProxySetScriptTimeLimit(DWORD milliseconds)
{
    // 0 restores the default of 5000 ms.
    g_timeLimitMs = milliseconds ? milliseconds : kDefaultPacTimeLimitMs;
}

} // extern "C"
