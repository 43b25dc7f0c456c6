// machineinfo: a fast-call plug-in that reports the machine's host name ("hostName") and how long it has been
// running, in whole seconds ("uptimeSeconds").

#include "PluginJson.h"
#include "orsa/fastcall.h"

#include <climits>
#include <cstring>
#include <cstdlib>
#include <string>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace {

std::wstring HostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    std::wstring wide(std::strlen(name) + 1, L'\0');
    size_t length = std::mbstowcs(wide.data(), name, wide.size());
    if (length == static_cast<size_t>(-1))
        return std::wstring(name, name + std::strlen(name)); // host names are ASCII in practice
    wide.resize(length);
    return wide;
}

ORSA_STATUS PutMember(ORSA_JSON_HANDLE object, const wchar_t* key, const std::wstring& text)
{
    ORSA_JSON_HANDLE member{};
    ORSA_STATUS status = ORSA_PA_JsonValue_GetAtKey(object, &member, key);
    return plugin::Failed(status) ? status : ORSA_PA_JsonValue_PutString(member, text.c_str());
}

ORSA_STATUS PutMember(ORSA_JSON_HANDLE object, const wchar_t* key, uint32_t value)
{
    ORSA_JSON_HANDLE member{};
    ORSA_STATUS status = ORSA_PA_JsonValue_GetAtKey(object, &member, key);
    return plugin::Failed(status) ? status : ORSA_PA_JsonValue_PutUInt(member, value);
}

} // namespace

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

// Asks the system afresh on every call and keeps no state, so concurrent calls need no lock.
ORSA_FASTCALL_EXPORT ORSA_STATUS Interface_FastCall_CallFunc(ORSA_JSON_HANDLE* input, ORSA_JSON_HANDLE* output)
{
    if (!input || !output)
        return plugin::kBadArgument;
    struct sysinfo info {};
    if (sysinfo(&info) != 0)
        return 0xE0FF0001u;
    ORSA_STATUS status = PutMember(*output, L"hostName", HostName());
    if (plugin::Failed(status))
        return status;
    unsigned long uptime = info.uptime < 0 ? 0 : static_cast<unsigned long>(info.uptime);
    return PutMember(*output, L"uptimeSeconds", static_cast<uint32_t>(uptime > UINT32_MAX ? UINT32_MAX : uptime));
}

ORSA_FASTCALL_EXPORT ORSA_STATUS Interface_FastCall_Uninitialize(void)
{
    return plugin::kSuccess;
}

} // extern "C"
