#include "platform/ParcelBufLibrary.h"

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

bool BindAll(HMODULE module, ParcelBufLibrary::Entry& e)
{
    DWORD callersError = GetLastError();
    bool complete = Bind(module, "ORSA_Msg_CreateDataHandle", e.createDataHandle) &&
                    Bind(module, "ORSA_Msg_DestroyDataHandle", e.destroyDataHandle) &&
                    Bind(module, "ORSA_Msg_DuplicateDataHandle", e.duplicateDataHandle) &&
                    Bind(module, "ORSA_Msg_ShareDataHandle", e.shareDataHandle) &&
                    Bind(module, "ORSA_Msg_GetNameID", e.getNameId) &&
                    Bind(module, "ORSA_Msg_PutUInt32", e.putUInt32) &&
                    Bind(module, "ORSA_Msg_PutInt32", e.putInt32) &&
                    Bind(module, "ORSA_Msg_PutWString", e.putWString) &&
                    Bind(module, "ORSA_Msg_PutData", e.putData) &&
                    Bind(module, "ORSA_Msg_GetUInt32At", e.getUInt32At) &&
                    Bind(module, "ORSA_Msg_GetInt32At", e.getInt32At) &&
                    Bind(module, "ORSA_Msg_GetDataAt", e.getDataAt) &&
                    Bind(module, "ORSA_Msg_GetWStringAt", e.getWStringAt) &&
                    Bind(module, "ORSA_Msg_Serialize", e.serialize) && Bind(module, "ORSA_Msg_Parse", e.parse);
    SetLastError(callersError);
    return complete;
}

} // namespace

const ParcelBufLibrary::Entry* ParcelBufLibrary::Get()
{
    static LibraryBinding library(L"parcelbuf.dll");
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
