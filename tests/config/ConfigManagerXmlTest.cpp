/*
 * Tests the XML export and import of CConfigManager against the live registry. Sample trees are
 * written with raw registry calls, exported through the two-call size-then-text interface, and
 * then either parsed with TinyXML or imported under another key and compared with a direct
 * recursive read of the registry. The helpers in the anonymous namespace build sample trees, read
 * trees back into a comparable map, and produce expected hexadecimal text. The tests cover
 * document shape, byte-for-byte round trips, the context form, buffer sizing, rejection of
 * malformed or overly deep documents, and use from several threads. Every test writes below
 * kCorvane and inspects log records through the fixture's Mark, ComplaintsSince and Logged.
 */
#include "config/ConfigManager.h"

#include "ConfigManagerFixture.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace configtest;

namespace {

using ConfigManagerXmlTest = ConfigManagerFixture;

// One registry value as enumerated: its name, its registry type code and its raw bytes. The
// defaulted equality compares all three, so a round trip must keep the type and every byte, not
// just the meaning.
struct ValueEntry {
    std::wstring name;
    DWORD type;
    std::vector<BYTE> data;
    bool operator==(const ValueEntry&) const = default;
};

// Everything below a key, read straight from the registry: the values of each key (by path relative to the
// key) in enumeration order, and which keys exist.
struct Tree {
    // Keyed by path relative to the walked key: L"" is the key itself and deeper keys look like
    // L"\\Alpha\\Deeper". The map orders the keys, but each vector keeps enumeration order, so
    // equality also requires the same value order.
    std::map<std::wstring, std::vector<ValueEntry>> keys;
    bool operator==(const Tree&) const = default;
};

// Opens path under HKEY_LOCAL_MACHINE for reading, records its values, then recurses into each
// subkey with both paths extended by the same segment. An ASSERT failure returns only from the
// current call, so the callers continue with what was gathered while the test is still marked
// failed.
void ReadTree(const std::wstring& path, const std::wstring& relative, Tree& tree)
{
    RawKey key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.out()), ERROR_SUCCESS);
    // Taken before any value is read, so a key with no values still gets an entry. The sample's
    // Empty key is counted this way.
    std::vector<ValueEntry>& values = tree.keys[relative];
    // On the heap: the walk recurses once per level, and trees run hundreds of levels deep.
    std::vector<wchar_t> nameBuffer(16384);
    wchar_t* name = nameBuffer.data();
    for (DWORD index = 0;; ++index) {
        // Reset on every round because RegEnumValueW overwrites it with the returned name's length
        // in characters, without the terminator. 16384 matches the buffer's size.
        DWORD nameLength = 16384;
        DWORD type = 0;
        DWORD size = 0;
        // The data pointer is null, so this call returns only the name, the type and the size. The
        // bytes come from ReadRaw below.
        LSTATUS status = RegEnumValueW(key.get(), index, name, &nameLength, nullptr, &type, nullptr, &size);
        if (status == static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS))
            break;
        ASSERT_EQ(status, ERROR_SUCCESS);
        // The name is bounded by the enumerated length, so the key's default value comes through
        // as an empty name.
        RawValue value = ReadRaw(path, std::wstring(name, nameLength));
        ASSERT_EQ(value.status, ERROR_SUCCESS);
        values.push_back({std::wstring(name, nameLength), value.type, value.data});
    }
    for (DWORD index = 0;; ++index) {
        wchar_t name[261];
        // RegEnumKeyW takes the buffer size in characters: 261 holds a 255-character key name plus
        // its terminator.
        LSTATUS status = RegEnumKeyW(key.get(), index, name, 261);
        if (status == static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS))
            break;
        ASSERT_EQ(status, ERROR_SUCCESS);
        // Extending the absolute path (e.g. Source\Alpha) and the relative one (\Alpha) together
        // makes trees under different roots compare equal.
        ReadTree(path + L"\\" + name, relative + L"\\" + name, tree);
    }
}

// Starts the walk with an empty relative path, so the walked key itself is the L"" entry.
Tree TreeOf(const std::wstring& path)
{
    Tree tree;
    ReadTree(path, L"", tree);
    return tree;
}

// Copies the object's bytes in memory order; on Windows this gives numbers their little-endian
// layout for WriteRaw.
std::vector<BYTE> Bytes(const void* data, size_t size)
{
    std::vector<BYTE> bytes(size);
    std::memcpy(bytes.data(), data, size);
    return bytes;
}

