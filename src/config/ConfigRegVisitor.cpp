/*
 * Moves registry key trees to and from visitors. utilCfgEnumRegSubKey opens a key below
 * HKEY_LOCAL_MACHINE by its full path and reports its values through VisitValues, then its subkeys
 * through VisitSubKeys. VisitSubKeys calls back into utilCfgEnumRegSubKey for each subkey, so the
 * tree is reported depth first. Text values become UTF-16LE bytes on the way out, and
 * CConfigRegVisitorImport turns them back before writing. The import visitor holds one open handle
 * per depth in m_vecKeys, so its keys must be visited parent before child, the order this walk and
 * the XML reader both produce.
 */
#include "config/ConfigRegVisitor.h"

#include "config/ConfigTypeMaps.h"
#include "diag/LogRecord.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Text.h"

#include <cstring>

namespace {

#define CFG_LOG(level) PH_LOG(diag::module::Configuration, (level))

// Key names are at most 255 characters; the buffer has room for the longest a caller might meet.
constexpr DWORD kMaxKeyName = 260;
constexpr DWORD kMaxValueName = 16383;

bool IsTextType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Text data as the registry hands it to this process (wchar_t units) in its interchange form, UTF-16LE: the
// bytes a Windows registry holds for the same text. The registry keeps only whole Unicode scalar values, so
// nothing is lost.
std::vector<BYTE> ToUtf16Le(const std::vector<BYTE>& data)
{
    // The data is read as whole wchar_t units, and a trailing byte that does not fill a unit is
    // dropped: with a 2-byte wchar_t, 5 bytes give 2 units.
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    std::u16string units = os::kernel::WideToUtf16(text);
    std::vector<BYTE> bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t unit : units) {
        bytes.push_back(static_cast<BYTE>(unit & 0xFF));
        bytes.push_back(static_cast<BYTE>(unit >> 8));
    }
    return bytes;
}

// The way back; false for data that is not whole UTF-16 text.
bool FromUtf16Le(const BYTE* data, DWORD size, std::vector<BYTE>& wide)
{
    // An odd byte count cannot hold whole UTF-16 units, so it is refused before any conversion.
    if (size % 2 != 0)
        return false;
    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    bool ok = false;
    std::wstring text = os::kernel::Utf16ToWide(units, &ok);
    if (!ok)
        return false;
    wide.resize(text.size() * sizeof(wchar_t));
    if (!text.empty())
        std::memcpy(wide.data(), text.data(), wide.size());
    return true;
}

ORSA_STATUS VisitValues(HKEY key, IConfigVisitorInterface& visitor)
{
    std::wstring name(kMaxValueName + 1, L'\0');
    std::vector<BYTE> data;
    // Values are taken by index until the registry reports no more items, so a key without values
    // returns success at once.
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = kMaxValueName + 1;
        DWORD type = REG_NONE;
        DWORD size = 0;
        // The first call asks only for the name, type and data size, with a null data buffer.
        // nameLength goes in as the buffer size including the NUL and comes back as the name's
        // length without it.
        LSTATUS error = RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type, nullptr, &size);
        if (error == static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS))
            return ORSA_SUCCESS;
        if (error != ERROR_SUCCESS) {
            CFG_LOG(diag::kError) << L"RegEnumValue failed. error code = " << error;
            return CConfigTypeMaps::ToStatus(error);
        }
        std::wstring valueName(name.data(), nameLength);
        data.assign(size, 0);
        // The second call reads the data by name into a buffer of the size just learned. This read
        // refreshes both the type and the size.
        error = RegQueryValueExW(key, valueName.c_str(), nullptr, &type, data.data(), &size);
        if (error != ERROR_SUCCESS) {
            CFG_LOG(diag::kError) << L"RegQueryValueExW failed. error code = " << error;
            return CConfigTypeMaps::ToStatus(error);
        }
        data.resize(size);
        // REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ are converted. REG_EXPAND_SZ is reported as value
        // type 0 by ToValueType but still carries its text as UTF-16LE.
        if (IsTextType(type))
            data = ToUtf16Le(data);
        size = static_cast<DWORD>(data.size());
        // An empty value is reported with size 0 and a pointer to a static byte, never a null data
        // pointer.
        static const BYTE kNoData = 0;
        ORSA_STATUS status = visitor.VisitValue(valueName, CConfigTypeMaps::ToValueType(type),
                                                size == 0 ? &kNoData : data.data(), size);
        if (ORSA_FAILED(status))
            return status;
    }
}

ORSA_STATUS VisitSubKeys(HKEY key, const std::wstring& keyPath, int depth, IConfigVisitorInterface& visitor)
{
    wchar_t name[kMaxKeyName + 1];
    for (DWORD index = 0;; ++index) {
        LSTATUS error = RegEnumKeyW(key, index, name, kMaxKeyName + 1);
        if (error == static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS))
            return ORSA_SUCCESS;
        if (error != ERROR_SUCCESS) {
            CFG_LOG(diag::kError) << L"RegEnumKey failed. error code = " << error;
            return CConfigTypeMaps::ToStatus(error);
        }
        // Each subkey is reported one level deeper than its parent, and its whole tree is walked
        // before the next sibling. A visitor therefore sees a key before anything inside it.
        ORSA_STATUS status = visitor.VisitSubKey(name, depth + 1);
        if (ORSA_FAILED(status)) {
            CFG_LOG(diag::kError) << L"IConfigVisitorInterface.VisitSubKey failed. error code = " << status;
            return status;
        }
        // The subkey is reopened by its full path from HKEY_LOCAL_MACHINE rather than relative to
        // `key`. The recursion ends at keys without subkeys.
        if (status = utilCfgEnumRegSubKey(keyPath + L"\\" + name, depth + 1, visitor); ORSA_FAILED(status))
            return status;
    }
}

