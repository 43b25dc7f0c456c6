/*
 * Tests CConfigManager, the accessor for keys below HKEY_LOCAL_MACHINE\Software\Norvale\Corvane,
 * through ConfigManagerFixture. Each test checks three things: the returned status, what lands in
 * the registry as seen by ReadRaw, KeyExists or WriteRaw, and the exact log records produced since
 * a Mark(). A manager must be given a key by OpenKey before any other operation, either a plain
 * subkey or one below a key named from a context record. It then sets, queries and deletes values
 * and keys on that key until CloseKey. The tests also cover the order of the argument checks, the
 * mapping of value types to registry types, and how registry errors become ORSA statuses.
 */
#include "config/ConfigManager.h"

#include "ConfigManagerFixture.h"
#include "os/registry/Hive.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace configtest;

namespace {

using ConfigManagerTest = ConfigManagerFixture;

// A manager in the state a failed allocation of its record leaves it in.
class ManagerWithoutRecord : public CConfigManager {
public:
    // A manager built this way is expected to fail every call with the m_spImpl message at level
    // 6, ahead of any other argument check.
    ManagerWithoutRecord() : CConfigManager(WithoutRecord{}) {}
};

// A context record made byte by byte, the way the platform's library hands it over: only the 32-bit number at
// offset 372 matters here.
ORSA_CLI_CONTEXT ContextNaming(std::uint32_t number)
{
    // Only the number at offset 372 decides the key name; the leading text and the zeroed
    // remainder of the 916 bytes just fill the record.
    std::array<unsigned char, 916> bytes{};
    std::memcpy(bytes.data(), "00000003-0000-0000-0000-000000000001", 36);
    // The number is copied in host byte order; 4000000000 exceeds the signed 32-bit range, so its
    // key name proves it is read as unsigned.
    std::memcpy(bytes.data() + 372, &number, sizeof number);
    ORSA_CLI_CONTEXT context;
    std::memcpy(&context, bytes.data(), bytes.size());
    return context;
}

// Any four-byte payload serves; the tests only check that a DWORD write succeeds or fails.
const DWORD kDword = 0x12345678;

} // namespace

TEST_F(ConfigManagerTest, MissingKeyWithoutCreateIsNotFoundAndLeavesNoKeyOpen)
{
    CConfigManager manager;
    ASSERT_EQ(manager.OpenKey(L"Present", true), ORSA_SUCCESS);
    ASSERT_EQ(manager.SetValue(L"v", CFG_VALUE_TYPE_DWORD, &kDword, sizeof kDword), ORSA_SUCCESS);

    size_t mark = Mark();
    // A failed open also drops the key opened before it, which the QueryValue below confirms.
    EXPECT_EQ(manager.OpenKey(L"Missing", false), ORSA_E_NOT_FOUND);
    auto complaints = ComplaintsSince(mark);
    ASSERT_EQ(complaints.size(), 1u);
    EXPECT_EQ(complaints[0].level, 3u);
    // nStatus=0x2 is the registry's file-not-found status, reported at level 3 together with the
    // subkey.
    EXPECT_EQ(complaints[0].text, "OpenKey, nStatus=0x2, nRet=0xe0e00005, wstrSubKey=Missing");
    EXPECT_FALSE(KeyExists(std::wstring(kCorvane) + L"\\Missing"));

    // The key that was open before has been closed too.
    DWORD size = sizeof kDword;
    // With no key open, the call fails on the missing key rather than on its null arguments.
    EXPECT_EQ(manager.QueryValue(L"v", nullptr, nullptr, &size), ORSA_E_INVALID_ARG);
    EXPECT_TRUE(Logged("m_hKey is empty, call OpenKey first"));
}

TEST_F(ConfigManagerTest, CreatingOpensANewKeyBelowTheProductSettings)
{
    CConfigManager manager;
    size_t mark = Mark();
    // A nested path creates both levels in one call.
    ASSERT_EQ(manager.OpenKey(L"Ui\\Windows", true), ORSA_SUCCESS);
    EXPECT_TRUE(KeyExists(std::wstring(kCorvane) + L"\\Ui\\Windows"));
    bool logged = false;
    for (const auto& record : RecordsSince(mark))
        logged = logged || (record.level == 2 && record.text == "OpenKey, wstrSubKey=Ui\\Windows");
    EXPECT_TRUE(logged);

    // Opening an existing key without the create flag works and is not logged as a creation.
    CConfigManager reader;
    mark = Mark();
    ASSERT_EQ(reader.OpenKey(L"Ui\\Windows", false), ORSA_SUCCESS);
    for (const auto& record : RecordsSince(mark))
        EXPECT_EQ(record.text.find("OpenKey,"), std::string::npos) << record.text;
}