// A tree with a value of every type (and of size 0, and the key's default value), names that need escaping in
// XML, and keys three levels deep.
void BuildSampleTree(const std::wstring& path)
{
    std::vector<BYTE> everyByte(256);
    for (int i = 0; i < 256; ++i)
        everyByte[static_cast<size_t>(i)] = static_cast<BYTE>(i);
    const DWORD dword = 0x12345678;
    const std::uint64_t qword = 0xFEDCBA9876543210ull;
    // An empty name writes the key's default value. The eight-character view includes the
    // terminator among the bytes, so the stored size is 16, as DocumentShape expects.
    ASSERT_EQ(WriteRaw(path, L"", REG_SZ, WideBytes(std::wstring_view(L"default\0", 8))), ERROR_SUCCESS);
    ASSERT_EQ(WriteRaw(path, L"none", REG_NONE, {0xAB, 0xCD}), ERROR_SUCCESS);
    ASSERT_EQ(WriteRaw(path, L"binary", REG_BINARY, everyByte), ERROR_SUCCESS);
    ASSERT_EQ(WriteRaw(path, L"empty", REG_BINARY, {}), ERROR_SUCCESS);
    ASSERT_EQ(WriteRaw(path, L"text", REG_SZ, WideBytes(std::wstring_view(L"Fen\u00EAtre \u00AB\u4E2D\U0001F600\u00BB\0", 13))),
              ERROR_SUCCESS);
    // REG_MULTI_SZ data: two strings, each ending in a null, then the closing empty string. That
    // is nine UTF-16 units, 18 bytes.
    ASSERT_EQ(WriteRaw(path, L"multi", REG_MULTI_SZ, WideBytes(std::wstring_view(L"one\0two\0\0", 9))), ERROR_SUCCESS);
    ASSERT_EQ(WriteRaw(path, L"dword", REG_DWORD, Bytes(&dword, sizeof dword)), ERROR_SUCCESS);
    ASSERT_EQ(WriteRaw(path, L"qword", REG_QWORD, Bytes(&qword, sizeof qword)), ERROR_SUCCESS);
    // The name holds every character that XML escapes in attribute values, so the export must
    // escape them and the import must restore them.
    ASSERT_EQ(WriteRaw(path, L"<&\"quoted\" 'name'>", REG_DWORD, Bytes(&dword, sizeof dword)), ERROR_SUCCESS);
    ASSERT_EQ(WriteRaw(path + L"\\Alpha", L"a", REG_DWORD, Bytes(&dword, sizeof dword)), ERROR_SUCCESS);
    ASSERT_EQ(WriteRaw(path + L"\\Alpha\\Deeper\\Deepest", L"d", REG_BINARY, {1, 2, 3}), ERROR_SUCCESS);
    ASSERT_EQ(WriteRaw(path + L"\\Alpha\\Deeper", L"between", REG_BINARY, {4}), ERROR_SUCCESS);
    ASSERT_EQ(WriteRaw(path + L"\\Beta & Gamma", L"b", REG_BINARY, {5}), ERROR_SUCCESS);
    // Key and value names outside ASCII must survive being carried as UTF-8 in the document and
    // written back.
    ASSERT_EQ(WriteRaw(path + L"\\Alpha\\Cl\u00E9 \u4E2D", L"\u00E9t\u00E9", REG_BINARY, {6}), ERROR_SUCCESS);
    RawKey emptyKey;
    // Created with no values and no subkeys, so it must survive the round trip as a Key element
    // with nothing below it.
    ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, (path + L"\\Empty").c_str(), emptyKey.out()), ERROR_SUCCESS);
}

// Both calls of the export: the size, then the text.
ORSA_STATUS Export(CConfigManager& manager, bool withContext, std::string& xml)
{
    // A null buffer asks only for the size, which comes back including the terminating null.
    DWORD size = 0;
    if (ORSA_STATUS status = manager.ExportUtf8XML(nullptr, &size, withContext); status != ORSA_SUCCESS)
        return status;
    // Filled with '#', so the check below can tell whether the export wrote its own terminator.
    std::vector<char> buffer(size, '#');
    if (ORSA_STATUS status = manager.ExportUtf8XML(buffer.data(), &size, withContext); status != ORSA_SUCCESS)
        return status;
    // The second call must report the same size and put the null exactly at the last byte.
    // Anything else is treated as a failed export.
    if (size != buffer.size() || buffer.back() != '\0')
        return ORSA_E_FAIL;
    // assign stops at the first null, so a null inside the text would shorten xml and break later
    // comparisons.
    xml.assign(buffer.data());
    return ORSA_SUCCESS;
}

// Every context in these tests has the same identifier and differs only by number. The tests find
// a context's keys under kCorvane\<number>, e.g. kCorvane\42\Prefs for Context(42).
ORSA_CLI_CONTEXT Context(std::uint32_t number)
{
    ORSA_CLI_CONTEXT context{};
    std::memcpy(context.szContextID, "00000003-0000-0000-0000-000000000002", 36);
    context.uiConfigurationKey = number;
    return context;
}

// Two upper-case hexadecimal digits per byte.
std::string Hex(const std::vector<BYTE>& bytes)
{
    std::string text;
    char pair[3];
    for (BYTE byte : bytes) {
        // %02X gives two upper-case digits with a leading zero, e.g. 0x0A becomes "0A". pair also
        // holds the terminator.
        std::snprintf(pair, sizeof pair, "%02X", byte);
        text += pair;
    }
    return text;
}

// UTF-16LE text as upper-case hexadecimal pairs.
std::string Utf16Hex(std::u16string_view text)
{
    std::vector<BYTE> bytes;
    for (char16_t unit : text) {
        // Low byte first, e.g. u'A' (0x0041) becomes 41 00, the byte order the registry stores for
        // UTF-16 text.
        bytes.push_back(static_cast<BYTE>(unit & 0xFF));
        bytes.push_back(static_cast<BYTE>(unit >> 8));
    }
    return Hex(bytes);
}

// Returns the first Key child whose name attribute equals name exactly, or nullptr. Key children
// without a name are skipped. parent must not be null.
const TiXmlElement* ChildKey(const TiXmlElement* parent, const std::string& name)
{
    for (const TiXmlElement* child = parent->FirstChildElement("Key"); child; child = child->NextSiblingElement("Key")) {
        if (child->Attribute("name") && name == child->Attribute("name"))
            return child;
    }
    return nullptr;
}

// Returns "(missing)" for a null element or an absent attribute, so a missing attribute shows up
// as a readable mismatch in the comparison.
std::string Attr(const TiXmlElement* element, const char* name)
{
    const char* value = element ? element->Attribute(name) : nullptr;
    return value ? value : "(missing)";
}

} // namespace

TEST_F(ConfigManagerXmlTest, ExportThenImportReproducesTheTreeByteForByte)
{
    // Source lies directly below kCorvane, so OpenKey(L"Source") without a context opens this same
    // key.
    const std::wstring source = std::wstring(kCorvane) + L"\\Source";
    BuildSampleTree(source);

    CConfigManager exporter;
    ASSERT_EQ(exporter.OpenKey(L"Source", false), ORSA_SUCCESS);
    std::string xml;
    ASSERT_EQ(Export(exporter, false, xml), ORSA_SUCCESS);

    CConfigManager importer;
    ASSERT_EQ(importer.OpenKey(L"Target", true), ORSA_SUCCESS);
    // Imported without the context form, so the keys below the document's top key land under the
    // open Target key.
    ASSERT_EQ(importer.ImportUtf8XML(xml.c_str(), false), ORSA_SUCCESS) << xml;

    Tree expected = TreeOf(source);
    // Seven keys: Source itself, Alpha, Alpha\Deeper, Alpha\Deeper\Deepest, Alpha\Clé 中, Beta &
    // Gamma and Empty. This guards against a failed BuildSampleTree leaving both trees trivially
    // equal.
    ASSERT_EQ(expected.keys.size(), 7u);
    EXPECT_TRUE(TreeOf(std::wstring(kCorvane) + L"\\Target") == expected) << xml;

    // Importing again over what is there changes nothing.
    ASSERT_EQ(importer.ImportUtf8XML(xml.c_str(), false), ORSA_SUCCESS);
    EXPECT_TRUE(TreeOf(std::wstring(kCorvane) + L"\\Target") == expected);
}

