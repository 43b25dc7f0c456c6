/*
 * Checks the registry API one rule at a time: how each value type is stored and read back, refusal
 * of text that cannot round-trip, the two-call query protocol, case-insensitive names, enumeration
 * order and short buffers, key info counts, the default value, deletion rules, stale and invalid
 * handles, and name length limits. The fixture's Create makes or opens a key and reports a failure
 * without stopping the test. Stored opens the hive file directly through Hive and reads a value's
 * raw bytes. This lets tests check the on-disk form separately from what the query calls return.
 */
#include "os/registry/Registry.h"

#include "TestKey.h"
#include "os/registry/Hive.h"
#include "support/HostRootFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using os::registry::Hive;
using os::registry::HiveTransaction;
using os::registry::KeyPath;
using os::registry::KeyRecord;
using os::registry::ValueRecord;
using registrytest::ReadValue;
using registrytest::StringBytes;
using registrytest::TestKey;
using registrytest::WideBytes;

namespace {

class Registry : public testsupport::HostRootFixture {
protected:
    // Uses EXPECT rather than ASSERT, so a failed create records the failure and still returns
    // whatever handle the call left in the TestKey.
    TestKey Create(HKEY root, LPCWSTR path)
    {
        TestKey key;
        EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.out(), nullptr),
                  ERROR_SUCCESS)
            << "creating " << testing::PrintToString(std::wstring(path));
        return key;
    }

    // The bytes the hive file holds for a value, read past the registry calls.
    std::optional<std::string> Stored(const std::filesystem::path& hiveFile, LPCWSTR keyPath, LPCWSTR valueName)
    {
        std::shared_ptr<Hive> hive;
        // Opens a separate Hive over the same file, so the bytes come from the file rather than
        // through the open registry handles.
        if (Hive::Open(hiveFile, hive) != ERROR_SUCCESS)
            return std::nullopt;
        KeyPath path;
        if (KeyPath::Parse(keyPath, path) != ERROR_SUCCESS)
            return std::nullopt;
        std::optional<ValueRecord> value;
        // One read transaction runs all three steps: find the hive root, walk the parsed path down
        // to the key, then look up the value by name.
        LSTATUS status = hive->Read([&](HiveTransaction& transaction) -> LSTATUS {
            std::optional<KeyRecord> root;
            std::optional<KeyRecord> key;
            if (LSTATUS status = transaction.FindKey(HiveTransaction::kRootKey, root); status != ERROR_SUCCESS)
                return status;
            // A walk that succeeds but finds no key is reported as not found too, so the lambda
            // returns success only when a value lookup took place.
            if (LSTATUS status = transaction.Walk(*root, path, key); status != ERROR_SUCCESS || !key)
                return ERROR_FILE_NOT_FOUND;
            return transaction.FindValue(key->id, valueName, value);
        });
        // Any failure yields nullopt, so the test's comparison with the expected bytes fails
        // instead of dereferencing an empty result.
        if (status != ERROR_SUCCESS || !value)
            return std::nullopt;
        return value->data;
    }
};

std::string Utf16Le(std::u16string_view text)
{
    std::string bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

template <typename T>
std::vector<BYTE> ScalarBytes(T value)
{
    // Copies the scalar in host byte order, the same layout a caller's &value would pass to
    // RegSetValueExW.
    std::vector<BYTE> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

std::vector<BYTE> AllByteValues()
{
    std::vector<BYTE> bytes;
    // Produces 256 bytes, 0x00 through 0xFF, so every byte value crosses the binary round trip
    // once.
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<BYTE>(i));
    return bytes;
}

} // namespace

