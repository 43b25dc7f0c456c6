/*
 * Binds the client library's exports into one Entry table on the first call to Get, and every
 * later call reuses that table. Locate resolves a path for the same kFileName without binding
 * anything.
 */
#include "platform/OrsaClientLibrary.h"

#include "os/kernel/Module.h"
#include "platform/EntryTable.h"

namespace platform {

namespace {

// Binds the twelve exports in order; && stops at the first one that cannot be bound, BindAll then
// reports false, and later exports are not tried.
bool BindAll(HMODULE module, OrsaClientLibrary::Entry& e)
{
    return BindEntry(module, "ORSA_CLI_GetClientPath", e.getClientPath) &&
           BindEntry(module, "ORSA_CLI_InitWithPrepare", e.initWithPrepare) &&
           BindEntry(module, "ORSA_CLI_GenerateTrackingID", e.generateTrackingId) &&
           BindEntry(module, "ORSA_CLI_DestroyTrackingID", e.destroyTrackingId) &&
           BindEntry(module, "ORSA_CLI_RegisterProductInfo", e.registerProductInfo) &&
           BindEntry(module, "ORSA_CLI_ProductLogOff", e.productLogOff) &&
           BindEntry(module, "ORSA_CLI_CreateContext", e.createContext) &&
           BindEntry(module, "ORSA_CLI_DestroyContext", e.destroyContext) &&
           BindEntry(module, "ORSA_CLI_ExecuteCommand", e.executeCommand) &&
           BindEntry(module, "ORSA_CLI_DestroyDataHandle", e.destroyDataHandle) &&
           BindEntry(module, "ORSA_CLI_ClientWaitEnding", e.clientWaitEnding) &&
           BindEntry(module, "ORSA_CLI_UnInit", e.unInit);
}

} // namespace

const OrsaClientLibrary::Entry* OrsaClientLibrary::Get()
{
    // The table is a function-local static, so it is built once, on the first call, and C++ makes
    // that first construction thread-safe; later calls get the same result.
    static EntryTable<Entry> table(kFileName, BindAll);
    return table.Get();
}

std::wstring OrsaClientLibrary::Locate()
{
    return os::kernel::ResolveLibraryPath(kFileName);
}

} // namespace platform
