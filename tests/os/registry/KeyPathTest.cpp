/*
 * Checks how KeyPath splits a path into components, the length and surrogate limits on key and
 * value names, and that Fold gives one result for differently cased names in any locale.
 */
#include "os/registry/KeyPath.h"

#include <gtest/gtest.h>

#include <clocale>

using os::registry::KeyPath;

TEST(KeyPath, SplitsAndChecksPaths)
{
    struct Case {
        const wchar_t* text;
        LSTATUS status;
        std::vector<std::wstring> components;
    };
    // Null and empty text give no components, one trailing backslash is dropped, a leading,
    // doubled or lone backslash is ERROR_BAD_PATHNAME, and a forward slash is an ordinary
    // character inside a name.
    const Case cases[] = {
        {nullptr, ERROR_SUCCESS, {}},
        {L"", ERROR_SUCCESS, {}},
        {L"Software", ERROR_SUCCESS, {L"Software"}},
        {L"Software\\Norvale\\ORSA", ERROR_SUCCESS, {L"Software", L"Norvale", L"ORSA"}},
        {L"Software\\", ERROR_SUCCESS, {L"Software"}},
        {L"\\Software", ERROR_BAD_PATHNAME, {}},
        {L"a\\\\b", ERROR_BAD_PATHNAME, {}},
        {L"\\", ERROR_BAD_PATHNAME, {}},
        {L"a/b", ERROR_SUCCESS, {L"a/b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? testing::PrintToString(std::wstring(c.text)) : "null");
        KeyPath path;
        EXPECT_EQ(KeyPath::Parse(c.text, path), c.status);
        if (c.status == ERROR_SUCCESS) {
            EXPECT_EQ(path.Components(), c.components);
        }
    }
}

TEST(KeyPath, LengthLimitsAreWindowsLimits)
{
    KeyPath path;
    // 255 characters is the largest key name accepted and 16383 the largest value name; one more
    // gives ERROR_INVALID_PARAMETER.
    EXPECT_EQ(KeyPath::Parse(std::wstring(255, L'x').c_str(), path), ERROR_SUCCESS);
    EXPECT_EQ(KeyPath::Parse(std::wstring(256, L'x').c_str(), path), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(KeyPath::CheckValueName(std::wstring(16383, L'x')), ERROR_SUCCESS);
    EXPECT_EQ(KeyPath::CheckValueName(std::wstring(16384, L'x')), ERROR_INVALID_PARAMETER);
    std::wstring surrogate = L"a";
    // 0xD801 is a high surrogate with no low surrogate after it, which both checks refuse.
    surrogate.push_back(static_cast<wchar_t>(0xD801));
    EXPECT_EQ(KeyPath::Parse(surrogate.c_str(), path), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(KeyPath::CheckValueName(surrogate), ERROR_INVALID_PARAMETER);
}

TEST(KeyPath, FoldingIgnoresCaseWhateverTheLocale)
{
    // Two processes with different locales must fold names alike, or they would see different keys.
    std::setlocale(LC_ALL, "C");
    // Lower and upper case inputs must fold to the same bytes in the "C" locale, and the result
    // must not change under "C.UTF-8" where that locale exists.
    std::string inC = KeyPath::Fold(L"\u00E4rger \u03B1\u03B2 Stra\u00DFe");
    EXPECT_EQ(inC, KeyPath::Fold(L"\u00C4RGER \u0391\u0392 STRA\u00DFE"));
    if (std::setlocale(LC_ALL, "C.UTF-8")) {
        EXPECT_EQ(KeyPath::Fold(L"\u00E4rger \u03B1\u03B2 Stra\u00DFe"), inC);
    }
    std::setlocale(LC_ALL, "C");
    // Folding must still keep different letters apart.
    EXPECT_NE(KeyPath::Fold(L"a"), KeyPath::Fold(L"b"));
}
