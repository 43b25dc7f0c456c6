// OrsaClientLibrary: the entry points of the platform's client library (orsaclient.so), loaded on first use.
#pragma once

#include "orsa/orsaclient.h"
#include "platform/OrsaStatus.h"

#include <string>

namespace platform {

class OrsaClientLibrary {
public:
    struct Entry {
        decltype(&ORSA_CLI_GetClientPath) getClientPath = nullptr;
        decltype(&ORSA_CLI_InitWithPrepare) initWithPrepare = nullptr;
        decltype(&ORSA_CLI_GenerateTrackingID) generateTrackingId = nullptr;
        decltype(&ORSA_CLI_DestroyTrackingID) destroyTrackingId = nullptr;
        decltype(&ORSA_CLI_RegisterProductInfo) registerProductInfo = nullptr;
        decltype(&ORSA_CLI_ProductLogOff) productLogOff = nullptr;
        decltype(&ORSA_CLI_CreateContext) createContext = nullptr;
        decltype(&ORSA_CLI_DestroyContext) destroyContext = nullptr;
        decltype(&ORSA_CLI_ExecuteCommand) executeCommand = nullptr;
        decltype(&ORSA_CLI_DestroyDataHandle) destroyDataHandle = nullptr;
        decltype(&ORSA_CLI_ClientWaitEnding) clientWaitEnding = nullptr;
        decltype(&ORSA_CLI_UnInit) unInit = nullptr;
    };

    static constexpr const wchar_t* kFileName = L"orsaclient.dll";
    // The status of a call that could not be made because the library (or one of its entry points) is missing.
    static constexpr ORSA_STATUS kMissing = ORSA_FROM_WIN32(126); // ERROR_MOD_NOT_FOUND

    // The bound entry points, or null when orsaclient.so cannot be loaded or lacks one of them.
    static const Entry* Get();
    // Where loading the library would find it (the DLL search order), without loading it; empty when nowhere.
    static std::wstring Locate();
};

} // namespace platform