TEST_F(Registry, EveryTypeRoundTripsByteForByte)
{
    struct Case {
        const wchar_t* name;
        DWORD type;
        std::vector<BYTE> data;
        // What the hive file must hold; empty means the caller's bytes themselves.
        std::optional<std::string> stored;
    };
    // Text types carry an explicit stored form in UTF-16LE that ends exactly where the caller's
    // bytes end: two zero bytes when StringBytes added a terminator, none for sz-unterminated or
    // the already-terminated multi string. Other types, including a three-byte REG_DWORD and the
    // unknown type 0x4242, must be stored exactly as given.
    const std::vector<Case> cases = {
        {L"none-empty", REG_NONE, {}, std::nullopt},
        {L"none", REG_NONE, {0x00, 0x01, 0xFE}, std::nullopt},
        {L"sz", REG_SZ, StringBytes(L"C:\\Program Files\\ORSA"), Utf16Le(u"C:\\Program Files\\ORSA") + std::string(2, '\0')},
        {L"sz-beyond-bmp", REG_SZ, StringBytes(L"caf\u00E9 \U0001F600"), Utf16Le(u"caf\u00E9 \U0001F600") + std::string(2, '\0')},
        {L"sz-unterminated", REG_SZ, WideBytes(L"abc"), Utf16Le(u"abc")},
        {L"sz-empty", REG_SZ, StringBytes(L""), std::string(2, '\0')},
        {L"expand", REG_EXPAND_SZ, StringBytes(L"%TEMP%\\x"), Utf16Le(u"%TEMP%\\x") + std::string(2, '\0')},
        {L"multi", REG_MULTI_SZ, WideBytes(std::wstring_view(L"one\0two\0\0", 9)), Utf16Le(std::u16string_view(u"one\0two\0\0", 9))},
        {L"binary", REG_BINARY, AllByteValues(), std::nullopt},
        {L"binary-empty", REG_BINARY, {}, std::nullopt},
        {L"dword", REG_DWORD, ScalarBytes<std::uint32_t>(0xDEADBEEF), std::nullopt},
        {L"qword", REG_QWORD, ScalarBytes<std::uint64_t>(0x0123456789ABCDEFull), std::nullopt},
        {L"dword-odd-size", REG_DWORD, {1, 2, 3}, std::nullopt},
        {L"unknown-type", 0x4242, {9, 8, 7}, std::nullopt},
    };
    TestKey key = Create(HKEY_CURRENT_USER, L"Software\\Types");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        ASSERT_EQ(RegSetValueExW(key.get(), c.name, 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS);
        // Both start at 0xFFFF, so a query that left them untouched would show up as a mismatch
        // instead of passing by chance.
        DWORD type = 0xFFFF;
        DWORD size = 0xFFFF;
        ASSERT_EQ(RegQueryValueExW(key.get(), c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        // The reported size must equal the caller's byte count, even where the hive holds a
        // differently sized UTF-16 form.
        EXPECT_EQ(size, c.data.size());
        std::vector<BYTE> back;
        ASSERT_EQ(ReadValue(key.get(), c.name, type, back), ERROR_SUCCESS);
        EXPECT_EQ(back, c.data);
        // A case without a stored form expects the hive to hold the caller's bytes unchanged.
        std::string expected = c.stored ? *c.stored : std::string(c.data.begin(), c.data.end());
        EXPECT_EQ(Stored(Layout().UserHive(), L"Software\\Types", c.name), expected);
    }
}

TEST_F(Registry, TextThatCannotComeBackUnchangedIsRefused)
{
    TestKey key = Create(HKEY_CURRENT_USER, L"Software\\Text");
    std::vector<BYTE> partial = StringBytes(L"abc");
    // Dropping one byte leaves a length that is not a whole number of wchar_t units, which REG_SZ
    // refuses.
    partial.pop_back();
    EXPECT_EQ(RegSetValueExW(key.get(), L"partial", 0, REG_SZ, partial.data(), static_cast<DWORD>(partial.size())),
              ERROR_INVALID_PARAMETER);
    // Lone surrogates 0xD800 and 0xDFFF and a code point past the Unicode range cannot be written
    // as UTF-16, so REG_MULTI_SZ refuses each one.
    for (wchar_t bad : {static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0xDFFF), static_cast<wchar_t>(0x110000)}) {
        std::wstring text = L"a";
        text.push_back(bad);
        std::vector<BYTE> data = StringBytes(text);
        EXPECT_EQ(RegSetValueExW(key.get(), L"bad", 0, REG_MULTI_SZ, data.data(), static_cast<DWORD>(data.size())),
                  ERROR_INVALID_PARAMETER);
    }
    DWORD size = 0;
    // The refused writes left nothing behind: no value named "bad" was created.
    EXPECT_EQ(RegQueryValueExW(key.get(), L"bad", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // The same bytes are fine as binary data.
    EXPECT_EQ(RegSetValueExW(key.get(), L"partial", 0, REG_BINARY, partial.data(), static_cast<DWORD>(partial.size())),
              ERROR_SUCCESS);
}

TEST_F(Registry, QueryValueFollowsTheTwoCallProtocol)
{
    TestKey key = Create(HKEY_CURRENT_USER, L"Software\\Sizes");
    std::vector<BYTE> text = StringBytes(L"twelve chars");
    ASSERT_EQ(RegSetValueExW(key.get(), L"v", 0, REG_SZ, text.data(), static_cast<DWORD>(text.size())), ERROR_SUCCESS);

    DWORD type = 0;
    DWORD size = 0;
    ASSERT_EQ(RegQueryValueExW(key.get(), L"v", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    // Twelve characters plus the terminator give 13 wchar_t units.
    EXPECT_EQ(size, 13 * sizeof(wchar_t));
    EXPECT_EQ(type, REG_SZ);

    // A buffer one byte short gives ERROR_MORE_DATA, and the size is updated to the full length
    // needed.
    std::vector<BYTE> buffer(size - 1);
    DWORD shortSize = static_cast<DWORD>(buffer.size());
    EXPECT_EQ(RegQueryValueExW(key.get(), L"v", nullptr, &type, buffer.data(), &shortSize), ERROR_MORE_DATA);
    EXPECT_EQ(shortSize, size);

    // A larger buffer filled with 0xCC shows that the returned size is the data's length, not the
    // buffer's.
    buffer.assign(size + 16, 0xCC);
    DWORD bigSize = static_cast<DWORD>(buffer.size());
    ASSERT_EQ(RegQueryValueExW(key.get(), L"v", nullptr, &type, buffer.data(), &bigSize), ERROR_SUCCESS);
    EXPECT_EQ(bigSize, size);
    EXPECT_STREQ(reinterpret_cast<const wchar_t*>(buffer.data()), L"twelve chars");

    // Only the type, no size at all.
    type = 0;
    // Null data and size pointers are allowed when only the type is wanted.
    EXPECT_EQ(RegQueryValueExW(key.get(), L"v", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // A buffer without its size is a caller's mistake.
    EXPECT_EQ(RegQueryValueExW(key.get(), L"v", nullptr, &type, buffer.data(), nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, MissingKeysAndValuesAreFileNotFound)
{
    // Seeded with a non-null value so the test can see that a failed open resets the output handle
    // to nullptr.
    HKEY key = reinterpret_cast<HKEY>(0x1234);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Nobody", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(RegOpenKeyW(HKEY_LOCAL_MACHINE, L"Software\\Norvale\\Nobody", &key), ERROR_FILE_NOT_FOUND);
    // Deleting a key that does not exist reports the same not-found status as opening one.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Nobody"), ERROR_FILE_NOT_FOUND);

    TestKey existing = Create(HKEY_CURRENT_USER, L"Software\\Present");
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(existing.get(), L"absent", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueW(existing.get(), L"absent"), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, CreateReportsWhetherTheKeyIsNew)
{
    TestKey first;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\A\\B\\C", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, first.out(), &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);

    TestKey again;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\A\\B\\C", 0, nullptr, 0, KEY_READ, nullptr, again.out(),
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

    // The keys on the way were made too.
    TestKey middle;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\A\\B", 0, KEY_READ, middle.out()), ERROR_SUCCESS);

    // RegCreateKeyW on an existing key simply opens it.
    TestKey plain;
    // A value set through this handle is seen through `first`, so both handles reach the same key.
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, L"Software\\A\\B\\C", plain.out()), ERROR_SUCCESS);
    std::vector<BYTE> data = StringBytes(L"x");
    EXPECT_EQ(RegSetValueExW(plain.get(), L"v", 0, REG_SZ, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(first.get(), L"v", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);

    TestKey volatileKey;
    // Volatile keys are not supported, and asking for one is refused as a bad parameter.
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Volatile", 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, volatileKey.out(), nullptr),
              ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, PathsAndNamesCompareWithoutCase)
{
    TestKey created = Create(HKEY_CURRENT_USER, L"Software\\MixedCase\\\u00C4rger");
    std::vector<BYTE> data = ScalarBytes<std::uint32_t>(7);
    ASSERT_EQ(RegSetValueExW(created.get(), L"CamelValue", 0, REG_DWORD, data.data(), 4), ERROR_SUCCESS);

    // Non-ASCII letters fold too, whatever the process's locale (tests run in the C locale).
    TestKey opened;
    // U+00C4 and U+00E4 are the upper- and lower-case forms of the same letter, so this path must
    // match the one created above.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\mixedcase\\\u00E4RGER", 0, KEY_READ, opened.out()),
              ERROR_SUCCESS);
    DWORD type = 0;
    std::vector<BYTE> back;
    ASSERT_EQ(ReadValue(opened.get(), L"camelVALUE", type, back), ERROR_SUCCESS);
    EXPECT_EQ(back, data);

    // Setting the value under another case replaces it, keeping the name it was created with.
    std::vector<BYTE> eight = ScalarBytes<std::uint32_t>(8);
    ASSERT_EQ(RegSetValueExW(created.get(), L"CAMELVALUE", 0, REG_DWORD, eight.data(), 4), ERROR_SUCCESS);
    wchar_t name[64];
    DWORD nameLength = 64;
    // Only index 0 exists and it keeps the original spelling, which shows that the differently
    // cased set replaced the value rather than adding a second one.
    ASSERT_EQ(RegEnumValueW(created.get(), 0, name, &nameLength, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, L"CamelValue");
    nameLength = 64;
    EXPECT_EQ(RegEnumValueW(created.get(), 1, name, &nameLength, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);

    // Creating under another case opens the existing key, and enumeration shows the first spelling.
    DWORD disposition = 0;
    TestKey again;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"software\\MIXEDCASE\\\u00E4rger", 0, nullptr, 0, KEY_READ, nullptr,
                              again.out(), &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    TestKey parent;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\MixedCase", 0, KEY_READ, parent.out()), ERROR_SUCCESS);
    nameLength = 64;
    ASSERT_EQ(RegEnumKeyExW(parent.get(), 0, name, &nameLength, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, L"\u00C4rger");
    // The returned length counts the five characters of the name without the terminator.
    EXPECT_EQ(nameLength, 5u);
}

TEST_F(Registry, EnumerationOrderAndEnd)
{
    TestKey key = Create(HKEY_CURRENT_USER, L"Software\\Enum");
    // Subkeys are created out of order and in mixed case; they enumerate sorted
    // case-insensitively: Alpha, Bravo, charlie, delta.
    for (const wchar_t* name : {L"delta", L"Alpha", L"charlie", L"Bravo"})
        Create(key.get(), name);
    // Values, in contrast, enumerate in the order they were created: zulu, Yankee, xray.
    for (const wchar_t* name : {L"zulu", L"Yankee", L"xray"}) {
        std::vector<BYTE> data = StringBytes(name);
        ASSERT_EQ(RegSetValueExW(key.get(), name, 0, REG_SZ, data.data(), static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
    }
    // Setting a value again keeps its place.
    std::vector<BYTE> longer = StringBytes(L"a longer text for zulu");
    ASSERT_EQ(RegSetValueExW(key.get(), L"zulu", 0, REG_SZ, longer.data(), static_cast<DWORD>(longer.size())),
              ERROR_SUCCESS);

    std::vector<std::wstring> subkeys;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        LSTATUS status = RegEnumKeyW(key.get(), i, name, 256);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(status, ERROR_SUCCESS);
        subkeys.push_back(name);
        // Stops a broken enumeration that never returns ERROR_NO_MORE_ITEMS after ten entries
        // instead of looping forever.
        ASSERT_LT(i, 10u) << "enumeration does not end";
    }
    EXPECT_EQ(subkeys, (std::vector<std::wstring>{L"Alpha", L"Bravo", L"charlie", L"delta"}));

    std::vector<std::wstring> values;
    for (DWORD i = 0;; ++i) {
        DWORD length = 256;
        DWORD type = 0;
        BYTE data[128];
        DWORD size = sizeof data;
        LSTATUS status = RegEnumValueW(key.get(), i, name, &length, nullptr, &type, data, &size);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(status, ERROR_SUCCESS);
        // The returned name length is in characters and excludes the terminator.
        EXPECT_EQ(length, std::wstring(name).size());
        EXPECT_EQ(type, REG_SZ);
        values.push_back(name);
        ASSERT_LT(i, 10u) << "enumeration does not end";
    }
    EXPECT_EQ(values, (std::vector<std::wstring>{L"zulu", L"Yankee", L"xray"}));

    // Short buffers: the name needs room for its NUL; data gets the size it needs.
    DWORD length = 7; // "charlie" without room for the NUL
    // Index 2 in sorted order is "charlie", seven characters, so a length of 7 leaves no room for
    // the NUL.
    EXPECT_EQ(RegEnumKeyExW(key.get(), 2, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    EXPECT_EQ(RegEnumKeyW(key.get(), 2, name, 7), ERROR_MORE_DATA);
    length = 8;
    // Eight fits the name and its NUL, and the length comes back as 7, without the NUL.
    EXPECT_EQ(RegEnumKeyExW(key.get(), 2, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(length, 7u);
    length = 4;
    // Index 0 is "zulu", four characters, so a length of 4 is too short.
    EXPECT_EQ(RegEnumValueW(key.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    length = 256;
    BYTE small[8];
    DWORD size = sizeof small;
    // The data is longer than eight bytes, so the call fails and `size` is set to the full length
    // of the longer text.
    EXPECT_EQ(RegEnumValueW(key.get(), 0, name, &length, nullptr, nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, longer.size());
    length = 256;
    size = 0;
    // With no data buffer, a size pointer alone just reports the length needed.
    EXPECT_EQ(RegEnumValueW(key.get(), 0, name, &length, nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, longer.size());

    // Deleting a value closes the gap.
    ASSERT_EQ(RegDeleteValueW(key.get(), L"YANKEE"), ERROR_SUCCESS);
    length = 256;
    // With Yankee gone, xray moves from index 2 to index 1 and index 2 becomes the end.
    ASSERT_EQ(RegEnumValueW(key.get(), 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, L"xray");
    length = 256;
    EXPECT_EQ(RegEnumValueW(key.get(), 2, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST_F(Registry, QueryInfoKeyCountsAndLongestLengths)
{
    TestKey key = Create(HKEY_CURRENT_USER, L"Software\\Info");
    Create(key.get(), L"short");
    Create(key.get(), L"a-much-longer-name");
    std::vector<BYTE> text = StringBytes(L"\U0001F600 twelve");           // 9 characters + NUL, in wchar_t
    std::vector<BYTE> binary(40, 0xAB);
    ASSERT_EQ(RegSetValueExW(key.get(), L"text", 0, REG_SZ, text.data(), static_cast<DWORD>(text.size())), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key.get(), L"binary-value", 0, REG_BINARY, binary.data(), 40), ERROR_SUCCESS);
    // A null name sets the default value, so the key holds three values in all.
    ASSERT_EQ(RegSetValueExW(key.get(), nullptr, 0, REG_BINARY, binary.data(), 1), ERROR_SUCCESS);

    DWORD subkeys = 0, longestSubkey = 0, values = 0, longestValueName = 0, longestData = 0, security = 99;
    FILETIME written{};
    ASSERT_EQ(RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, &longestSubkey, nullptr, &values,
                               &longestValueName, &longestData, &security, &written),
              ERROR_SUCCESS);
    EXPECT_EQ(subkeys, 2u);
    // 18 is the length of "a-much-longer-name" in characters; 12 below is "binary-value".
    EXPECT_EQ(longestSubkey, 18u);
    EXPECT_EQ(values, 3u);
    EXPECT_EQ(longestValueName, 12u);
    EXPECT_EQ(longestData, 40u);
    // Security here is the size of the key's security descriptor, which is zero.
    EXPECT_EQ(security, 0u);
    // A nonzero high word shows that a last-write time was recorded.
    EXPECT_NE(written.dwHighDateTime, 0u);

    std::vector<BYTE> longText = StringBytes(std::wstring(30, L'x'));
    ASSERT_EQ(RegSetValueExW(key.get(), L"text", 0, REG_SZ, longText.data(), static_cast<DWORD>(longText.size())),
              ERROR_SUCCESS);
    ASSERT_EQ(RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               &longestData, nullptr, nullptr),
              ERROR_SUCCESS);
    // Thirty characters plus NUL = 31 wchar_t, more than the 40-byte binary value, so the longest
    // data grows after the rewrite.
    EXPECT_EQ(longestData, 31 * sizeof(wchar_t));
}

TEST_F(Registry, DefaultValueHasTheEmptyName)
{
    TestKey key = Create(HKEY_CURRENT_USER, L"Software\\Default");
    std::vector<BYTE> data = StringBytes(L"default");
    ASSERT_EQ(RegSetValueExW(key.get(), nullptr, 0, REG_SZ, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
    DWORD type = 0;
    std::vector<BYTE> back;
    // A null name and an empty name address the same default value.
    ASSERT_EQ(ReadValue(key.get(), L"", type, back), ERROR_SUCCESS);
    EXPECT_EQ(back, data);
    EXPECT_EQ(RegDeleteValueW(key.get(), L""), ERROR_SUCCESS);
    EXPECT_EQ(ReadValue(key.get(), nullptr, type, back), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, DeleteKeyRefusesAKeyWithSubkeys)
{
    TestKey child = Create(HKEY_CURRENT_USER, L"Software\\Parent\\Child");
    // A key with a subkey cannot be deleted, and after the refusal it can still be opened.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Parent"), ERROR_ACCESS_DENIED);
    TestKey parent;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Parent", 0, KEY_ALL_ACCESS, parent.out()), ERROR_SUCCESS);

    std::vector<BYTE> data = ScalarBytes<std::uint32_t>(1);
    ASSERT_EQ(RegSetValueExW(parent.get(), L"v", 0, REG_DWORD, data.data(), 4), ERROR_SUCCESS);
    // The subkey name is relative to the parent handle and matched without case, as is the full
    // path on the next line.
    EXPECT_EQ(RegDeleteKeyW(parent.get(), L"child"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"software\\parent"), ERROR_SUCCESS);

    // Its values went with it: a key made again under the same name starts empty.
    TestKey again = Create(HKEY_CURRENT_USER, L"Software\\Parent");
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(again.get(), L"v", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // A hive's root stays.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L""), ERROR_ACCESS_DENIED);
}

TEST_F(Registry, HandleToADeletedKeyReportsKeyDeleted)
{
    TestKey stale = Create(HKEY_CURRENT_USER, L"Software\\Doomed");
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Doomed"), ERROR_SUCCESS);
    std::vector<BYTE> data = ScalarBytes<std::uint32_t>(1);
    // Once the key is deleted, every operation through the old handle reports ERROR_KEY_DELETED
    // instead of acting on some other key.
    EXPECT_EQ(RegSetValueExW(stale.get(), L"v", 0, REG_DWORD, data.data(), 4), ERROR_KEY_DELETED);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(stale.get(), L"v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    wchar_t name[16];
    EXPECT_EQ(RegEnumKeyW(stale.get(), 0, name, 16), ERROR_KEY_DELETED);
    TestKey child;
    EXPECT_EQ(RegCreateKeyExW(stale.get(), L"child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, child.out(), nullptr),
              ERROR_KEY_DELETED);

    // A new key of the same name is another key: the old handle stays stale.
    TestKey reborn = Create(HKEY_CURRENT_USER, L"Software\\Doomed");
    EXPECT_EQ(RegQueryValueExW(stale.get(), L"v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegFlushKey(stale.get()), ERROR_KEY_DELETED);
    // The same flush succeeds on the newly made key, so the failure above comes from the old
    // handle's deleted key.
    EXPECT_EQ(RegFlushKey(reborn.get()), ERROR_SUCCESS);
}

TEST_F(Registry, HandlesAreCheckedAndSharedBetweenThreads)
{
    DWORD size = 0;
    // Both a null handle and a made-up value are rejected as invalid handles.
    EXPECT_EQ(RegQueryValueExW(nullptr, L"v", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExW(reinterpret_cast<HKEY>(0x7777), L"v", nullptr, nullptr, nullptr, &size),
              ERROR_INVALID_HANDLE);
    HKEY users = nullptr;
    // HKEY_USERS is refused as a root, reported as an invalid handle.
    EXPECT_EQ(RegOpenKeyExW(HKEY_USERS, L"x", 0, KEY_READ, &users), ERROR_INVALID_HANDLE);

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    LSTATUS fromThread = ERROR_INVALID_FUNCTION;
    // A handle made on one thread is used on another; the join orders the write before the query
    // that follows.
    std::thread([&] {
        std::vector<BYTE> data = ScalarBytes<std::uint32_t>(5);
        fromThread = RegSetValueExW(key, L"v", 0, REG_DWORD, data.data(), 4);
    }).join();
    EXPECT_EQ(fromThread, ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(key, L"v", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // A second close of the same handle fails, as does any later use of it.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExW(key, L"v", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    // Closing a predefined root reports success.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);

    // RegOpenKeyW without a subkey hands back the handle it was given.
    HKEY same = nullptr;
    EXPECT_EQ(RegOpenKeyW(HKEY_CURRENT_USER, nullptr, &same), ERROR_SUCCESS);
    EXPECT_EQ(same, HKEY_CURRENT_USER);
}

TEST_F(Registry, NameLimitsAndMalformedPaths)
{
    TestKey base = Create(HKEY_CURRENT_USER, L"Software\\Limits");
    struct Case {
        std::wstring path;
        LSTATUS expected;
    };
    // Each key name allows 255 characters, and 256 is refused even as a later component. A leading
    // or doubled separator is a bad path. A trailing separator is accepted and names "trailing",
    // while a forward slash is an ordinary character in a name.
    const Case cases[] = {
        {std::wstring(255, L'k'), ERROR_SUCCESS},
        {std::wstring(256, L'k'), ERROR_INVALID_PARAMETER},
        {L"a\\" + std::wstring(256, L'k'), ERROR_INVALID_PARAMETER},
        {L"\\leading", ERROR_BAD_PATHNAME},
        {L"double\\\\separator", ERROR_BAD_PATHNAME},
        {L"trailing\\", ERROR_SUCCESS},
        {L"slash/is/a/name", ERROR_SUCCESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.path));
        TestKey key;
        EXPECT_EQ(RegCreateKeyExW(base.get(), c.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.out(), nullptr),
                  c.expected);
    }
    TestKey slash;
    EXPECT_EQ(RegOpenKeyExW(base.get(), L"slash/is/a/name", 0, KEY_READ, slash.out()), ERROR_SUCCESS);
    TestKey trailing;
    EXPECT_EQ(RegOpenKeyExW(base.get(), L"trailing", 0, KEY_READ, trailing.out()), ERROR_SUCCESS);

    std::vector<BYTE> data = ScalarBytes<std::uint32_t>(1);
    std::wstring longest(16383, L'v');
    // Value names allow up to 16383 characters; one more is refused.
    EXPECT_EQ(RegSetValueExW(base.get(), longest.c_str(), 0, REG_DWORD, data.data(), 4), ERROR_SUCCESS);
    std::wstring tooLong(16384, L'v');
    EXPECT_EQ(RegSetValueExW(base.get(), tooLong.c_str(), 0, REG_DWORD, data.data(), 4), ERROR_INVALID_PARAMETER);
    DWORD longestName = 0;
    ASSERT_EQ(RegQueryInfoKeyW(base.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longestName,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // The longest value name is reported in characters, which is the 16383-character name set
    // above.
    EXPECT_EQ(longestName, 16383u);
}