TEST_F(ConfigManagerTest, ContextKeyIsNamedByTheDecimalNumberAtOffset372)
{
    const std::wstring contextKey = std::wstring(kCorvane) + L"\\4000000000";
    ORSA_CLI_CONTEXT context = ContextNaming(4000000000u);
    {
        CConfigManager manager;
        // With a context, the path is the product key, then the decimal context number, then the
        // subkey: Corvane\4000000000\Prefs.
        ASSERT_EQ(manager.OpenKey(&context, L"Prefs", true), ORSA_SUCCESS);
        ASSERT_EQ(manager.SetValue(L"inContext", CFG_VALUE_TYPE_DWORD, &kDword, sizeof kDword), ORSA_SUCCESS);
    }
    RawValue written = ReadRaw(contextKey + L"\\Prefs", L"inContext");
    ASSERT_EQ(written.status, ERROR_SUCCESS);
    EXPECT_EQ(written.type, REG_DWORD);

    // Without a subkey the context's own key is opened; a null subkey counts as empty.
    for (const wchar_t* subKey : {L"", static_cast<const wchar_t*>(nullptr)}) {
        CConfigManager manager;
        // An empty or null subkey opens the numbered key itself, so "top" lands directly under
        // Corvane\4000000000.
        ASSERT_EQ(manager.OpenKey(&context, subKey, false), ORSA_SUCCESS);
        ASSERT_EQ(manager.SetValue(L"top", CFG_VALUE_TYPE_DWORD, &kDword, sizeof kDword), ORSA_SUCCESS);
        EXPECT_EQ(ReadRaw(contextKey, L"top").status, ERROR_SUCCESS);
    }

    // The context is copied: changing the caller's record afterwards changes nothing.
    CConfigManager manager;
    ORSA_CLI_CONTEXT changing = ContextNaming(7);
    ASSERT_EQ(manager.OpenKey(&changing, L"Seven", true), ORSA_SUCCESS);
    // Overwriting the record after OpenKey must not move later writes: they still land under
    // \7\Seven.
    changing = ContextNaming(8);
    ASSERT_EQ(manager.SetValue(L"x", CFG_VALUE_TYPE_DWORD, &kDword, sizeof kDword), ORSA_SUCCESS);
    EXPECT_EQ(ReadRaw(std::wstring(kCorvane) + L"\\7\\Seven", L"x").status, ERROR_SUCCESS);

    size_t mark = Mark();
    // A null context is refused at level 6 before the subkey is looked at.
    EXPECT_EQ(manager.OpenKey(static_cast<const ORSA_CLI_CONTEXT*>(nullptr), L"Prefs", true), ORSA_E_INVALID_ARG);
    auto complaints = ComplaintsSince(mark);
    ASSERT_EQ(complaints.size(), 1u);
    EXPECT_EQ(complaints[0].level, 6u);
    EXPECT_EQ(complaints[0].text, "pctxContext nullity checking fail, it may caused by incorrect usage.");
    // A refused context leaves the open key as it was.
    EXPECT_EQ(manager.SetValue(L"y", CFG_VALUE_TYPE_DWORD, &kDword, sizeof kDword), ORSA_SUCCESS);
}

