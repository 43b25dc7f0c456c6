/*
 * Checks the text helpers of os::kernel. These are conversions between UTF-8, UTF-16 and wide
 * strings, with invalid input replaced by U+FFFD and reported through an optional ok flag. They
 * also cover case-insensitive comparison and upper-casing beyond ASCII, and FirstInvalidUtf8,
 * which gives the offset of the first bad byte. Most tests run a table of cases in a loop.
 */
#include "os/kernel/Text.h"

#include <gtest/gtest.h>

using namespace os::kernel;

TEST(Text, Utf8RoundTripsThroughWide)
{
    struct Case {
        std::string utf8;
        std::wstring wide;
    };
    const Case cases[] = {
        {"", L""},
        {"plain", L"plain"},
        {"\xC3\xA9t\xC3\xA9", L"\u00E9t\u00E9"},
        {"\xE2\x82\xAC", L"\u20AC"},
        {"\xF0\x9F\x98\x80", L"\U0001F600"},
    };
    for (const auto& c : cases) {
        bool ok = false;
        // ok is passed as false, so the check proves the conversion sets it to true.
        EXPECT_EQ(Utf8ToWide(c.utf8, &ok), c.wide) << c.utf8;
        EXPECT_TRUE(ok);
        EXPECT_EQ(WideToUtf8(c.wide), c.utf8);
    }
}

TEST(Text, InvalidUtf8BecomesReplacementAndIsReported)
{
    const std::string cases[] = {"\xC3", "\xFF", "\xC0\xAF", "\xED\xA0\x80", "a\xE2\x82"};
    for (const auto& input : cases) {
        // ok starts true, so the check proves the conversion clears it.
        bool ok = true;
        std::wstring wide = Utf8ToWide(input, &ok);
        EXPECT_FALSE(ok) << "input of " << input.size() << " bytes";
        EXPECT_NE(wide.find(L'\uFFFD'), std::wstring::npos);
    }
}

TEST(Text, Utf16UsesSurrogatePairsOutsideTheBasicPlane)
{
    // U+1F600 minus 0x10000 is 0xF600. Its top ten bits, 0x3D, give 0xD800+0x3D = 0xD83D, and its
    // low ten bits, 0x200, give 0xDC00+0x200 = 0xDE00. With the 'a', that is three units.
    std::u16string utf16 = WideToUtf16(L"a\U0001F600");
    ASSERT_EQ(utf16.size(), 3u);
    EXPECT_EQ(utf16[1], 0xD83D);
    EXPECT_EQ(utf16[2], 0xDE00);
    EXPECT_EQ(Utf16ToWide(utf16), L"a\U0001F600");
    bool ok = true;
    // A lone low surrogate has no pair before it, so the conversion reports invalid input.
    Utf16ToWide(std::u16string(1, char16_t(0xDC00)), &ok);
    EXPECT_FALSE(ok);
}

TEST(Text, NamesCompareWithoutCase)
{
    EXPECT_TRUE(EqualsNoCase(L"Software\\Norvale", L"SOFTWARE\\norvale"));
    EXPECT_FALSE(EqualsNoCase(L"Software", L"Softwares"));
    EXPECT_FALSE(EqualsNoCase(L"abc", L"abd"));
    // Beyond ASCII too, whatever the process's locale.
    EXPECT_TRUE(EqualsNoCase(L"\u00E9t\u00E9", L"\u00C9T\u00C9"));
    // The sharp s has no single-character upper case, so it stays as it is while ü becomes Ü.
    EXPECT_EQ(ToUpper(L"stra\u00DFe \u00FC"), L"STRA\u00DFE \u00DC");
}

TEST(Text, FindsTheFirstByteThatIsNotUtf8)
{
    struct Case {
        std::string text;
        std::size_t expected;
    } cases[] = {
        {"", std::string::npos},
        {"plain <xml/>", std::string::npos},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", std::string::npos},
        {"caf\xE9", 3},                       // ISO-8859-1
        {"ab\xC3", 2},                        // cut short at the end
        {"<Key attrib\x91\x8b ger>\n\xce\xce\xce", 11}, // a stray continuation byte
        {"\xC0\xAF", 0},                      // overlong '/'
        {"x\xED\xA0\x80", 1},                 // a surrogate
        {"\xF4\x90\x80\x80", 0},              // beyond U+10FFFF
    };
    // The result is the byte offset where the first bad sequence starts, or npos when the whole
    // text is valid, including the empty string.
    for (const Case& c : cases)
        EXPECT_EQ(FirstInvalidUtf8(c.text), c.expected) << c.text;
}