TEST_F(ConfigManagerXmlTest, DocumentShape)
{
    const std::wstring source = std::wstring(kCorvane) + L"\\Source";
    BuildSampleTree(source);
    // Added only in this test; the case list below expects this value exported as type 0 with its
    // eight bytes intact.
    ASSERT_EQ(WriteRaw(source, L"expand", REG_EXPAND_SZ, WideBytes(std::wstring_view(L"%X%\0", 4))), ERROR_SUCCESS);
    CConfigManager exporter;
    ASSERT_EQ(exporter.OpenKey(L"Source", false), ORSA_SUCCESS);
    std::string xml;
    ASSERT_EQ(Export(exporter, false, xml), ORSA_SUCCESS);

    TiXmlDocument document;
    document.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
    ASSERT_FALSE(document.Error()) << document.ErrorDesc();
    const TiXmlElement* root = document.RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Value(), "ProductAdapterConfigurationManager");
    // The import compares the version as a number: "1.6" passes, while 1.5, 2 and a missing
    // version are refused (see InvalidDocumentsAreRejected).
    EXPECT_EQ(Attr(root, "version"), "1.600000");

    const TiXmlElement* top = root->FirstChildElement("Key");
    ASSERT_NE(top, nullptr);
    // attribute 1 marks a key element and 2 a value element, as the order list below shows.
    EXPECT_EQ(Attr(top, "attribute"), "1");
    // The top element names the configuration root, not the open key Source. Source's contents
    // hang directly below it.
    EXPECT_EQ(Attr(top, "name"), "Software\\Norvale\\Corvane");
    EXPECT_EQ(top->NextSiblingElement(), nullptr);

    // The open key's values hang directly below the top key, in enumeration order and before any subkey.
    std::vector<std::string> order;
    for (const TiXmlElement* child = top->FirstChildElement("Key"); child; child = child->NextSiblingElement("Key"))
        order.push_back(Attr(child, "attribute") + ":" + Attr(child, "name"));
    // The key's default value appears as an empty name, "2:".
    EXPECT_EQ(order, (std::vector<std::string>{"2:", "2:none", "2:binary", "2:empty", "2:text", "2:multi", "2:dword",
                                               "2:qword", "2:<&\"quoted\" 'name'>", "2:expand", "1:Alpha",
                                               "1:Beta & Gamma", "1:Empty"}));

    struct Case {
        const char* name;
        const char* type;
        const char* size;
        std::string text;
    };
    std::vector<BYTE> everyByte(256);
    for (int i = 0; i < 256; ++i)
        everyByte[static_cast<size_t>(i)] = static_cast<BYTE>(i);
    // The document's type numbers are not the registry's. REG_BINARY (3) becomes 1, REG_SZ (1)
    // becomes 2, REG_MULTI_SZ (7) becomes 3 and REG_QWORD (11) becomes 5. size is the byte count,
    // and the Value text holds two digits per byte.
    const Case cases[] = {
        {"none", "0", "2", "ABCD"},
        {"binary", "1", "256", Hex(everyByte)},
        {"empty", "1", "0", ""},
        // Numbers keep their little-endian bytes.
        {"dword", "4", "4", "78563412"},
        {"qword", "5", "8", "1032547698BADCFE"},
        // Text is written as the UTF-16LE bytes a Windows registry holds for it, surrogate pairs included.
        {"", "2", "16", Utf16Hex(std::u16string_view(u"default\0", 8))},
        {"text", "2", "28", Utf16Hex(std::u16string_view(u"Fen\u00EAtre \u00AB\u4E2D\U0001F600\u00BB\0", 14))},
        {"multi", "3", "18", Utf16Hex(std::u16string_view(u"one\0two\0\0", 9))},
        // A type the accessor does not know is written as type 0.
        {"expand", "0", "8", "2500580025000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each value is found by name among the top key's children, so this part of the check does
        // not depend on order.
        const TiXmlElement* value = ChildKey(top, c.name);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(Attr(value, "attribute"), "2");
        EXPECT_EQ(Attr(value, "type"), c.type);
        EXPECT_EQ(Attr(value, "size"), c.size);
        const TiXmlElement* data = value->FirstChildElement("Value");
        ASSERT_NE(data, nullptr);
        // GetText gives null when Value has no text, as for the zero-byte value, so null is
        // compared as an empty string.
        EXPECT_EQ(data->GetText() ? data->GetText() : "", c.text);
    }

    // Keys nest as the registry does.
    const TiXmlElement* deepest = ChildKey(ChildKey(ChildKey(top, "Alpha"), "Deeper"), "Deepest");
    ASSERT_NE(deepest, nullptr);
    // Deepest's only value, d, holds the three bytes 01 02 03.
    EXPECT_EQ(Attr(ChildKey(deepest, "d"), "size"), "3");
    // Deeper's own value sits beside its subkey Deepest.
    EXPECT_NE(ChildKey(ChildKey(ChildKey(top, "Alpha"), "Deeper"), "between"), nullptr);

    // Four blanks of indentation per level.
    EXPECT_NE(xml.find("\n    <Key "), std::string::npos);
    EXPECT_NE(xml.find("\n        <Key "), std::string::npos);
    EXPECT_NE(xml.find("\n                    <Key "), std::string::npos) << "Alpha\\Deeper\\Deepest's value";
    // The indentation contains no tab anywhere.
    EXPECT_EQ(xml.find('\t'), std::string::npos);
}