TEST_F(ConfigManagerTest, QueryWithoutBufferGivesSizeAndType)
{
    CConfigManager manager;
    ASSERT_EQ(manager.OpenKey(L"Sizes", true), ORSA_SUCCESS);
    const std::wstring text = L"Corvane window";
    // The terminator is included: 14 characters plus L'\0' make 15 × sizeof(wchar_t) bytes.
    std::vector<BYTE> bytes = WideBytes(std::wstring_view(text.c_str(), text.size() + 1));
    ASSERT_EQ(manager.SetValue(L"title", CFG_VALUE_TYPE_STRING, bytes.data(), static_cast<DWORD>(bytes.size())),
              ORSA_SUCCESS);

    std::uint32_t type = 99;
    DWORD size = 0;
    // A null buffer with a size pointer returns the stored size and type without copying data.
    ASSERT_EQ(manager.QueryValue(L"title", &type, nullptr, &size), ORSA_SUCCESS);
    EXPECT_EQ(type, CFG_VALUE_TYPE_STRING);
    EXPECT_EQ(size, bytes.size());

    // Second call: the data itself.
    std::vector<BYTE> read(size);
    type = 99;
    ASSERT_EQ(manager.QueryValue(L"title", &type, read.data(), &size), ORSA_SUCCESS);
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(type, CFG_VALUE_TYPE_STRING);

    // A short buffer is a failure of the registry call (more data), reported with the size needed.
    DWORD shortSize = size - 1;
    size_t mark = Mark();
    // One byte short: the registry's more-data status 0xea maps to ORSA_E_FAIL, and shortSize is
    // rewritten to the full size.
    EXPECT_EQ(manager.QueryValue(L"title", &type, read.data(), &shortSize), ORSA_E_FAIL);
    EXPECT_EQ(shortSize, bytes.size());
    auto complaints = ComplaintsSince(mark);
    ASSERT_EQ(complaints.size(), 1u);
    EXPECT_EQ(complaints[0].level, 3u);
    EXPECT_EQ(complaints[0].text, "QueryValue, nStatus=0xea, nRet=0xe0ff0001, ValueName=title, SubKey=Sizes");

    // Neither buffer nor size: only whether the value exists.
    EXPECT_EQ(manager.QueryValue(L"title", &type, nullptr, nullptr), ORSA_SUCCESS);
    // A null buffer and a null size only test whether the value exists; an absent value gives
    // ORSA_E_NOT_FOUND.
    EXPECT_EQ(manager.QueryValue(L"absent", &type, nullptr, nullptr), ORSA_E_NOT_FOUND);
}

TEST_F(ConfigManagerTest, ValueTypesMapToRegistryTypesAndBack)
{
    struct Case {
        std::uint32_t valueType;
        DWORD registryType;      // what lands in the registry
        std::uint32_t readsBack; // the value type a query gives
        std::vector<BYTE> data;
    };
    const std::uint64_t qword = 0x0102030405060708ull;
    std::vector<BYTE> qwordBytes(sizeof qword);
    std::memcpy(qwordBytes.data(), &qword, sizeof qword);
    std::vector<BYTE> dwordBytes(sizeof kDword);
    std::memcpy(dwordBytes.data(), &kDword, sizeof kDword);
    // Value types 0 to 5 map to REG_NONE, REG_BINARY, REG_SZ, REG_MULTI_SZ, REG_DWORD and
    // REG_QWORD, and each reads back as the same type with unchanged bytes.
    const Case cases[] = {
        {0, REG_NONE, 0, {1, 2, 3}},
        {1, REG_BINARY, 1, {0x00, 0xFF, 0x7F}},
        {2, REG_SZ, 2, WideBytes(std::wstring_view(L"text\0", 5))},
        {3, REG_MULTI_SZ, 3, WideBytes(std::wstring_view(L"a\0bc\0\0", 6))},
        {4, REG_DWORD, 4, dwordBytes},
        {5, REG_QWORD, 5, qwordBytes},
        // A value type the accessor does not know is stored without a type.
        {6, REG_NONE, 0, {9}},
        {0xFFFFFFFFu, REG_NONE, 0, {9}},
    };
    CConfigManager manager;
    ASSERT_EQ(manager.OpenKey(L"Types", true), ORSA_SUCCESS);
    for (const Case& c : cases) {
        // Each case gets its own value name, e.g. "type4" for the DWORD, so no case overwrites
        // another.
        std::wstring name = L"type" + std::to_wstring(c.valueType);
        SCOPED_TRACE(c.valueType);
        ASSERT_EQ(manager.SetValue(name.c_str(), c.valueType, c.data.data(), static_cast<DWORD>(c.data.size())),
                  ORSA_SUCCESS);
        RawValue raw = ReadRaw(std::wstring(kCorvane) + L"\\Types", name);
        ASSERT_EQ(raw.status, ERROR_SUCCESS);
        EXPECT_EQ(raw.type, c.registryType);
        EXPECT_EQ(raw.data, c.data);

        std::uint32_t type = 99;
        // The buffer is exactly the stored size, so any size mismatch would fail the query.
        std::vector<BYTE> read(c.data.size());
        DWORD size = static_cast<DWORD>(read.size());
        ASSERT_EQ(manager.QueryValue(name.c_str(), &type, read.data(), &size), ORSA_SUCCESS);
        EXPECT_EQ(type, c.readsBack);
        EXPECT_EQ(read, c.data);
    }

    // Registry types the accessor has no value type for read back as type 0.
    const std::wstring path = std::wstring(kCorvane) + L"\\Types";
    // These values are written around the manager, with registry types it never produces itself.
    ASSERT_EQ(WriteRaw(path, L"expand", REG_EXPAND_SZ, WideBytes(std::wstring_view(L"%TEMP%\0", 7))), ERROR_SUCCESS);
    ASSERT_EQ(WriteRaw(path, L"bigEndian", REG_DWORD_BIG_ENDIAN, {0, 0, 0, 1}), ERROR_SUCCESS);
    for (const wchar_t* name : {L"expand", L"bigEndian"}) {
        std::uint32_t type = 99;
        DWORD size = 0;
        // A query must still succeed on these values; only the reported type falls back to 0.
        ASSERT_EQ(manager.QueryValue(name, &type, nullptr, &size), ORSA_SUCCESS);
        EXPECT_EQ(type, 0u) << name;
    }
}

