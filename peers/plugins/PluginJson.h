// PluginJson: small helpers the example plug-ins use over the JSON library's C interface.
#pragma once

#include "orsa/jsonbridge.h"

#include <string>

namespace plugin {

constexpr ORSA_STATUS kSuccess = 0x20FF0000u;
constexpr ORSA_STATUS kBadArgument = 0xE0FF0007u;

inline bool Failed(ORSA_STATUS status)
{
    return static_cast<int32_t>(status) < 0;
}

// The compact JSON text of a value, read in the library's two calls; empty on failure.
inline std::wstring JsonText(ORSA_JSON_HANDLE value)
{
    uint32_t length = 0;
    if (Failed(ORSA_PA_JsonValue_FastWriter(value, nullptr, &length)))
        return {};
    std::wstring text(length + 1, L'\0');
    uint32_t capacity = length + 1;
    if (Failed(ORSA_PA_JsonValue_FastWriter(value, text.data(), &capacity)))
        return {};
    text.resize(capacity);
    return text;
}

// Copies the members of `input` (an object) into `output`; any other input is put in the member "input".
inline ORSA_STATUS CopyMembers(ORSA_JSON_HANDLE input, ORSA_JSON_HANDLE output)
{
    std::wstring text = JsonText(input);
    if (!text.empty() && text.front() == L'{')
        return ORSA_PA_JsonValue_PutJsonHandle(output, input);
    ORSA_JSON_HANDLE member{};
    ORSA_STATUS status = ORSA_PA_JsonValue_GetAtKey(output, &member, L"input");
    if (Failed(status))
        return status;
    return ORSA_PA_JsonValue_PutJsonHandle(member, input);
}

} // namespace plugin
