// JsonBridgeLibrary: the entry points of the platform's JSON library (jsonbridge.so), bound at first use.
#pragma once

#include "orsa/jsonbridge.h"
#include "platform/OrsaStatus.h"

namespace platform {

class JsonBridgeLibrary {
public:
    struct Entry {
        decltype(&ORSA_PA_JsonValue_CreateJsonHandle) createJsonHandle = nullptr;
        decltype(&ORSA_PA_JsonValue_DestroyJsonHandle) destroyJsonHandle = nullptr;
        decltype(&ORSA_PA_JsonValue_ShareJsonHandle) shareJsonHandle = nullptr;
        decltype(&ORSA_PA_JsonValue_Reader) reader = nullptr;
        decltype(&ORSA_PA_JsonValue_FastWriter) fastWriter = nullptr;
        decltype(&ORSA_PA_JsonValue_GetString) getString = nullptr;
        decltype(&ORSA_PA_JsonValue_GetAtKey) getAtKey = nullptr;
        decltype(&ORSA_PA_JsonValue_GetAtIndex) getAtIndex = nullptr;
        decltype(&ORSA_PA_JsonValue_GetSize) getSize = nullptr;
        decltype(&ORSA_PA_JsonValue_GetUInt) getUInt = nullptr;
        decltype(&ORSA_PA_JsonValue_isMember) isMember = nullptr;
        decltype(&ORSA_PA_JsonValue_PutInt) putInt = nullptr;
        decltype(&ORSA_PA_JsonValue_PutUInt) putUInt = nullptr;
        decltype(&ORSA_PA_JsonValue_PutString) putString = nullptr;
        decltype(&ORSA_PA_JsonValue_PutBool) putBool = nullptr;
        decltype(&ORSA_PA_JsonValue_PutJsonHandle) putJsonHandle = nullptr;
    };

    // The status of a call that could not be made because the library (or one of its entry points) is missing:
    // the Windows error of a module that was not found.
    static constexpr ORSA_STATUS kMissing = ORSA_FROM_WIN32(126); // ERROR_MOD_NOT_FOUND

    // The bound entry points, or null when jsonbridge.so cannot be loaded or lacks one of them.
    static const Entry* Get();
};

} // namespace platform
