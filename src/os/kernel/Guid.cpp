/*
 * Creates random version 4 GUIDs from the kernel's random source and writes them out as text in
 * three layouts. All three text forms come from GuidToString and differ only in case and braces.
 * UuidToStringW hands back a heap string that only RpcStringFreeW releases, since both use the C
 * heap.
 */
#include "os/kernel/Guid.h"

#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <sys/random.h>

HRESULT CoCreateGuid(GUID* guid)
{
    if (!guid)
        return E_INVALIDARG;
    BYTE bytes[16];
    std::size_t got = 0;
    // getrandom may return fewer bytes than asked, or be interrupted by a signal; the loop keeps
    // filling from `got` and retries on EINTR, while any other error or a zero return gives
    // E_FAIL.
    while (got < sizeof bytes) {
        ssize_t rc = getrandom(bytes + got, sizeof bytes - got, 0);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0)
            return E_FAIL;
        got += static_cast<std::size_t>(rc);
    }
    // The first four random bytes become Data1, most significant byte first.
    guid->Data1 = static_cast<DWORD>(bytes[0]) << 24 | static_cast<DWORD>(bytes[1]) << 16 |
                  static_cast<DWORD>(bytes[2]) << 8 | bytes[3];
    guid->Data2 = static_cast<WORD>(bytes[4] << 8 | bytes[5]);
    // Version 4 (random) and the RFC 4122 variant, so the text reads like any other random GUID.
    guid->Data3 = static_cast<WORD>(((bytes[6] << 8 | bytes[7]) & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i)
        guid->Data4[i] = bytes[8 + i];
    // The top two bits of the first Data4 byte become 10: 0xFF becomes 0xBF and 0x00 becomes 0x80.
    // Likewise, Data3 bytes 0xAB 0xCD become 0x4BCD.
    guid->Data4[0] = static_cast<BYTE>((guid->Data4[0] & 0x3F) | 0x80);
    return S_OK;
}

RPC_STATUS UuidToStringW(const UUID* uuid, RPC_WSTR* text)
{
    if (!uuid || !text)
        return RPC_S_INVALID_ARG;
    std::wstring value = os::kernel::GuidToString(*uuid, os::kernel::GuidCase::Lower);
    // One extra wide character for the terminating NUL. The block comes from malloc because
    // RpcStringFreeW releases it with free.
    auto* copy = static_cast<wchar_t*>(std::malloc((value.size() + 1) * sizeof(wchar_t)));
    if (!copy)
        return RPC_S_OUT_OF_MEMORY;
    std::wmemcpy(copy, value.c_str(), value.size() + 1);
    *text = copy;
    return RPC_S_OK;
}

RPC_STATUS RpcStringFreeW(RPC_WSTR* text)
{
    if (!text)
        return RPC_S_INVALID_ARG;
    // Clearing the caller's pointer leaves nothing behind to free a second time; a null string is
    // passed to free, which ignores it.
    std::free(*text);
    *text = nullptr;
    return RPC_S_OK;
}

int StringFromGUID2(REFGUID guid, LPOLESTR text, int size)
{
    std::wstring value = L"{" + os::kernel::GuidToString(guid, os::kernel::GuidCase::Upper) + L"}";
    int needed = static_cast<int>(value.size() + 1);
    // `size` counts wide characters including the NUL: 36 characters plus two braces need 39. On
    // failure the buffer is left untouched.
    if (!text || size < needed)
        return 0;
    std::wmemcpy(text, value.c_str(), value.size() + 1);
    return needed;
}

namespace os::kernel {

std::wstring GuidToString(const GUID& guid, GuidCase letterCase)
{
    const wchar_t* format = letterCase == GuidCase::Upper
                                ? L"%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X"
                                : L"%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x";
    // 36 characters and the NUL fit in 40.
    wchar_t text[40];
    std::swprintf(text, 40, format, guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
                  guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

} // namespace os::kernel