TEST_F(ConfigManagerTest, EveryOperationBeforeOpenKeyAsksForOpenKey)
{
    CConfigManager manager;
    DWORD size = 0;
    std::vector<BYTE> buffer(16);
    // Every call is otherwise well formed, with a non-null size and XML text, so the closed key is
    // the only fault left to report.
    const std::vector<std::pair<const char*, std::function<ORSA_STATUS()>>> operations = {
        {"SetValue", [&] { return manager.SetValue(L"v", CFG_VALUE_TYPE_DWORD, &kDword, sizeof kDword); }},
        {"QueryValue", [&] { size = 16; return manager.QueryValue(L"v", nullptr, buffer.data(), &size); }},
        {"DeleteKey", [&] { return manager.DeleteKey(L"k"); }},
        {"DeleteValue", [&] { return manager.DeleteValue(L"v"); }},
        {"ExportUtf8XML", [&] { return manager.ExportUtf8XML(nullptr, &size, false); }},
        {"ImportUtf8XML", [&] { return manager.ImportUtf8XML("<x/>", false); }},
    };
    auto checkAll = [&](const char* when) {
        for (const auto& [name, call] : operations) {
            size_t mark = Mark();
            // Each refusal must log exactly one level-5 record asking for OpenKey.
            EXPECT_EQ(call(), ORSA_E_INVALID_ARG) << name << " " << when;
            auto complaints = ComplaintsSince(mark);
            ASSERT_EQ(complaints.size(), 1u) << name << " " << when;
            EXPECT_EQ(complaints[0].text, "m_hKey is empty, call OpenKey first") << name;
            EXPECT_EQ(complaints[0].level, 5u) << name;
        }
    };
    checkAll("before any OpenKey");
    ASSERT_EQ(manager.OpenKey(L"Open", true), ORSA_SUCCESS);
    // CloseKey returns the manager to the state it had before any OpenKey.
    ASSERT_EQ(manager.CloseKey(), ORSA_SUCCESS);
    checkAll("after CloseKey");
    // Closing again when nothing is open is no failure.
    EXPECT_EQ(manager.CloseKey(), ORSA_SUCCESS);
}

