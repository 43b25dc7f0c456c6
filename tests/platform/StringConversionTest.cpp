/*
 * Table tests for the two string converters. Each output starts as "stale", so every case also
 * shows what the converter leaves behind: the converted text, a replacement-filled string, or an
 * empty string on failure.
 */
#include "platform/StringConversion.h"

#include <gtest/gtest.h>

using namespace CorvaneUtility::String;

TEST(StringConversionTest, Utf8ToWide)
{
    struct Case {
        std::string in;
        ORSA_STATUS status;
        std::wstring out;
    };
    const Case cases[] = {
        {"", ORSA_SUCCESS, L""},
        {"plain", ORSA_SUCCESS, L"plain"},
        {"caf\xc3\xa9 \xf0\x9f\x98\x80", ORSA_SUCCESS, L"caf\u00e9 \U0001F600"},
        {"bad \xff", ORSA_E_FAIL, L""},
        {"\xc3", ORSA_E_FAIL, L""},
        {"\xed\xa0\x80", ORSA_E_FAIL, L""}, // an encoded surrogate
    };
    for (const auto& c : cases) {
        // The failure cases expect L"", which shows a failed conversion clears the output instead
        // of keeping the old text.
        std::wstring out = L"stale";
        EXPECT_EQ(Utf8ToWide(c.in, out), c.status) << c.in;
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(StringConversionTest, WideToCodePage)
{
    struct Case {
        std::wstring in;
        UINT codePage;
        ORSA_STATUS status;
        std::string out;
    };
    const Case cases[] = {
        {L"", CP_US_ASCII, ORSA_SUCCESS, ""},
        {L"caf\u00e9", CP_UTF8, ORSA_SUCCESS, "caf\xc3\xa9"},
        {L"caf\u00e9", CP_ACP, ORSA_SUCCESS, "caf\xc3\xa9"},
        {L"plain", CP_US_ASCII, ORSA_SUCCESS, "plain"},
        {L"caf\u00e9", CP_US_ASCII, ORSA_E_DEFAULT_CHAR_USED, "caf?"},
        {L"caf\u00e9", CP_LATIN1, ORSA_SUCCESS, "caf\xe9"},
        {L"\u20ac5", CP_LATIN1, ORSA_E_DEFAULT_CHAR_USED, "?5"},
        {L"x", 12345, ORSA_E_FAIL, ""},
    };
    for (const auto& c : cases) {
        std::string out = "stale";
        EXPECT_EQ(WideToCodePage(c.in, c.codePage, out), c.status) << c.codePage;
        EXPECT_EQ(out, c.out) << c.codePage;
    }
}
