/*
 * Reads the current user's browser proxy settings from the registry into WinHTTP's current-user
 * config. Each text is copied into GlobalAlloc memory that the caller releases with GlobalFree.
 * ReadDword and ReadText turn a missing, mistyped or unreadable value into 0 or no text, so only
 * opening the key can fail the call.
 */
#include "os/inet/IEProxySettings.h"

#include "os/inet/WinHttp.h"
#include "os/kernel/GlobalMemory.h"
#include "os/kernel/LastError.h"
#include "os/registry/Registry.h"

#include <cwchar>
#include <optional>
#include <string>
#include <vector>

namespace {

std::optional<std::wstring> ReadText(HKEY key, const wchar_t* name)
{
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::nullopt;
    // The size is in bytes and may lack a terminator, so one extra zeroed wchar_t keeps the string
    // terminated; 10 bytes, for example, gives 6 elements.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS)
        return std::nullopt;
    // Building from data() stops at the first null, so a value holding only a terminator reads as
    // not set.
    std::wstring text(buffer.data());
    if (text.empty())
        return std::nullopt;
    return text;
}

DWORD ReadDword(HKEY key, const wchar_t* name)
{
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return 0;
    return value;
}

LPWSTR GlobalCopy(const std::optional<std::wstring>& text)
{
    if (!text)
        return nullptr;
    // GPTR zeroes the block; a failed allocation yields null, which the caller cannot tell from an
    // unset value.
    auto* copy = static_cast<LPWSTR>(GlobalAlloc(GPTR, (text->size() + 1) * sizeof(wchar_t)));
    if (copy)
        std::wmemcpy(copy, text->c_str(), text->size() + 1);
    return copy;
}

} // namespace

BOOL WinHttpGetIEProxyConfigForCurrentUser(WINHTTP_CURRENT_USER_IE_PROXY_CONFIG* config)
{
    if (!config) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *config = {};
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, os::inet::kInternetSettingsKey, 0, KEY_READ, &key);
    if (status == static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND))
        return TRUE; // nothing configured
    if (status != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(status));
        return FALSE;
    }
    config->fAutoDetect = ReadDword(key, L"AutoDetect") != 0 ? TRUE : FALSE;
    config->lpszAutoConfigUrl = GlobalCopy(ReadText(key, L"AutoConfigURL"));
    // The proxy server is copied only when ProxyEnable is nonzero, while the bypass list is copied
    // either way.
    if (ReadDword(key, L"ProxyEnable") != 0)
        config->lpszProxy = GlobalCopy(ReadText(key, L"ProxyServer"));
    config->lpszProxyBypass = GlobalCopy(ReadText(key, L"ProxyOverride"));
    RegCloseKey(key);
    return TRUE;
}