// Which message wins when several arguments are wrong at once.
TEST_F(ConfigManagerTest, ArgumentChecksComeInTheirOrder)
{
    CConfigManager closed;
    CConfigManager open;
    ManagerWithoutRecord broken;
    ASSERT_EQ(open.OpenKey(L"Checks", true), ORSA_SUCCESS);
    BYTE data[4] = {};
    const wchar_t* const none = nullptr;

    const std::string noRecord = "m_spImpl nullity checking fail, it may caused by incorrect usage.";
    const std::string nullName = "pwszValueName nullity checking fail, it may caused by incorrect usage.";
    const std::string nullData = "pvData nullity checking fail, it may caused by incorrect usage.";
    const std::string noKey = "m_hKey is empty, call OpenKey first";
    const std::string emptyName = "pwszValueName is empty";
    const std::string noSize = "the pcbData parameter can be NULL only if pvData is NULL";
    const std::string emptySubKey = "pwszSubKey is empty";
    const std::string nullSize = "pcbData nullity checking fail, it may caused by incorrect usage.";
    const std::string nullXml = "pszXml nullity checking fail, it may caused by incorrect usage.";

    struct Case {
        const char* what;
        std::function<ORSA_STATUS()> call;
        std::string message;
        std::uint32_t level;
    };
    // The cases show this order: the record check comes first. For SetValue, null name and null
    // data (level 6) come before the key check. QueryValue checks a null name before the key, but
    // an empty name and a missing size only after it. DeleteKey checks the key first and treats a
    // null subkey as empty. DeleteValue checks the key before a null name. Export checks a null
    // size, and Import null text, before the key.
    const Case cases[] = {
        {"SetValue: no record, null name, null data", [&] { return broken.SetValue(none, 4, nullptr, 4); }, noRecord, 6},
        {"SetValue: null name, null data, no key", [&] { return closed.SetValue(none, 4, nullptr, 4); }, nullName, 6},
        {"SetValue: null data, no key", [&] { return closed.SetValue(L"v", 4, nullptr, 4); }, nullData, 6},
        {"SetValue: null data, key open", [&] { return open.SetValue(L"v", 4, nullptr, 4); }, nullData, 6},
        {"QueryValue: no record, null name", [&] { return broken.QueryValue(none, nullptr, data, nullptr); }, noRecord, 6},
        {"QueryValue: null name, no key", [&] { return closed.QueryValue(none, nullptr, data, nullptr); }, nullName, 6},
        {"QueryValue: empty name, no key, no size", [&] { return closed.QueryValue(L"", nullptr, data, nullptr); }, noKey, 5},
        {"QueryValue: empty name, no size", [&] { return open.QueryValue(L"", nullptr, data, nullptr); }, emptyName, 5},
        {"QueryValue: data without size", [&] { return open.QueryValue(L"v", nullptr, data, nullptr); }, noSize, 5},
        {"DeleteKey: no record, null subkey", [&] { return broken.DeleteKey(none); }, noRecord, 6},
        {"DeleteKey: null subkey, no key", [&] { return closed.DeleteKey(none); }, noKey, 5},
        {"DeleteKey: null subkey", [&] { return open.DeleteKey(none); }, emptySubKey, 5},
        {"DeleteKey: empty subkey", [&] { return open.DeleteKey(L""); }, emptySubKey, 5},
        {"DeleteValue: no record, null name", [&] { return broken.DeleteValue(none); }, noRecord, 6},
        {"DeleteValue: null name, no key", [&] { return closed.DeleteValue(none); }, noKey, 5},
        {"DeleteValue: null name", [&] { return open.DeleteValue(none); }, nullName, 6},
        {"DeleteValue: empty name", [&] { return open.DeleteValue(L""); }, emptyName, 5},
        {"Export: no record, null size", [&] { return broken.ExportUtf8XML(nullptr, nullptr, false); }, noRecord, 6},
        {"Export: null size, no key", [&] { return closed.ExportUtf8XML(nullptr, nullptr, false); }, nullSize, 6},
        {"Import: null text, no key", [&] { return closed.ImportUtf8XML(nullptr, false); }, nullXml, 6},
        {"OpenKey: no record", [&] { return broken.OpenKey(L"x", true); }, noRecord, 6},
        {"OpenKey with context: no record, null context",
         [&] { return broken.OpenKey(static_cast<const ORSA_CLI_CONTEXT*>(nullptr), L"x", true); }, noRecord, 6},
        {"CloseKey: no record", [&] { return broken.CloseKey(); }, noRecord, 6},
        {"Import: no record", [&] { return broken.ImportUtf8XML("<x/>", false); }, noRecord, 6},
    };
    for (const Case& c : cases) {
        size_t mark = Mark();
        EXPECT_EQ(c.call(), ORSA_E_INVALID_ARG) << c.what;
        auto complaints = ComplaintsSince(mark);
        ASSERT_EQ(complaints.size(), 1u) << c.what;
        EXPECT_EQ(complaints[0].text, c.message) << c.what;
        EXPECT_EQ(complaints[0].level, c.level) << c.what;
        // Every complaint is logged under the "utilConfiguration" module that the fixture
        // captures.
        EXPECT_EQ(complaints[0].module, "utilConfiguration") << c.what;
    }
}