TEST_F(ConfigManagerXmlTest, ExportBufferIsReadInTwoCalls)
{
    CConfigManager manager;
    ASSERT_EQ(manager.OpenKey(L"Small", true), ORSA_SUCCESS);
    const DWORD one = 1;
    ASSERT_EQ(manager.SetValue(L"one", CFG_VALUE_TYPE_DWORD, &one, sizeof one), ORSA_SUCCESS);

    DWORD size = 0;
    ASSERT_EQ(manager.ExportUtf8XML(nullptr, &size, false), ORSA_SUCCESS);
    // At least one character plus the terminator, so size - 1 below is a real short buffer rather
    // than zero.
    ASSERT_GT(size, 1u);
    std::vector<char> buffer(size, '#');

    DWORD shortSize = size - 1;
    // One byte short: the call fails and writes the needed size back through shortSize.
    EXPECT_EQ(manager.ExportUtf8XML(buffer.data(), &shortSize, false), ORSA_E_BUFFER_TOO_SHORT);
    EXPECT_EQ(shortSize, size);
    EXPECT_EQ(buffer, std::vector<char>(size, '#')) << "nothing is written into a short buffer";

    DWORD exact = size;
    ASSERT_EQ(manager.ExportUtf8XML(buffer.data(), &exact, false), ORSA_SUCCESS);
    EXPECT_EQ(exact, size);
    // The reported size counts the terminating null, so strlen is one less.
    EXPECT_EQ(std::strlen(buffer.data()), size - 1);
    EXPECT_NE(std::string(buffer.data()).find("name=\"one\""), std::string::npos);
}

TEST_F(ConfigManagerXmlTest, ContextFormNamesTheContextKeyAndImportsIntoAnotherContext)
{
    ORSA_CLI_CONTEXT first = Context(42);
    // 3000000000 is above INT32_MAX. The key name must come from the number read as unsigned, so
    // the expected path contains 3000000000.
    ORSA_CLI_CONTEXT second = Context(3000000000u);
    const std::wstring source = std::wstring(kCorvane) + L"\\42\\Prefs";
    BuildSampleTree(source);

    CConfigManager exporter;
    // With the context, the subkey Prefs is opened under kCorvane\42, which BuildSampleTree filled
    // above.
    ASSERT_EQ(exporter.OpenKey(&first, L"Prefs", false), ORSA_SUCCESS);
    std::string xml;
    ASSERT_EQ(Export(exporter, true, xml), ORSA_SUCCESS);

    TiXmlDocument document;
    document.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
    ASSERT_FALSE(document.Error());
    const TiXmlElement* top = document.RootElement()->FirstChildElement("Key");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(Attr(top, "name"), "Software\\Norvale\\Corvane");
    const TiXmlElement* contextKey = top->FirstChildElement("Key");
    ASSERT_NE(contextKey, nullptr);
    EXPECT_EQ(Attr(contextKey, "attribute"), "1");
    // In context form, the top key's only child carries the context number and the subkey as one
    // name with a trailing separator. The open key's values and subkeys hang below it.
    EXPECT_EQ(Attr(contextKey, "name"), "42\\Prefs\\");
    EXPECT_EQ(contextKey->NextSiblingElement(), nullptr);
    EXPECT_NE(ChildKey(contextKey, "dword"), nullptr);
    EXPECT_NE(ChildKey(contextKey, "Alpha"), nullptr);

    CConfigManager importer;
    ASSERT_EQ(importer.OpenKey(&second, L"Copied", true), ORSA_SUCCESS);
    // The import drops the exported context key's name and writes its contents under the
    // importer's own open key, here 3000000000\Copied.
    ASSERT_EQ(importer.ImportUtf8XML(xml.c_str(), true), ORSA_SUCCESS);
    EXPECT_TRUE(TreeOf(std::wstring(kCorvane) + L"\\3000000000\\Copied") == TreeOf(source));
    // No key named after the exported context number is created under the target.
    EXPECT_FALSE(KeyExists(std::wstring(kCorvane) + L"\\3000000000\\Copied\\42"));
}

TEST_F(ConfigManagerXmlTest, ValuesAfterSubkeysStillGoToTheirOwnKey)
{
    // Written by hand: the printer never puts a value after a subkey, but the import does not depend on it.
    const char* xml = R"(<ProductAdapterConfigurationManager version="1.600000">
    <Key attribute="1" name="Software\Norvale\Corvane">
        <Key attribute="1" name="Sub">
            <Key attribute="2" name="inner" type="1" size="1"><Value>01</Value></Key>
        </Key>
        <Key attribute="2" name="outer" type="1" size="1"><Value>02</Value></Key>
    </Key>
</ProductAdapterConfigurationManager>)";
    CConfigManager manager;
    ASSERT_EQ(manager.OpenKey(L"Hand", true), ORSA_SUCCESS);
    ASSERT_EQ(manager.ImportUtf8XML(xml, false), ORSA_SUCCESS);
    const std::wstring hand = std::wstring(kCorvane) + L"\\Hand";
    // outer follows Sub's closing tag, so it belongs to the open key Hand and not to Sub.
    EXPECT_EQ(ReadRaw(hand, L"outer").data, std::vector<BYTE>{2});
    EXPECT_EQ(ReadRaw(hand + L"\\Sub", L"inner").data, std::vector<BYTE>{1});
    // Sub must not also receive outer.
    EXPECT_EQ(ReadRaw(hand + L"\\Sub", L"outer").status, static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
}

