/*
 * Binds jsonbridge.dll's JSON entry points into one Entry table at first use. BindAll fills each
 * pointer by its exported name and stops at the first name it cannot bind. Get keeps the table for
 * the process's life and hands out its address.
 */
#include "platform/JsonBridgeLibrary.h"

#include "platform/EntryTable.h"

namespace platform {

namespace {

bool BindAll(HMODULE module, JsonBridgeLibrary::Entry& e)
{
    return BindEntry(module, "ORSA_PA_JsonValue_CreateJsonHandle", e.createJsonHandle) &&
           BindEntry(module, "ORSA_PA_JsonValue_DestroyJsonHandle", e.destroyJsonHandle) &&
           BindEntry(module, "ORSA_PA_JsonValue_ShareJsonHandle", e.shareJsonHandle) &&
           BindEntry(module, "ORSA_PA_JsonValue_Reader", e.reader) &&
           BindEntry(module, "ORSA_PA_JsonValue_FastWriter", e.fastWriter) &&
           BindEntry(module, "ORSA_PA_JsonValue_GetString", e.getString) &&
           BindEntry(module, "ORSA_PA_JsonValue_GetAtKey", e.getAtKey) &&
           BindEntry(module, "ORSA_PA_JsonValue_GetAtIndex", e.getAtIndex) &&
           BindEntry(module, "ORSA_PA_JsonValue_GetSize", e.getSize) &&
           BindEntry(module, "ORSA_PA_JsonValue_GetUInt", e.getUInt) &&
           BindEntry(module, "ORSA_PA_JsonValue_isMember", e.isMember) &&
           BindEntry(module, "ORSA_PA_JsonValue_PutInt", e.putInt) &&
           BindEntry(module, "ORSA_PA_JsonValue_PutUInt", e.putUInt) &&
           BindEntry(module, "ORSA_PA_JsonValue_PutString", e.putString) &&
           BindEntry(module, "ORSA_PA_JsonValue_PutBool", e.putBool) &&
           BindEntry(module, "ORSA_PA_JsonValue_PutJsonHandle", e.putJsonHandle);
}

} // namespace

const JsonBridgeLibrary::Entry* JsonBridgeLibrary::Get()
{
    // The table is a function-local static, so the library is bound once, on the first call, with
    // initialisation that C++ makes thread-safe; later calls only read the table.
    static EntryTable<Entry> table(L"jsonbridge.dll", BindAll);
    return table.Get();
}

} // namespace platform
