/*
 * Implements the Win32 registry calls on top of hive transactions. Each call first turns its HKEY
 * into a Target: a predefined key becomes the root of the hive HiveCache gives for it, and any
 * other handle becomes the entry KeyHandleTable recorded when it was opened. The call then runs in
 * one read or write transaction that re-reads the key by number, so a key deleted through another
 * handle fails with ERROR_KEY_DELETED. A change needs the right granted to the handle and, on a
 * key marked for administrators, an elevated caller. Value data goes through ValueCodec: encoded
 * when set, decoded when returned.
 */
#include "os/registry/Registry.h"

#include "os/registry/Elevation.h"
#include "os/registry/HiveCache.h"
#include "os/registry/KeyHandleTable.h"
#include "os/registry/KeyPath.h"
#include "os/registry/ValueCodec.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

using os::registry::Elevation;
using os::registry::Hive;
using os::registry::HiveCache;
using os::registry::HiveTransaction;
using os::registry::KeyHandleTable;
using os::registry::KeyPath;
using os::registry::KeyRecord;
using os::registry::OpenKey;
using os::registry::ValueCodec;
using os::registry::ValueRecord;

namespace {

// Standard and generic rights, with their Win32 values; only keys' rights are part of this library's interface.
constexpr REGSAM kDelete = 0x00010000;
constexpr REGSAM kWriteDac = 0x00040000;
constexpr REGSAM kWriteOwner = 0x00080000;
constexpr REGSAM kMaximumAllowed = 0x02000000;
constexpr REGSAM kGenericAll = 0x10000000;
constexpr REGSAM kGenericExecute = 0x20000000;
constexpr REGSAM kGenericWrite = 0x40000000;
constexpr REGSAM kGenericRead = 0x80000000;

// The rights that change a key, its values or its subkeys: what a marked key refuses to non-administrators.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | kDelete | kWriteDac | kWriteOwner;

// The handle through which a call reaches its key.
struct Target {
    // Copied from the handle's entry, so the hive stays alive for the call even if the handle is
    // closed meanwhile.
    std::shared_ptr<Hive> hive;
    std::int64_t key = 0;
    // The rights fixed when the handle was opened; KEY_ALL_ACCESS for predefined keys.
    REGSAM granted = 0;
};

// Handles in the signed range from HKEY_CLASSES_ROOT up to the bound below count as predefined.
// Handles from the table start at 0x1000 and grow upward, so they stay outside this range.
bool IsPredefined(HKEY handle)
{
    auto value = reinterpret_cast<std::intptr_t>(handle);
    return value >= reinterpret_cast<std::intptr_t>(HKEY_CLASSES_ROOT) &&
           value <= static_cast<std::intptr_t>(static_cast<LONG>(0x80000006u));
}

// Generic rights become the key rights they stand for; the WOW64 view bits mean nothing here.
REGSAM NormaliseAccess(REGSAM sam)
{
    // Clears the generic bits and the WOW64 view bits and keeps every other bit as asked,
    // kMaximumAllowed included; each generic bit then adds its set of key rights. Example:
    // kGenericRead | KEY_SET_VALUE becomes KEY_READ | KEY_SET_VALUE.
    REGSAM mapped = sam & ~(KEY_WOW64_RES | kGenericAll | kGenericExecute | kGenericWrite | kGenericRead);
    if (sam & kGenericRead)
        mapped |= KEY_READ;
    if (sam & kGenericWrite)
        mapped |= KEY_WRITE;
    if (sam & kGenericExecute)
        mapped |= KEY_EXECUTE;
    if (sam & kGenericAll)
        mapped |= KEY_ALL_ACCESS;
    return mapped;
}

// A null handle is never a key, and an unknown or closed handle is ERROR_INVALID_HANDLE.
// Predefined keys get full rights, which leaves the administrator mark as the only limit on
// changing them.
LSTATUS Resolve(HKEY handle, Target& target)
{
    if (!handle)
        return ERROR_INVALID_HANDLE;
    if (IsPredefined(handle)) {
        if (LSTATUS status = HiveCache::Instance().ForPredefinedKey(handle, target.hive); status != ERROR_SUCCESS)
            return status;
        target.key = HiveTransaction::kRootKey;
        target.granted = KEY_ALL_ACCESS;
        return ERROR_SUCCESS;
    }
    auto open = KeyHandleTable::Instance().Find(handle);
    if (!open)
        return ERROR_INVALID_HANDLE;
    target.hive = open->hive;
    target.key = open->key;
    target.granted = open->granted;
    return ERROR_SUCCESS;
}

// The target's key as the transaction sees it; ERROR_KEY_DELETED once it has been deleted.
LSTATUS CurrentKey(HiveTransaction& transaction, const Target& target, KeyRecord& key)
{
    std::optional<KeyRecord> found;
    if (LSTATUS status = transaction.FindKey(target.key, found); status != ERROR_SUCCESS)
        return status;
    if (!found)
        return ERROR_KEY_DELETED;
    key = std::move(*found);
    return ERROR_SUCCESS;
}

// Only non-administrators are restricted, and elevation is checked anew on every call.
bool RestrictedFor(const KeyRecord& key)
{
    return key.administratorsOnly && !Elevation::IsAdministrator();
}

LSTATUS CheckChange(const Target& target, const KeyRecord& key, REGSAM right)
{
    // Both conditions apply: a handle without `right` is refused even to administrators, and a
    // marked key is refused to non-administrators whatever rights the handle holds.
    if (!(target.granted & right) || RestrictedFor(key))
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

// Resolves a handle that must have been opened with `right`.
LSTATUS ResolveWith(HKEY handle, REGSAM right, Target& target)
{
    // Checking the handle's right before any transaction makes a wrong handle fail without
    // touching the hive; ChangeKey checks the right again, together with the mark.
    if (LSTATUS status = Resolve(handle, target); status != ERROR_SUCCESS)
        return status;
    if (!(target.granted & right))
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

// Runs `work(transaction, key)` on the target's key in one read transaction; a deleted key fails first.
template <typename Work>
LSTATUS ReadKey(const Target& target, Work&& work)
{
    return target.hive->Read([&](HiveTransaction& transaction) -> LSTATUS {
        KeyRecord key;
        if (LSTATUS status = CurrentKey(transaction, target, key); status != ERROR_SUCCESS)
            return status;
        return work(transaction, key);
    });
}

// Runs `work(transaction, key)` in one write transaction once the target's key is known to be there and the
// handle and the key's administrator mark allow the change `right`.
template <typename Work>
LSTATUS ChangeKey(const Target& target, REGSAM right, Work&& work)
{
    // The key is re-read and checked inside the write transaction itself, so the checks and `work`
    // see the same state of the hive.
    return target.hive->Write([&](HiveTransaction& transaction) -> LSTATUS {
        KeyRecord key;
        if (LSTATUS status = CurrentKey(transaction, target, key); status != ERROR_SUCCESS)
            return status;
        if (LSTATUS status = CheckChange(target, key, right); status != ERROR_SUCCESS)
            return status;
        return work(transaction, key);
    });
}

// What a handle to `key` may do, given what the caller asked for.
LSTATUS GrantAccess(const KeyRecord& key, REGSAM wanted, REGSAM& granted)
{
    // Explicit rights are granted exactly as asked, except that a restricted caller asking for any
    // write right fails the whole open. MAXIMUM_ALLOWED adds KEY_ALL_ACCESS, or only KEY_READ when
    // the caller is restricted. Example: KEY_QUERY_VALUE | MAXIMUM_ALLOWED on a marked key, with
    // the caller not elevated, grants KEY_QUERY_VALUE | KEY_READ.
    bool restricted = RestrictedFor(key);
    REGSAM explicitRights = wanted & ~kMaximumAllowed;
    if (restricted && (explicitRights & kWriteRights))
        return ERROR_ACCESS_DENIED;
    granted = explicitRights;
    if (wanted & kMaximumAllowed)
        granted |= restricted ? KEY_READ : KEY_ALL_ACCESS;
    return ERROR_SUCCESS;
}

enum class Disposition { OpenOnly, CreateMissing };

// The path is parsed and the base resolved before any transaction; the walk then runs in a write
// transaction when creating and in a read one when only opening. A missing component is created
// only when the base handle holds KEY_CREATE_SUB_KEY and the key being extended is not restricted;
// merely opening needs no right on the base handle. A handle is added to the table only after the
// transaction has succeeded.
LSTATUS OpenOrCreate(HKEY hKey, LPCWSTR lpSubKey, REGSAM samDesired, Disposition disposition, PHKEY phkResult,
                     LPDWORD lpdwDisposition)
{
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    KeyPath path;
    if (LSTATUS status = KeyPath::Parse(lpSubKey, path); status != ERROR_SUCCESS)
        return status;
    Target base;
    if (LSTATUS status = Resolve(hKey, base); status != ERROR_SUCCESS)
        return status;
    REGSAM wanted = NormaliseAccess(samDesired);
    bool created = false;
    auto opened = std::make_shared<OpenKey>();
    auto work = [&](HiveTransaction& transaction) -> LSTATUS {
        KeyRecord key;
        if (LSTATUS status = CurrentKey(transaction, base, key); status != ERROR_SUCCESS)
            return status;
        // Example: creating A\B\C where only A exists finds A, then creates B under A and C under
        // B, each with its parent's mark, and sets `created`.
        for (const auto& component : path.Components()) {
            std::optional<KeyRecord> child;
            if (LSTATUS status = transaction.FindChild(key.id, component, child); status != ERROR_SUCCESS)
                return status;
            if (!child) {
                if (disposition == Disposition::OpenOnly)
                    return ERROR_FILE_NOT_FOUND;
                if (LSTATUS status = CheckChange(base, key, KEY_CREATE_SUB_KEY); status != ERROR_SUCCESS)
                    return status;
                child.emplace();
                if (LSTATUS status = transaction.AddChild(key, component, *child); status != ERROR_SUCCESS)
                    return status;
                created = true;
            }
            key = std::move(*child);
        }
        opened->key = key.id;
        // Access is decided on the final key alone. A refusal is returned from the same write
        // transaction that created any keys on the way.
        return GrantAccess(key, wanted, opened->granted);
    };
    LSTATUS status = disposition == Disposition::CreateMissing ? base.hive->Write(work) : base.hive->Read(work);
    if (status != ERROR_SUCCESS)
        return status;
    opened->hive = base.hive;
    *phkResult = KeyHandleTable::Instance().Add(std::move(opened));
    // Once one component has been created, every later one is new as well, so `created` also means
    // the final key is new.
    if (lpdwDisposition)
        *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

// Copies a name into a caller's buffer of `*length` characters and sets `*length` to the name's length
// without its terminator; ERROR_MORE_DATA when the name and its terminator do not fit.
LSTATUS ReturnName(const std::wstring& name, LPWSTR buffer, LPDWORD length)
{
    // Example: a 5-character name needs *length of at least 6, and on success *length becomes 5.
    // On ERROR_MORE_DATA neither the buffer nor *length changes.
    if (name.size() + 1 > *length)
        return ERROR_MORE_DATA;
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = L'\0';
    *length = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Keys have no class here: a caller's class buffer gets an empty string and its length 0.
void ReturnNoClass(LPWSTR lpClass, LPDWORD lpcchClass)
{
    // A class buffer of length 0 is never written.
    if (lpClass && lpcchClass && *lpcchClass > 0)
        lpClass[0] = L'\0';
    if (lpcchClass)
        *lpcchClass = 0;
}

void SetFileTime(std::uint64_t ticks, PFILETIME time)
{
    if (!time)
        return;
    // Splits the 64-bit ticks into the low and high halves that FILETIME holds.
    time->dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    time->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

// Hands value data to a caller in the two-call way: no buffer asks for the size; a short one gets the size
// and ERROR_MORE_DATA.
LSTATUS ReturnData(const ValueRecord& value, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    // The type is returned even when neither size nor data is asked for.
    if (lpType)
        *lpType = value.type;
    if (!lpcbData)
        return ERROR_SUCCESS;
    if (!lpData) {
        *lpcbData = ValueCodec::CallerSize(value.type, value.data);
        return ERROR_SUCCESS;
    }
    std::string data = ValueCodec::Decode(value.type, value.data);
    auto size = static_cast<DWORD>(data.size());
    // When the buffer is short, nothing is copied and *lpcbData holds the size needed.
    if (*lpcbData < size) {
        *lpcbData = size;
        return ERROR_MORE_DATA;
    }
    std::memcpy(lpData, data.data(), data.size());
    *lpcbData = size;
    return ERROR_SUCCESS;
}

} // namespace

// Reserved, class, security attributes and all other options are ignored; only REG_OPTION_VOLATILE
// is refused.
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                        REGSAM samDesired, LPVOID lpSecurityAttributes, PHKEY phkResult, LPDWORD lpdwDisposition)
{
    // Volatile keys would have to vanish when the machine restarts, which nothing here would do.
    if (dwOptions & REG_OPTION_VOLATILE)
        return ERROR_INVALID_PARAMETER;
    return OpenOrCreate(hKey, lpSubKey, samDesired, Disposition::CreateMissing, phkResult, lpdwDisposition);
}

LSTATUS RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult)
{
    // MAXIMUM_ALLOWED gives full access, or only KEY_READ on a marked key when the caller is not
    // an administrator.
    return OpenOrCreate(hKey, lpSubKey, kMaximumAllowed, Disposition::CreateMissing, phkResult, nullptr);
}

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult)
{
    // ulOptions is not used.
    return OpenOrCreate(hKey, lpSubKey, samDesired, Disposition::OpenOnly, phkResult, nullptr);
}

LSTATUS RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult)
{
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    // Without a subkey, the caller's own handle is returned after it resolves, not a new one, so
    // closing the result also closes the original handle.
    if (!lpSubKey || !*lpSubKey) {
        Target target;
        if (LSTATUS status = Resolve(hKey, target); status != ERROR_SUCCESS)
            return status;
        *phkResult = hKey;
        return ERROR_SUCCESS;
    }
    return OpenOrCreate(hKey, lpSubKey, kMaximumAllowed, Disposition::OpenOnly, phkResult, nullptr);
}

// Predefined handles are never in the table, so closing them always succeeds. A second close of a
// table handle is ERROR_INVALID_HANDLE, because handle values are never reused.
LSTATUS RegCloseKey(HKEY hKey)
{
    if (IsPredefined(hKey))
        return ERROR_SUCCESS;
    return KeyHandleTable::Instance().Remove(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// A null subkey is refused, while an empty one names the handle's own key. The key must exist,
// must not be the root, must not be restricted for the caller and must have no subkeys; a key with
// subkeys is ERROR_ACCESS_DENIED. Deleting a key below the handle needs no right on the handle
// itself.
LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey)
{
    if (!lpSubKey)
        return ERROR_INVALID_PARAMETER;
    KeyPath path;
    if (LSTATUS status = KeyPath::Parse(lpSubKey, path); status != ERROR_SUCCESS)
        return status;
    Target base;
    if (LSTATUS status = Resolve(hKey, base); status != ERROR_SUCCESS)
        return status;
    return base.hive->Write([&](HiveTransaction& transaction) -> LSTATUS {
        KeyRecord from;
        if (LSTATUS status = CurrentKey(transaction, base, from); status != ERROR_SUCCESS)
            return status;
        std::optional<KeyRecord> key;
        if (LSTATUS status = transaction.Walk(from, path, key); status != ERROR_SUCCESS)
            return status;
        if (!key)
            return ERROR_FILE_NOT_FOUND;
        // Deleting the handle's own key needs delete access through that handle; a hive's root stays.
        if (path.Empty() && !(base.granted & kDelete))
            return ERROR_ACCESS_DENIED;
        if (key->id == HiveTransaction::kRootKey || RestrictedFor(*key))
            return ERROR_ACCESS_DENIED;
        DWORD subkeys = 0;
        DWORD longest = 0;
        if (LSTATUS status = transaction.CountChildren(key->id, subkeys, longest); status != ERROR_SUCCESS)
            return status;
        if (subkeys > 0)
            return ERROR_ACCESS_DENIED;
        return transaction.RemoveKey(*key);
    });
}

LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                       DWORD cbData)
{
    // The name and data are checked and encoded before the handle is resolved, so bad input fails
    // before any lookup. A null name sets the default value.
    std::wstring name = lpValueName ? lpValueName : L"";
    if (LSTATUS status = KeyPath::CheckValueName(name); status != ERROR_SUCCESS)
        return status;
    std::string stored;
    if (LSTATUS status = ValueCodec::Encode(dwType, lpData, cbData, stored); status != ERROR_SUCCESS)
        return status;
    Target target;
    if (LSTATUS status = ResolveWith(hKey, KEY_SET_VALUE, target); status != ERROR_SUCCESS)
        return status;
    return ChangeKey(target, KEY_SET_VALUE, [&](HiveTransaction& transaction, const KeyRecord& key) {
        return transaction.PutValue(key.id, name, dwType, stored);
    });
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData)
{
    // A data buffer without a size pointer is refused.
    if (lpReserved || (lpData && !lpcbData))
        return ERROR_INVALID_PARAMETER;
    std::wstring name = lpValueName ? lpValueName : L"";
    Target target;
    if (LSTATUS status = ResolveWith(hKey, KEY_QUERY_VALUE, target); status != ERROR_SUCCESS)
        return status;
    // A name no value can have is simply not there.
    if (KeyPath::CheckValueName(name) != ERROR_SUCCESS)
        return ERROR_FILE_NOT_FOUND;
    std::optional<ValueRecord> value;
    LSTATUS status = ReadKey(target, [&](HiveTransaction& transaction, const KeyRecord& key) {
        return transaction.FindValue(key.id, name, value);
    });
    if (status != ERROR_SUCCESS)
        return status;
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    return ReturnData(*value, lpType, lpData, lpcbData);
}

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName)
{
    std::wstring name = lpValueName ? lpValueName : L"";
    Target target;
    if (LSTATUS status = ResolveWith(hKey, KEY_SET_VALUE, target); status != ERROR_SUCCESS)
        return status;
    return ChangeKey(target, KEY_SET_VALUE, [&](HiveTransaction& transaction, const KeyRecord& key) -> LSTATUS {
        bool removed = false;
        if (LSTATUS status = transaction.RemoveValue(key.id, name, removed); status != ERROR_SUCCESS)
            return status;
        return removed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

// The length RegEnumKeyExW writes back is dropped; cchName only bounds the copy.
LSTATUS RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName)
{
    DWORD length = cchName;
    return RegEnumKeyExW(hKey, dwIndex, lpName, &length, nullptr, nullptr, nullptr, nullptr);
}

// Each call is one read transaction, and children are ordered by their folded names, so keys added
// or removed between calls can shift indexes. Asking past the last child gives
// ERROR_NO_MORE_ITEMS.
LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                      LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime)
{
    if (!lpName || !lpcchName || lpReserved)
        return ERROR_INVALID_PARAMETER;
    Target target;
    if (LSTATUS status = ResolveWith(hKey, KEY_ENUMERATE_SUB_KEYS, target); status != ERROR_SUCCESS)
        return status;
    std::optional<KeyRecord> child;
    LSTATUS status = ReadKey(target, [&](HiveTransaction& transaction, const KeyRecord& key) {
        return transaction.ChildAt(key.id, dwIndex, child);
    });
    if (status != ERROR_SUCCESS)
        return status;
    if (!child)
        return ERROR_NO_MORE_ITEMS;
    if (LSTATUS status = ReturnName(child->name, lpName, lpcchName); status != ERROR_SUCCESS)
        return status;
    ReturnNoClass(lpClass, lpcchClass);
    SetFileTime(child->lastWrite, lpftLastWriteTime);
    return ERROR_SUCCESS;
}

LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData))
        return ERROR_INVALID_PARAMETER;
    Target target;
    if (LSTATUS status = ResolveWith(hKey, KEY_QUERY_VALUE, target); status != ERROR_SUCCESS)
        return status;
    std::optional<ValueRecord> value;
    LSTATUS status = ReadKey(target, [&](HiveTransaction& transaction, const KeyRecord& key) {
        return transaction.ValueAt(key.id, dwIndex, value);
    });
    if (status != ERROR_SUCCESS)
        return status;
    if (!value)
        return ERROR_NO_MORE_ITEMS;
    // The name is copied before the data, so when the data does not fit the caller still gets the
    // name, together with ERROR_MORE_DATA.
    if (LSTATUS status = ReturnName(value->name, lpValueName, lpcchValueName); status != ERROR_SUCCESS)
        return status;
    return ReturnData(*value, lpType, lpData, lpcbData);
}

LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                         LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                         PFILETIME lpftLastWriteTime)
{
    if (lpReserved)
        return ERROR_INVALID_PARAMETER;
    Target target;
    if (LSTATUS status = ResolveWith(hKey, KEY_QUERY_VALUE, target); status != ERROR_SUCCESS)
        return status;
    KeyRecord key;
    DWORD subkeys = 0;
    DWORD longestSubkey = 0;
    std::vector<ValueRecord> values;
    // Counts and all values are read in one transaction; the maxima are computed after it ends.
    LSTATUS status = ReadKey(target, [&](HiveTransaction& transaction, const KeyRecord& current) -> LSTATUS {
        key = current;
        if (LSTATUS status = transaction.CountChildren(key.id, subkeys, longestSubkey); status != ERROR_SUCCESS)
            return status;
        return transaction.Values(key.id, values);
    });
    if (status != ERROR_SUCCESS)
        return status;
    DWORD longestValueName = 0;
    DWORD longestData = 0;
    for (const auto& value : values) {
        // Value name lengths are in characters, while data sizes are in the caller's bytes from
        // CallerSize.
        longestValueName = std::max(longestValueName, static_cast<DWORD>(value.name.size()));
        longestData = std::max(longestData, ValueCodec::CallerSize(value.type, value.data));
    }
    ReturnNoClass(lpClass, lpcchClass);
    if (lpcSubKeys)
        *lpcSubKeys = subkeys;
    if (lpcbMaxSubKeyLen)
        *lpcbMaxSubKeyLen = longestSubkey;
    if (lpcbMaxClassLen)
        *lpcbMaxClassLen = 0;
    if (lpcValues)
        *lpcValues = static_cast<DWORD>(values.size());
    if (lpcbMaxValueNameLen)
        *lpcbMaxValueNameLen = longestValueName;
    if (lpcbMaxValueLen)
        *lpcbMaxValueLen = longestData;
    if (lpcbSecurityDescriptor)
        *lpcbSecurityDescriptor = 0;
    SetFileTime(key.lastWrite, lpftLastWriteTime);
    return ERROR_SUCCESS;
}

LSTATUS RegFlushKey(HKEY hKey)
{
    Target target;
    // Needs no particular right, only a handle that resolves.
    if (LSTATUS status = Resolve(hKey, target); status != ERROR_SUCCESS)
        return status;
    // The read fails once the handle's key has been deleted.
    LSTATUS status = ReadKey(target, [](HiveTransaction&, const KeyRecord&) { return ERROR_SUCCESS; });
    if (status != ERROR_SUCCESS)
        return status;
    return target.hive->Flush();
}
