#include "platform/JsonBridgeLibrary.h"

#include "platform/LibraryBinding.h"

#include "os/kernel/LastError.h"
#include "os/kernel/Module.h"

#include <atomic>
#include <mutex>

namespace platform {

namespace {

template <typename F>
bool Bind(HMODULE module, const char* name, F& target)
{
    target = reinterpret_cast<F>(GetProcAddress(module, name));
    return target != nullptr;
}

bool BindAll(HMODULE module, JsonBridgeLibrary::Entry& e)
{
    DWORD callersError = GetLastError();
    bool complete = Bind(module, "ORSA_PA_JsonValue_CreateJsonHandle", e.createJsonHandle) &&
                    Bind(module, "ORSA_PA_JsonValue_DestroyJsonHandle", e.destroyJsonHandle) &&
                    Bind(module, "ORSA_PA_JsonValue_ShareJsonHandle", e.shareJsonHandle) &&
                    Bind(module, "ORSA_PA_JsonValue_Reader", e.reader) &&
                    Bind(module, "ORSA_PA_JsonValue_FastWriter", e.fastWriter) &&
                    Bind(module, "ORSA_PA_JsonValue_GetString", e.getString) &&
                    Bind(module, "ORSA_PA_JsonValue_GetAtKey", e.getAtKey) &&
                    Bind(module, "ORSA_PA_JsonValue_GetAtIndex", e.getAtIndex) &&
                    Bind(module, "ORSA_PA_JsonValue_GetSize", e.getSize) &&
                    Bind(module, "ORSA_PA_JsonValue_GetUInt", e.getUInt) &&
                    Bind(module, "ORSA_PA_JsonValue_isMember", e.isMember) &&
                    Bind(module, "ORSA_PA_JsonValue_PutInt", e.putInt) &&
                    Bind(module, "ORSA_PA_JsonValue_PutUInt", e.putUInt) &&
                    Bind(module, "ORSA_PA_JsonValue_PutString", e.putString) &&
                    Bind(module, "ORSA_PA_JsonValue_PutBool", e.putBool) &&
                    Bind(module, "ORSA_PA_JsonValue_PutJsonHandle", e.putJsonHandle);
    SetLastError(callersError);
    return complete;
}

} // namespace

const JsonBridgeLibrary::Entry* JsonBridgeLibrary::Get()
{
    static LibraryBinding library(L"jsonbridge.dll");
    static std::atomic<const Entry*> bound{nullptr};
    static std::mutex bindLock;
    if (const Entry* entry = bound.load(std::memory_order_acquire))
        return entry;
    HMODULE module = library.Module();
    if (!module)
        return nullptr;
    std::lock_guard<std::mutex> lock(bindLock);
    if (const Entry* entry = bound.load(std::memory_order_acquire))
        return entry;
    static Entry entry;
    if (!BindAll(module, entry))
        return nullptr;
    bound.store(&entry, std::memory_order_release);
    return &entry;
}

} // namespace platform
