/*
 * Checks the GUID text formatter against its own lower and upper case output, against
 * UuidToStringW and StringFromGUID2, and against a hand-built value. CoCreateGuid supplies the
 * random inputs and is itself checked for distinct results and for argument errors.
 * ExpectCanonicalForm is the shape check that every random GUID goes through.
 */
#include "os/kernel/Guid.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <set>

namespace {

bool IsHex(wchar_t c, bool upper)
{
    return (c >= L'0' && c <= L'9') || (upper ? (c >= L'A' && c <= L'F') : (c >= L'a' && c <= L'f'));
}

void ExpectCanonicalForm(const std::wstring& text, bool upper)
{
    // 36 is 32 hex digits plus four dashes at indexes 8, 13, 18 and 23, which gives groups of
    // 8-4-4-4-12.
    ASSERT_EQ(text.size(), 36u) << text;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(text[i], L'-') << text;
        else
            EXPECT_TRUE(IsHex(text[i], upper)) << text;
    }
    // Index 14 is the first digit of the third group, which holds the version. Index 19 opens the
    // fourth group, whose variant bits make it 8, 9, A or B.
    EXPECT_EQ(text[14], L'4') << "version 4: " << text;
    EXPECT_NE(std::wstring(upper ? L"89AB" : L"89ab").find(text[19]), std::wstring::npos) << "variant: " << text;
}

} // namespace

TEST(Guid, TextFormsInBothCases)
{
    GUID guid;
    ASSERT_EQ(CoCreateGuid(&guid), S_OK);
    std::wstring lower = os::kernel::GuidToString(guid, os::kernel::GuidCase::Lower);
    std::wstring upper = os::kernel::GuidToString(guid, os::kernel::GuidCase::Upper);
    ExpectCanonicalForm(lower, false);
    ExpectCanonicalForm(upper, true);
    for (std::size_t i = 0; i < lower.size(); ++i)
        EXPECT_EQ(static_cast<wchar_t>(std::towupper(lower[i])), upper[i]);

    RPC_WSTR rpc = nullptr;
    ASSERT_EQ(UuidToStringW(&guid, &rpc), RPC_S_OK);
    EXPECT_EQ(std::wstring(rpc), lower);
    EXPECT_EQ(RpcStringFreeW(&rpc), RPC_S_OK);
    EXPECT_EQ(rpc, nullptr);

    wchar_t braces[38];
    EXPECT_EQ(StringFromGUID2(guid, braces, 38), 0); // no room for the NUL
    wchar_t enough[39];
    // 39 is 36 characters plus two braces plus the terminator, and the returned count includes the
    // terminator.
    EXPECT_EQ(StringFromGUID2(guid, enough, 39), 39);
    EXPECT_EQ(std::wstring(enough), L"{" + upper + L"}");
}

TEST(Guid, KnownValueFormatsFieldByField)
{
    // Data1 to Data3 print as whole numbers. Data4's eight bytes print in order, split 2 then 6
    // around the last dash.
    GUID guid{0x0123ABCD, 0x4567, 0x89EF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    EXPECT_EQ(os::kernel::GuidToString(guid), L"0123abcd-4567-89ef-0123-456789abcdef");
    EXPECT_EQ(os::kernel::GuidToString(guid, os::kernel::GuidCase::Upper), L"0123ABCD-4567-89EF-0123-456789ABCDEF");
}

TEST(Guid, NewGuidsDifferAndBadArgumentsFail)
{
    std::set<std::wstring> seen;
    for (int i = 0; i < 1000; ++i) {
        GUID guid;
        ASSERT_EQ(CoCreateGuid(&guid), S_OK);
        seen.insert(os::kernel::GuidToString(guid));
    }
    // A set drops duplicates, so 1000 entries means no two of the 1000 calls gave the same GUID.
    EXPECT_EQ(seen.size(), 1000u);
    EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);
    RPC_WSTR text = nullptr;
    EXPECT_EQ(UuidToStringW(nullptr, &text), RPC_S_INVALID_ARG);
}