TEST_F(ConfigManagerTest, AccessDeniedOnAnAdministratorKey)
{
    const std::wstring locked = std::wstring(kCorvane) + L"\\Locked";
    {
        std::shared_ptr<os::registry::Hive> hive;
        // The key, a child and a value are set up through the hive file itself, and the hive is
        // released at the end of the block before any manager uses it.
        ASSERT_EQ(os::registry::Hive::Open(Layout().MachineHive(), hive), ERROR_SUCCESS);
        ASSERT_EQ(hive->CreateKey(locked.c_str()), ERROR_SUCCESS);
        ASSERT_EQ(hive->CreateKey((locked + L"\\Child").c_str()), ERROR_SUCCESS);
        const DWORD one = 1;
        ASSERT_EQ(hive->SetValue(locked.c_str(), L"kept", REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one),
                  ERROR_SUCCESS);
        ASSERT_EQ(hive->MarkForAdministrators(locked.c_str()), ERROR_SUCCESS);
    }
    // The variable is removed before the manager below opens the locked key.
    unsetenv("PANEHOST_ELEVATED");

    // Everyone may read the key, so opening it works; changing it does not.
    CConfigManager manager;
    ASSERT_EQ(manager.OpenKey(L"Locked", false), ORSA_SUCCESS);
    DWORD value = 0;
    DWORD size = sizeof value;
    EXPECT_EQ(manager.QueryValue(L"kept", nullptr, &value, &size), ORSA_SUCCESS);
    EXPECT_EQ(value, 1u);

    size_t mark = Mark();
    // nStatus=0x5, the registry's access-denied status, maps to ORSA_E_ACCESS_DENIED rather than
    // to a general failure.
    EXPECT_EQ(manager.SetValue(L"new", CFG_VALUE_TYPE_DWORD, &kDword, sizeof kDword), ORSA_E_ACCESS_DENIED);
    auto complaints = ComplaintsSince(mark);
    ASSERT_EQ(complaints.size(), 1u);
    EXPECT_EQ(complaints[0].text, "SetValue, nStatus=0x5, pwszValueName=new, nRet=0xe0ff000b");
    EXPECT_EQ(complaints[0].level, 3u);

    mark = Mark();
    EXPECT_EQ(manager.DeleteValue(L"kept"), ORSA_E_ACCESS_DENIED);
    EXPECT_EQ(manager.DeleteKey(L"Child"), ORSA_E_ACCESS_DENIED);
    complaints = ComplaintsSince(mark);
    ASSERT_EQ(complaints.size(), 2u);
    EXPECT_EQ(complaints[0].text, "DeleteValue, nStatus=0x5, pwszValueName=kept, nRet=0xe0ff000b");
    EXPECT_EQ(complaints[1].text, "DeleteKey, nStatus=0x5, pwszSubKey=Child, nRet=0xe0ff000b");
    // Both refused deletions left the value and the child in place.
    EXPECT_EQ(ReadRaw(locked, L"kept").status, ERROR_SUCCESS);
    EXPECT_TRUE(KeyExists(locked + L"\\Child"));

    CConfigManager creator;
    // Creating a key below the locked one is refused too, and no key is left behind.
    EXPECT_EQ(creator.OpenKey(L"Locked\\New", true), ORSA_E_ACCESS_DENIED);
    EXPECT_FALSE(KeyExists(locked + L"\\New"));
}

