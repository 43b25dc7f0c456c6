/*
 * Checks ValueCodec's three calls against each other: Encode turns caller bytes into stored bytes,
 * Decode turns stored bytes back into caller bytes, and CallerSize gives the length Decode would
 * produce. For REG_SZ and REG_EXPAND_SZ the caller side is wchar_t text and the stored side UTF-16
 * little-endian. Every other type passes through byte for byte, including the unknown type 0x1234.
 */
#include "os/registry/ValueCodec.h"

#include <gtest/gtest.h>

#include <cstring>

using os::registry::ValueCodec;

namespace {

// Reinterprets the wide characters as raw bytes, sizeof(wchar_t) per character, in the form a
// caller hands them to RegSetValueExW.
std::string CallerBytes(std::wstring_view text)
{
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

} // namespace

TEST(ValueCodec, TextIsStoredAsUtf16AndComesBackAsWideText)
{
    // The explicit length 4 keeps the trailing zero, which a constructor taking only the literal
    // would stop at. That zero is encoded as the last two zero bytes.
    std::wstring text(L"A\u00E9\U00010437\0", 4);
    std::string caller = CallerBytes(text);
    std::string stored;
    ASSERT_EQ(ValueCodec::Encode(REG_SZ, reinterpret_cast<const BYTE*>(caller.data()), static_cast<DWORD>(caller.size()),
                                 stored),
              ERROR_SUCCESS);
    // U+10437 is the surrogate pair D801 DC37.
    EXPECT_EQ(stored, std::string("A\0\xE9\0\x01\xD8\x37\xDC\0\0", 10));
    EXPECT_EQ(ValueCodec::Decode(REG_SZ, stored), caller);
    EXPECT_EQ(ValueCodec::CallerSize(REG_SZ, stored), caller.size());
}

TEST(ValueCodec, ForeignStoredTextIsReadLeniently)
{
    // Stored text that did not come through this codec: an unpaired surrogate and an odd last byte.
    std::string stored("\x00\xD8" "B\0" "C", 5);
    std::wstring expected;
    expected.push_back(static_cast<wchar_t>(0xD800));
    expected.push_back(L'B');
    // The lone surrogate comes back as its own code unit and the odd trailing byte is dropped, so
    // two characters result.
    EXPECT_EQ(ValueCodec::Decode(REG_EXPAND_SZ, stored), CallerBytes(expected));
    EXPECT_EQ(ValueCodec::CallerSize(REG_EXPAND_SZ, stored), 2 * sizeof(wchar_t));
}

TEST(ValueCodec, OtherTypesPassUnchanged)
{
    const BYTE data[] = {0, 1, 0xFF, 0x80, 7};
    for (DWORD type : {REG_NONE, REG_BINARY, REG_DWORD, REG_QWORD, REG_LINK, 0x1234u}) {
        std::string stored;
        ASSERT_EQ(ValueCodec::Encode(type, data, sizeof data, stored), ERROR_SUCCESS);
        EXPECT_EQ(stored, std::string(reinterpret_cast<const char*>(data), sizeof data));
        EXPECT_EQ(ValueCodec::Decode(type, stored), stored);
        EXPECT_EQ(ValueCodec::CallerSize(type, stored), sizeof data);
    }
    std::string stored;
    // A null buffer is refused only when a nonzero size claims bytes behind it; with size 0 it is
    // accepted.
    EXPECT_EQ(ValueCodec::Encode(REG_BINARY, nullptr, 4, stored), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ValueCodec::Encode(REG_BINARY, nullptr, 0, stored), ERROR_SUCCESS);
}
