// Guid: GUIDs (CoCreateGuid) and their text forms: the 36-character form in lower or upper case, UuidToStringW
// (lower case, as RPC writes it) and StringFromGUID2 (upper case in braces, as COM writes it).
#pragma once

#include "os/HResult.h"
#include "os/Win32Types.h"

#include <string>

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
using UUID = GUID;
using REFGUID = const GUID&;
using RPC_STATUS = long;
using RPC_WSTR = wchar_t*;
using LPOLESTR = wchar_t*;

inline constexpr RPC_STATUS RPC_S_OK = 0;
inline constexpr RPC_STATUS RPC_S_OUT_OF_MEMORY = 14;
inline constexpr RPC_STATUS RPC_S_INVALID_ARG = 87;

// A random (version 4) GUID from the kernel's random source. E_INVALIDARG for a null pointer, E_FAIL when no
// randomness can be had.
HRESULT CoCreateGuid(GUID* guid);
// A new 36-character lower-case string, freed with RpcStringFreeW.
RPC_STATUS UuidToStringW(const UUID* uuid, RPC_WSTR* text);
RPC_STATUS RpcStringFreeW(RPC_WSTR* text);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": returns 39 (characters with the NUL), or 0 when `size` is smaller.
int StringFromGUID2(REFGUID guid, LPOLESTR text, int size);

namespace os::kernel {

enum class GuidCase { Lower, Upper };

// The 36-character form "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx".
std::wstring GuidToString(const GUID& guid, GuidCase letterCase = GuidCase::Lower);

} // namespace os::kernel