TEST_F(ConfigManagerTest, OtherRegistryErrorsAreGeneralFailures)
{
    CConfigManager manager;
    ASSERT_EQ(manager.OpenKey(L"Errors", true), ORSA_SUCCESS);
    // String data must be whole characters: three bytes are refused (invalid parameter).
    const BYTE threeBytes[3] = {'a', 0, 0};
    size_t mark = Mark();
    // nStatus=0x57 is the registry's invalid-parameter status, which falls through to ORSA_E_FAIL.
    EXPECT_EQ(manager.SetValue(L"odd", CFG_VALUE_TYPE_STRING, threeBytes, 3), ORSA_E_FAIL);
    auto complaints = ComplaintsSince(mark);
    ASSERT_EQ(complaints.size(), 1u);
    EXPECT_EQ(complaints[0].text, "SetValue, nStatus=0x57, pwszValueName=odd, nRet=0xe0ff0001");

    // The open key deleted behind the manager's back: every use of its handle fails.
    CConfigManager other;
    // An empty subkey opens the product key itself, from which Errors can be deleted.
    ASSERT_EQ(other.OpenKey(L"", false), ORSA_SUCCESS);
    ASSERT_EQ(other.DeleteKey(L"Errors"), ORSA_SUCCESS);
    // The first manager still holds a handle to the deleted key, so the write fails with
    // ORSA_E_FAIL.
    EXPECT_EQ(manager.SetValue(L"v", CFG_VALUE_TYPE_DWORD, &kDword, sizeof kDword), ORSA_E_FAIL);

    // Missing things are "not found".
    EXPECT_EQ(other.DeleteKey(L"Errors"), ORSA_E_NOT_FOUND);
    // A missing key or value maps to ORSA_E_NOT_FOUND rather than to ORSA_E_FAIL.
    EXPECT_EQ(other.DeleteValue(L"absent"), ORSA_E_NOT_FOUND);
}

TEST_F(ConfigManagerTest, DeleteRemovesKeysAndValuesAndLogsTheOutcome)
{
    CConfigManager manager;
    ASSERT_EQ(manager.OpenKey(L"Parent\\Child", true), ORSA_SUCCESS);
    // The second OpenKey replaces the first, so the calls below act on Parent.
    ASSERT_EQ(manager.OpenKey(L"Parent", false), ORSA_SUCCESS);
    ASSERT_EQ(manager.SetValue(L"gone", CFG_VALUE_TYPE_DWORD, &kDword, sizeof kDword), ORSA_SUCCESS);

    size_t mark = Mark();
    EXPECT_EQ(manager.DeleteValue(L"gone"), ORSA_SUCCESS);
    EXPECT_EQ(manager.DeleteKey(L"Child"), ORSA_SUCCESS);
    EXPECT_TRUE(ComplaintsSince(mark).empty());
    std::vector<std::string> texts;
    for (const auto& record : RecordsSince(mark)) {
        if (record.text.rfind("Delete", 0) == 0) {
            EXPECT_EQ(record.level, 2u);
            texts.push_back(record.text);
        }
    }
    // Successful deletions log at level 2 with nStatus=0 and the success code; the rfind filter
    // keeps only records that start with "Delete".
    EXPECT_EQ(texts, (std::vector<std::string>{"DeleteValue, nStatus=0, pwszValueName=gone, nRet=0x20ff0000",
                                               "DeleteKey, nStatus=0, pwszSubKey=Child, nRet=0x20ff0000"}));
    EXPECT_EQ(ReadRaw(std::wstring(kCorvane) + L"\\Parent", L"gone").status, static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(KeyExists(std::wstring(kCorvane) + L"\\Parent\\Child"));
    EXPECT_TRUE(KeyExists(std::wstring(kCorvane) + L"\\Parent"));
}

TEST_F(ConfigManagerTest, OperationsTheManagerDoesNotOffer)
{
    CConfigManager manager;
    IConfigurationAccessor& accessor = manager;
    size_t mark = Mark();
    // Called through the interface on the manager itself, attaching is refused with one complaint,
    // while Refresh simply succeeds.
    EXPECT_EQ(accessor.AttachConfigManager(&manager), ORSA_E_NOT_SUPPORTED);
    auto complaints = ComplaintsSince(mark);
    ASSERT_EQ(complaints.size(), 1u);
    EXPECT_EQ(complaints[0].text, "do not provide this API to configuration manager itself");
    EXPECT_EQ(accessor.Refresh(), ORSA_SUCCESS);
}
