// echoplugin: a fast-call plug-in that answers with what it was given: the members of the input object are
// copied into the output.

#include "PluginJson.h"
#include "orsa/fastcall.h"

extern "C" {

ORSA_FASTCALL_EXPORT ORSA_STATUS Interface_FastCall_Versioning(uint32_t* version)
{
    if (!version)
        return plugin::kBadArgument;
    *version = ORSA_FASTCALL_HIGHEST_VERSION;
    return plugin::kSuccess;
}

ORSA_FASTCALL_EXPORT ORSA_STATUS Interface_FastCall_Initialize(void)
{
    return plugin::kSuccess;
}

// Keeps no state, so concurrent calls need no lock.
ORSA_FASTCALL_EXPORT ORSA_STATUS Interface_FastCall_CallFunc(ORSA_JSON_HANDLE* input, ORSA_JSON_HANDLE* output)
{
    if (!input || !output)
        return plugin::kBadArgument;
    return plugin::CopyMembers(*input, *output);
}

ORSA_FASTCALL_EXPORT ORSA_STATUS Interface_FastCall_Uninitialize(void)
{
    return plugin::kSuccess;
}

} // extern "C"