TEST_F(ConfigManagerXmlTest, InvalidDocumentsAreRejected)
{
    const std::string head = R"(<ProductAdapterConfigurationManager version="1.600000"><Key attribute="1" name="Software\Norvale\Corvane">)";
    const std::string tail = "</Key></ProductAdapterConfigurationManager>";
    // A well-formed subkey with one value, placed after each faulty header. A document that
    // wrongly passed the header checks would therefore write something and fail the emptiness
    // check below.
    const std::string aKey = R"(<Key attribute="1" name="Made"><Key attribute="2" name="v" type="1" size="1"><Value>01</Value></Key></Key>)";
    struct Case {
        const char* what;
        std::string xml;
        ORSA_STATUS status;
        std::vector<std::string> logged;
    };
    // Each case pairs a fault with its status and with text fragments that must appear among the
    // records logged during that import. A missing version is logged as 0.000000, and the top
    // key's name is compared with its letter case. For "text shorter than the size", size="2"
    // needs four hex digits but the text has two, logged as cbData*2=0x4, nEncoded=0x2.
    const Case cases[] = {
        {"another version",
         R"(<ProductAdapterConfigurationManager version="1.5"><Key attribute="1" name="Software\Norvale\Corvane">)" +
             aKey + tail,
         ORSA_E_XML_VERSION, {"invalid xml version=1.500000"}},
        {"version 2",
         R"(<ProductAdapterConfigurationManager version="2.000000"><Key attribute="1" name="Software\Norvale\Corvane">)" +
             aKey + tail,
         ORSA_E_XML_VERSION, {"invalid xml version=2.000000"}},
        {"no version",
         R"(<ProductAdapterConfigurationManager><Key attribute="1" name="Software\Norvale\Corvane">)" + aKey + tail,
         ORSA_E_XML_VERSION, {"invalid xml version=0.000000"}},
        {"other root", R"(<Configuration version="1.600000"/>)", ORSA_E_XML_INVALID, {"invalid xml node name=Configuration"}},
        {"not XML", "<ProductAdapterConfigurationManager version=", ORSA_E_XML_INVALID, {"parse xml fail, desc="}},
        {"empty text", "", ORSA_E_XML_INVALID, {"parse xml fail, desc="}},
        {"other top key",
         R"(<ProductAdapterConfigurationManager version="1.600000"><Key attribute="1" name="Software\Norvale\ORSA">)" +
             aKey + tail,
         ORSA_E_XML_INVALID, {"wstrRootKey does not match REG_CORVANE_ROOT_KEY, pszNodeName=Software\\Norvale\\ORSA"}},
        {"top key in other letter case",
         R"(<ProductAdapterConfigurationManager version="1.600000"><Key attribute="1" name="software\norvale\corvane">)" +
             aKey + tail,
         ORSA_E_XML_INVALID, {"wstrRootKey does not match REG_CORVANE_ROOT_KEY, pszNodeName=software\\norvale\\corvane"}},
        {"a shorter top key",
         R"(<ProductAdapterConfigurationManager version="1.6"><Key attribute="1" name="Software\Norvale">)" + aKey + tail,
         ORSA_E_XML_INVALID, {"wstrRootKey does not match REG_CORVANE_ROOT_KEY, pszNodeName=Software\\Norvale"}},
        {"top key without a name", R"(<ProductAdapterConfigurationManager version="1.600000"><Key attribute="1"/></ProductAdapterConfigurationManager>)",
         ORSA_E_XML_INVALID, {"invalid xml key node attribute"}},
        {"no top key", R"(<ProductAdapterConfigurationManager version="1.600000"/>)", ORSA_E_XML_INVALID,
         {"invalid xml key node attribute"}},
        {"lower-case hexadecimal", head + R"(<Key attribute="2" name="v" type="1" size="1"><Value>0a</Value></Key>)" + tail,
         ORSA_E_XML_INVALID, {"unexpected value format, strEncoded=0a"}},
        {"not hexadecimal", head + R"(<Key attribute="2" name="v" type="1" size="2"><Value>0AZZ</Value></Key>)" + tail,
         ORSA_E_XML_INVALID, {"unexpected value format, strEncoded=0AZZ"}},
        {"text shorter than the size", head + R"(<Key attribute="2" name="v" type="1" size="2"><Value>0A</Value></Key>)" + tail,
         ORSA_E_XML_INVALID, {"buffer size does match with encoded string length, cbData*2=0x4, nEncoded=0x2"}},
        {"no text for a size", head + R"(<Key attribute="2" name="v" type="1" size="1"><Value/></Key>)" + tail,
         ORSA_E_XML_INVALID, {"buffer size does match with encoded string length, cbData*2=0x2, nEncoded=0"}},
        {"unknown node attribute", head + R"(<Key attribute="3" name="v"/>)" + tail, ORSA_E_XML_INVALID,
         {"xml node attribute, iNodeAttribute=0x3", "invalid xml key node attribute"}},
        {"value without Value", head + R"(<Key attribute="2" name="v" type="1" size="1"/>)" + tail, ORSA_E_XML_INVALID,
         {"invalid xml value node"}},
        {"Value holding an element", head + R"(<Key attribute="2" name="v" type="1" size="1"><Value><b/></Value></Key>)" + tail,
         ORSA_E_XML_INVALID, {"invalid xml text node"}},
        {"string of an odd size", head + R"(<Key attribute="2" name="v" type="2" size="3"><Value>410042</Value></Key>)" + tail,
         ORSA_E_XML_INVALID, {"string data is not UTF-16 text", "set value fail, nRet=0xe0e00503"}},
        {"string with half a surrogate pair", head + R"(<Key attribute="2" name="v" type="3" size="4"><Value>3DD80000</Value></Key>)" + tail,
         ORSA_E_XML_INVALID, {"string data is not UTF-16 text"}},
        {"value without a size", head + R"(<Key attribute="2" name="v" type="1"><Value>01</Value></Key>)" + tail,
         ORSA_E_XML_INVALID, {"invalid xml key node attribute"}},
    };
    // Every case opens a fresh manager on the same Target key. Because no case writes anything,
    // Target stays empty from one case to the next.
    const std::wstring target = std::wstring(kCorvane) + L"\\Target";
    for (const Case& c : cases) {
        CConfigManager manager;
        ASSERT_EQ(manager.OpenKey(L"Target", true), ORSA_SUCCESS);
        // Records the current log position, so only records from this import are searched.
        size_t mark = Mark();
        EXPECT_EQ(manager.ImportUtf8XML(c.xml.c_str(), false), c.status) << c.what;
        std::vector<std::string> complaints;
        for (const auto& record : ComplaintsSince(mark))
            complaints.push_back(record.text);
        for (const std::string& part : c.logged) {
            bool found = false;
            for (const std::string& text : complaints)
                found = found || text.find(part) != std::string::npos;
            EXPECT_TRUE(found) << c.what << ": \"" << part << "\" not logged";
        }
        // Nothing was written: the bad part comes before anything that would be.
        Tree tree = TreeOf(target);
        // There is one entry, Target itself, so no subkey was made; the next line checks that no
        // value was written.
        EXPECT_EQ(tree.keys.size(), 1u) << c.what;
        EXPECT_TRUE(tree.keys[L""].empty()) << c.what;
    }
}

