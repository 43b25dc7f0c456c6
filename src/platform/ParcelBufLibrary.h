// ParcelBufLibrary: the entry points of the platform's message library (parcelbuf.so), loaded on first use.
#pragma once

#include "orsa/parcelbuf.h"
#include "platform/OrsaStatus.h"

namespace platform {

class ParcelBufLibrary {
public:
    struct Entry {
        decltype(&ORSA_Msg_CreateDataHandle) createDataHandle = nullptr;
        decltype(&ORSA_Msg_DestroyDataHandle) destroyDataHandle = nullptr;
        decltype(&ORSA_Msg_DuplicateDataHandle) duplicateDataHandle = nullptr;
        decltype(&ORSA_Msg_ShareDataHandle) shareDataHandle = nullptr;
        decltype(&ORSA_Msg_GetNameID) getNameId = nullptr;
        decltype(&ORSA_Msg_PutUInt32) putUInt32 = nullptr;
        decltype(&ORSA_Msg_PutInt32) putInt32 = nullptr;
        decltype(&ORSA_Msg_PutWString) putWString = nullptr;
        decltype(&ORSA_Msg_PutData) putData = nullptr;
        decltype(&ORSA_Msg_GetUInt32At) getUInt32At = nullptr;
        decltype(&ORSA_Msg_GetInt32At) getInt32At = nullptr;
        decltype(&ORSA_Msg_GetDataAt) getDataAt = nullptr;
        decltype(&ORSA_Msg_GetWStringAt) getWStringAt = nullptr;
        decltype(&ORSA_Msg_Serialize) serialize = nullptr;
        decltype(&ORSA_Msg_Parse) parse = nullptr;
    };

    // The status of a call that could not be made because the library (or one of its entry points) is missing.
    static constexpr ORSA_STATUS kMissing = ORSA_FROM_WIN32(126); // ERROR_MOD_NOT_FOUND

    // The bound entry points, or null when parcelbuf.so cannot be loaded or lacks one of them.
    static const Entry* Get();
};

} // namespace platform
