/*
 * Binds the message library's fifteen exports into one Entry table on the first call to Get, and
 * every later call reuses that table.
 */
#include "platform/ParcelBufLibrary.h"

#include "platform/EntryTable.h"

namespace platform {

namespace {

// Tries each export in order and reports false at the first one it cannot bind; later exports are
// not tried.
bool BindAll(HMODULE module, ParcelBufLibrary::Entry& e)
{
    return BindEntry(module, "ORSA_Msg_CreateDataHandle", e.createDataHandle) &&
           BindEntry(module, "ORSA_Msg_DestroyDataHandle", e.destroyDataHandle) &&
           BindEntry(module, "ORSA_Msg_DuplicateDataHandle", e.duplicateDataHandle) &&
           BindEntry(module, "ORSA_Msg_ShareDataHandle", e.shareDataHandle) &&
           BindEntry(module, "ORSA_Msg_GetNameID", e.getNameId) &&
           BindEntry(module, "ORSA_Msg_PutUInt32", e.putUInt32) &&
           BindEntry(module, "ORSA_Msg_PutInt32", e.putInt32) &&
           BindEntry(module, "ORSA_Msg_PutWString", e.putWString) &&
           BindEntry(module, "ORSA_Msg_PutData", e.putData) &&
           BindEntry(module, "ORSA_Msg_GetUInt32At", e.getUInt32At) &&
           BindEntry(module, "ORSA_Msg_GetInt32At", e.getInt32At) &&
           BindEntry(module, "ORSA_Msg_GetDataAt", e.getDataAt) &&
           BindEntry(module, "ORSA_Msg_GetWStringAt", e.getWStringAt) &&
           BindEntry(module, "ORSA_Msg_Serialize", e.serialize) &&
           BindEntry(module, "ORSA_Msg_Parse", e.parse);
}

} // namespace

const ParcelBufLibrary::Entry* ParcelBufLibrary::Get()
{
    // The table is built once, on first use; the file name is a literal here rather than a named
    // constant like OrsaClientLibrary's kFileName.
    static EntryTable<Entry> table(L"parcelbuf.dll", BindAll);
    return table.Get();
}

} // namespace platform