TEST_F(ConfigManagerXmlTest, ExportOfAKeyDeletedBehindTheManagersBack)
{
    CConfigManager manager;
    ASSERT_EQ(manager.OpenKey(L"Vanishing", true), ORSA_SUCCESS);
    CConfigManager other;
    // A second manager opens the configuration root itself (empty subkey) and deletes Vanishing
    // while the first manager still has it open.
    ASSERT_EQ(other.OpenKey(L"", false), ORSA_SUCCESS);
    ASSERT_EQ(other.DeleteKey(L"Vanishing"), ORSA_SUCCESS);

    DWORD size = 0;
    // The export's RegOpenKeyW on the deleted key fails with 0x2, ERROR_FILE_NOT_FOUND, and the
    // status comes back as ORSA_E_NOT_FOUND.
    EXPECT_EQ(manager.ExportUtf8XML(nullptr, &size, false), ORSA_E_NOT_FOUND);
    EXPECT_TRUE(Logged("RegOpenKeyW failed. error code = 0x2"));
    EXPECT_TRUE(Logged("utilCfgEnumRegSubKey failed. nRet=0xe0e00005"));
}

// The type, error and hexadecimal maps are built by whichever thread needs them first; managers on several
// threads at once all see them whole.
TEST_F(ConfigManagerXmlTest, ManagersOnSeveralThreadsAtOnce)
{
    constexpr int kThreads = 4;
    // Pre-filled with ORSA_E_FAIL, so a thread that never stores a result counts as failed. Each
    // thread writes only its own slot, and join orders those writes before the checks.
    std::vector<ORSA_STATUS> results(kThreads, ORSA_E_FAIL);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([i, &results] {
            const std::wstring source = L"Source" + std::to_wstring(i);
            // A distinct value per thread, e.g. 0x2222222222222222 for i = 1, so a value crossing
            // between threads would be caught.
            const std::uint64_t number = 0x1111111111111111ull * static_cast<unsigned>(i + 1);
            CConfigManager manager;
            ORSA_STATUS status = manager.OpenKey(source.c_str(), true);
            if (status == ORSA_SUCCESS)
                status = manager.SetValue(L"number", CFG_VALUE_TYPE_QWORD, &number, sizeof number);
            std::string xml;
            if (status == ORSA_SUCCESS)
                status = Export(manager, false, xml);
            if (status == ORSA_SUCCESS)
                status = manager.OpenKey((L"Copy" + std::to_wstring(i)).c_str(), true);
            if (status == ORSA_SUCCESS)
                status = manager.ImportUtf8XML(xml.c_str(), false);
            std::uint32_t type = 0;
            std::uint64_t read = 0;
            // In bytes, the capacity of read. QueryValue may overwrite it.
            DWORD size = sizeof read;
            if (status == ORSA_SUCCESS)
                status = manager.QueryValue(L"number", &type, &read, &size);
            // Each step runs only if every earlier one succeeded, so results holds the first
            // failing status.
            if (status == ORSA_SUCCESS && (type != CFG_VALUE_TYPE_QWORD || read != number))
                status = ORSA_E_FAIL;
            results[static_cast<size_t>(i)] = status;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(results[static_cast<size_t>(i)], ORSA_SUCCESS) << "thread " << i;
}

// The open key named every way a caller may name it: the configuration root itself (no subkey) and subkeys given
// with trailing separators. The export joins subkey names to the open key's path, and each export holds the
// whole tree below the open key.
TEST_F(ConfigManagerXmlTest, ExportWorksHoweverTheOpenKeyWasNamed)
{
    const std::wstring sub = std::wstring(kCorvane) + L"\\Sub";
    const std::wstring prefs = std::wstring(kCorvane) + L"\\42\\Prefs";
    // Every type, so that the export from the root key is shown to reproduce each byte for byte.
    BuildSampleTree(std::wstring(kCorvane) + L"\\Every");
    // Sub and 42\Prefs each get a value and a key two levels down, so every exported tree has at
    // least three keys.
    for (const std::wstring& path : {sub, prefs}) {
        ASSERT_EQ(WriteRaw(path, L"top", REG_BINARY, {1}), ERROR_SUCCESS);
        ASSERT_EQ(WriteRaw(path + L"\\Inner\\Innermost", L"deep", REG_BINARY, {2, 3}), ERROR_SUCCESS);
    }
    ORSA_CLI_CONTEXT context = Context(42);
    struct Case {
        const char* what;
        const ORSA_CLI_CONTEXT* context;
        const wchar_t* subKey;
        std::wstring exported; // the key whose tree the document holds
    };
    // A null subkey and an empty one both name the root. One or two trailing separators are
    // dropped. A context with an empty subkey names kCorvane\42 itself.
    const Case cases[] = {
        {"no subkey", nullptr, nullptr, kCorvane},
        {"empty subkey", nullptr, L"", kCorvane},
        {"trailing separator", nullptr, L"Sub\\", sub},
        {"two trailing separators", nullptr, L"Sub\\\\", sub},
        {"context without subkey", &context, L"", std::wstring(kCorvane) + L"\\42"},
        {"context, trailing separator", &context, L"Prefs\\", prefs},
    };
    // Each case imports under a fresh context number, 101 upward, so copies never land on one
    // another or on the sources.
    std::uint32_t targetNumber = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CConfigManager exporter;
        ASSERT_EQ(c.context ? exporter.OpenKey(c.context, c.subKey, false) : exporter.OpenKey(c.subKey, false),
                  ORSA_SUCCESS);
        std::string xml;
        ASSERT_EQ(Export(exporter, c.context != nullptr, xml), ORSA_SUCCESS);
        // Read after the export, so keys made by earlier cases' imports, such as 101\Copy, count
        // in both the document and the expected tree.
        const Tree expected = TreeOf(c.exported);
        // At least the exported key and its Inner and Innermost keys.
        ASSERT_GE(expected.keys.size(), 3u);

        // Imported elsewhere, the document gives back the tree it was exported from.
        ORSA_CLI_CONTEXT target = Context(++targetNumber);
        CConfigManager importer;
        ASSERT_EQ(importer.OpenKey(&target, L"Copy", true), ORSA_SUCCESS);
        // The document is imported in context form exactly when it was exported in that form.
        ASSERT_EQ(importer.ImportUtf8XML(xml.c_str(), c.context != nullptr), ORSA_SUCCESS) << xml;
        EXPECT_TRUE(TreeOf(std::wstring(kCorvane) + L"\\" + std::to_wstring(targetNumber) + L"\\Copy") == expected)
            << xml;
    }
}

namespace {

// A document whose top key holds `levels` keys nested one in the other, the deepest holding one value.
std::string NestedKeys(size_t levels)
{
    std::string xml = R"(<ProductAdapterConfigurationManager version="1.600000"><Key attribute="1" name="Software\Norvale\Corvane">)";
    // levels keys named k, each inside the last. Counting the top key, that is levels + 1 Key
    // elements below the root element.
    for (size_t i = 0; i < levels; ++i)
        xml += R"(<Key attribute="1" name="k">)";
    xml += R"(<Key attribute="2" name="v" type="1" size="1"><Value>01</Value></Key>)";
    for (size_t i = 0; i < levels; ++i)
        xml += "</Key>";
    return xml + "</Key></ProductAdapterConfigurationManager>";
}

// Concatenates count copies of piece, reserving the full length first.
std::string Repeated(std::string_view piece, size_t count)
{
    std::string text;
    text.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

} // namespace

// Key trees are at most 512 levels deep; a document nested deeper is refused while it is read, however it nests
// (keys, other elements, elements behind constructs that hold what looks like closing tags). A text that is not
// XML at all is refused as such.
TEST_F(ConfigManagerXmlTest, DocumentsNestedDeeperThanAKeyTreeAreRefused)
{
    const std::string head = R"(<ProductAdapterConfigurationManager version="1.600000"><Key attribute="1" name="Software\Norvale\Corvane">)";
    struct Case {
        const char* what;
        std::string xml;
        const char* logged;
    };
    const char* tooDeep = "parse xml fail, desc=the document nests deeper than the registry allows";
    // 600 nested keys exceed the 512-level limit, while 500 (DeepButAllowedTreeRoundTrips) pass.
    // The other pieces hide '/>' or '</a>' inside attribute values, processing instructions,
    // comments and CDATA; these must not count as closing tags, so every piece leaves one more
    // element open.
    const Case cases[] = {
        {"600 nested keys", NestedKeys(600), tooDeep},
        {"40,000 nested elements", head + Repeated("<a>", 40000), tooDeep},
        {"40,000 nested keys, never closed", head + Repeated(R"(<Key attribute="1" name="k">)", 40000), tooDeep},
        {"elements behind processing instructions", head + Repeated("<a x='/>'><?pi ></a>?>", 20000), tooDeep},
        {"elements behind comments", head + Repeated("<a><!-- </a> -->", 20000), tooDeep},
        {"elements behind CDATA sections", head + Repeated("<a><![CDATA[</a>]]>", 20000), tooDeep},
        // Not XML: a declaration only stands at the start of a document.
        {"elements behind declarations", head + Repeated("<a><?xml version=\"></a>\"?>", 200000),
         "parse xml fail, desc=XML or text declaration not at start of entity"},
        {"an unclosed processing instruction", head + "<?pi>" + Repeated("<a x='/>'>", 20000) + "?>",
         "parse xml fail, desc="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CConfigManager manager;
        // A fresh manager on the same Deep key for every case.
        ASSERT_EQ(manager.OpenKey(L"Deep", true), ORSA_SUCCESS);
        size_t mark = Mark();
        EXPECT_EQ(manager.ImportUtf8XML(c.xml.c_str(), false), ORSA_E_XML_INVALID);
        auto complaints = ComplaintsSince(mark);
        ASSERT_FALSE(complaints.empty());
        // Checked against the first record logged, so the refusal must be reported before any
        // other complaint.
        EXPECT_NE(complaints.front().text.find(c.logged), std::string::npos) << complaints.front().text;
        Tree tree = TreeOf(std::wstring(kCorvane) + L"\\Deep");
        // Only Deep itself: nothing was written before the refusal.
        EXPECT_EQ(tree.keys.size(), 1u);
    }
}

// Only UTF-8 text reaches the parser: the shape a fuzzer found (a text that ends inside a UTF-8 sequence after
// stray bytes in a tag) made the parser read past the end of the text.
TEST_F(ConfigManagerXmlTest, TextThatIsNotUtf8IsRefusedBeforeItIsParsed)
{
    const std::string head = R"(<ProductAdapterConfigurationManager version="1.600000"><Key attribute="1" name="Software\Norvale\Corvane">)";
    // The first text has stray high bytes in a tag and ends with lead bytes that have no
    // continuation bytes. The second has a lone 0xE9 before a quote, which is not a valid UTF-8
    // sequence.
    const std::string cases[] = {
        head + "\n<Key attrib\x91\x8b ger>\n\xce\xce\xce",
        head + R"(<Key attribute="1" name="caf)" + std::string("\xE9") + R"("/></Key></ProductAdapterConfigurationManager>)",
    };
    for (const std::string& xml : cases) {
        CConfigManager manager;
        ASSERT_EQ(manager.OpenKey(L"Target", true), ORSA_SUCCESS);
        size_t mark = Mark();
        EXPECT_EQ(manager.ImportUtf8XML(xml.c_str(), false), ORSA_E_XML_INVALID);
        auto complaints = ComplaintsSince(mark);
        ASSERT_FALSE(complaints.empty());
        EXPECT_NE(complaints.front().text.find("parse xml fail, desc=the text is not UTF-8"), std::string::npos)
            << complaints.front().text;
        // Target gains no subkey.
        EXPECT_EQ(TreeOf(std::wstring(kCorvane) + L"\\Target").keys.size(), 1u);
    }
}

TEST_F(ConfigManagerXmlTest, DeepButAllowedTreeRoundTrips)
{
    // "Software\Norvale\Corvane\Deep" and 500 levels below it: 504 levels.
    CConfigManager manager;
    ASSERT_EQ(manager.OpenKey(L"Deep", true), ORSA_SUCCESS);
    const std::string xml = NestedKeys(500);
    ASSERT_EQ(manager.ImportUtf8XML(xml.c_str(), false), ORSA_SUCCESS);
    std::wstring deepest = std::wstring(kCorvane) + L"\\Deep";
    for (int i = 0; i < 500; ++i)
        deepest += L"\\k";
    // The value sits below Deep and 500 keys named k.
    EXPECT_EQ(ReadRaw(deepest, L"v").data, std::vector<BYTE>{1});

    std::string exported;
    // The 504-level tree must also stay within the export's limit and re-import to an equal copy.
    ASSERT_EQ(Export(manager, false, exported), ORSA_SUCCESS);
    CConfigManager copy;
    ASSERT_EQ(copy.OpenKey(L"Copy", true), ORSA_SUCCESS);
    ASSERT_EQ(copy.ImportUtf8XML(exported.c_str(), false), ORSA_SUCCESS);
    EXPECT_TRUE(TreeOf(std::wstring(kCorvane) + L"\\Copy") == TreeOf(std::wstring(kCorvane) + L"\\Deep"));
}

TEST_F(ConfigManagerXmlTest, ExportRefusesATreeDeeperThanTheRegistryAllows)
{
    // The registry calls themselves make such a tree; the export does not follow it down.
    std::wstring path = std::wstring(kCorvane) + L"\\TooDeep";
    // With kCorvane's three levels and TooDeep itself, the value's key is 524 levels deep, past
    // the 512 allowed.
    for (int i = 0; i < 520; ++i)
        path += L"\\k";
    ASSERT_EQ(WriteRaw(path, L"v", REG_BINARY, {1}), ERROR_SUCCESS);
    CConfigManager manager;
    ASSERT_EQ(manager.OpenKey(L"TooDeep", false), ORSA_SUCCESS);
    DWORD size = 0;
    // Even the size query fails, so no partial document is produced.
    EXPECT_EQ(manager.ExportUtf8XML(nullptr, &size, false), ORSA_E_FAIL);
    EXPECT_TRUE(Logged("the key tree is deeper than the registry allows"));
    EXPECT_TRUE(Logged("utilCfgEnumRegSubKey failed. nRet=0xe0ff0001"));
}

// With the context, the document must have the context form; a plain document would otherwise have its
// first-level keys taken for the open key, their values merged into it and overwriting one another.
TEST_F(ConfigManagerXmlTest, ContextImportRefusesADocumentWithoutContextKey)
{
    const std::wstring source = std::wstring(kCorvane) + L"\\Plain";
    // Plain has two subkeys and Plain\Single has one. This gives a plain document with two
    // first-level keys and one with a single key.
    ASSERT_EQ(WriteRaw(source + L"\\One", L"v", REG_BINARY, {1}), ERROR_SUCCESS);
    ASSERT_EQ(WriteRaw(source + L"\\Two", L"v", REG_BINARY, {2}), ERROR_SUCCESS);
    ASSERT_EQ(WriteRaw(source + L"\\Single\\Only", L"v", REG_BINARY, {3}), ERROR_SUCCESS);
    std::string twoKeys;
    std::string oneKey;
    {
        CConfigManager exporter;
        ASSERT_EQ(exporter.OpenKey(L"Plain", false), ORSA_SUCCESS);
        ASSERT_EQ(Export(exporter, false, twoKeys), ORSA_SUCCESS);
        // The same manager, reopened on another key, exports that key instead.
        ASSERT_EQ(exporter.OpenKey(L"Plain\\Single", false), ORSA_SUCCESS);
        ASSERT_EQ(Export(exporter, false, oneKey), ORSA_SUCCESS);
    }
    const std::string head = R"(<ProductAdapterConfigurationManager version="1.600000"><Key attribute="1" name="Software\Norvale\Corvane">)";
    const std::string tail = "</Key></ProductAdapterConfigurationManager>";
    struct Case {
        const char* what;
        std::string xml;
    };
    // The one-key case shows that a lone first-level key does not pass by count alone. A value
    // beside a context-shaped key, and a top key with nothing below it, are refused with the same
    // message.
    const Case cases[] = {
        {"two first-level keys", twoKeys},
        {"one first-level key", oneKey},
        {"a value beside the context key",
         head + R"(<Key attribute="2" name="v" type="1" size="1"><Value>01</Value></Key><Key attribute="1" name="42\P\"/>)" + tail},
        {"nothing below the top key", head + tail},
    };
    ORSA_CLI_CONTEXT context = Context(9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CConfigManager importer;
        ASSERT_EQ(importer.OpenKey(&context, L"Target", true), ORSA_SUCCESS);
        size_t mark = Mark();
        EXPECT_EQ(importer.ImportUtf8XML(c.xml.c_str(), true), ORSA_E_XML_INVALID) << c.xml;
        auto complaints = ComplaintsSince(mark);
        ASSERT_FALSE(complaints.empty());
        EXPECT_NE(complaints.front().text.find("the document has no context key"), std::string::npos);
        // Target under context 9 is left with no subkey and no value.
        Tree tree = TreeOf(std::wstring(kCorvane) + L"\\9\\Target");
        EXPECT_EQ(tree.keys.size(), 1u);
        EXPECT_TRUE(tree.keys[L""].empty());
    }
}