// The levels of a key path below its hive: one more than its separators.
std::size_t KeyLevels(const std::wstring& path)
{
    // For example, "Software\\A\\B" has two separators and so three levels.
    std::size_t levels = 1;
    for (wchar_t c : path)
        levels += c == L'\\';
    return levels;
}

} // namespace

HKEY CConfigRegVisitorImport::Current() const
{
    // The vector is empty before the first VisitSubKey, so VisitValue then gets null and refuses
    // the value.
    if (m_vecKeys.empty())
        return nullptr;
    return m_vecKeys.back().Get() ? m_vecKeys.back().Get() : m_hBaseKey;
}

ORSA_STATUS CConfigRegVisitorImport::VisitSubKey(const std::wstring& wstrName, int nDepth)
{
    // A key may be at most one level below the deepest held. With handles for depths 0 and 1,
    // depths 0 to 2 are accepted and 3 is refused.
    if (nDepth < 0 || static_cast<size_t>(nDepth) > m_vecKeys.size())
        return ORSA_E_INVALID_ARG;
    // Climb back to the parent; the keys left behind are closed as their owners go.
    m_vecKeys.resize(static_cast<size_t>(nDepth));
    // Example: with nBaseDepth 1, keys visited at depths 0 and 1 push empty entries and so resolve
    // to the base key. A key at depth 2 is created directly below the base key.
    if (nDepth <= m_nBaseDepth) {
        m_vecKeys.emplace_back();
        return ORSA_SUCCESS;
    }
    CRegKeyHandle key;
    // RegCreateKeyW opens the key if it already exists, so an import adds to existing keys. The
    // parent is the entry at nDepth - 1, or the base key when that entry is empty.
    LSTATUS error = RegCreateKeyW(Current(), wstrName.c_str(), key.Out());
    if (error != ERROR_SUCCESS) {
        CFG_LOG(diag::kWarning) << L"RegCreateKeyW failed. error code = " << error
                                << diag::Pair(L"wstrName", wstrName);
        return CConfigTypeMaps::ToStatus(error);
    }
    m_vecKeys.push_back(std::move(key));
    return ORSA_SUCCESS;
}

ORSA_STATUS CConfigRegVisitorImport::VisitValue(const std::wstring& wstrName, std::uint32_t uiValueType,
                                                const BYTE* pbData, DWORD cbData)
{
    HKEY key = Current();
    if (!key)
        return ORSA_E_INVALID_ARG;
    const DWORD type = CConfigTypeMaps::ToRegistryType(uiValueType);
    std::vector<BYTE> wide;
    if (IsTextType(type)) {
        // Text arrives as UTF-16LE bytes, the form ToUtf16Le produces, and is turned back into
        // wchar_t units before it is stored.
        if (!FromUtf16Le(pbData, cbData, wide)) {
            CFG_LOG(diag::kError) << L"string data is not UTF-16 text" << diag::Pair(L"wstrName", wstrName);
            return ORSA_E_XML_INVALID;
        }
        static const BYTE kNoData = 0;
        pbData = wide.empty() ? &kNoData : wide.data();
        cbData = static_cast<DWORD>(wide.size());
    }
    LSTATUS error = RegSetValueExW(key, wstrName.c_str(), 0, type, pbData, cbData);
    if (error != ERROR_SUCCESS) {
        CFG_LOG(diag::kWarning) << L"RegSetValueExW failed. error code = " << error
                                << diag::Pair(L"wstrName", wstrName);
        return CConfigTypeMaps::ToStatus(error);
    }
    return ORSA_SUCCESS;
}

ORSA_STATUS utilCfgEnumRegSubKey(const std::wstring& wstrKeyPath, int nDepth, IConfigVisitorInterface& visitor)
{
    // The walk recurses once per level; a tree deeper than Windows keeps one is not followed down.
    if (KeyLevels(wstrKeyPath) > kMaxKeyLevels) {
        CFG_LOG(diag::kError) << L"RegOpenKeyW failed. error code = " << ERROR_INVALID_PARAMETER
                              << L", the key tree is deeper than the registry allows"
                              << diag::Pair(L"nMaxLevels", kMaxKeyLevels);
        return CConfigTypeMaps::ToStatus(ERROR_INVALID_PARAMETER);
    }
    CRegKeyHandle key;
    LSTATUS error = RegOpenKeyW(HKEY_LOCAL_MACHINE, wstrKeyPath.c_str(), key.Out());
    if (error != ERROR_SUCCESS) {
        CFG_LOG(diag::kError) << L"RegOpenKeyW failed. error code = " << error;
        return CConfigTypeMaps::ToStatus(error);
    }
    ORSA_STATUS status = VisitValues(key.Get(), visitor);
    if (ORSA_SUCCEEDED(status))
        status = VisitSubKeys(key.Get(), wstrKeyPath, nDepth, visitor);
    // The key is closed even after a failure. A close error replaces the status only when nothing
    // failed before, so the caller sees the first failure.
    if (error = key.Close(); error != ERROR_SUCCESS) {
        CFG_LOG(diag::kError) << L"RegCloseKey failed. error code = " << error;
        if (ORSA_SUCCEEDED(status))
            status = CConfigTypeMaps::ToStatus(error);
    }
    return status;
}
