#include "os/kernel/CommandLine.h"

#include <gtest/gtest.h>

using os::kernel::JoinCommandLine;
using os::kernel::SplitCommandLine;

TEST(CommandLine, SplitsAsTheCRuntimeDoes)
{
    struct Case {
        std::wstring line;
        std::vector<std::wstring> expected;
    };
    const Case cases[] = {
        {L"prog a b", {L"prog", L"a", L"b"}},
        {L"  prog   a\tb  ", {L"prog", L"a", L"b"}},
        {L"\"C:\\Program Files\\x.exe\" -pid 42", {L"C:\\Program Files\\x.exe", L"-pid", L"42"}},
        {L"prog \"a b\" c", {L"prog", L"a b", L"c"}},
        {L"prog a\\\\b", {L"prog", L"a\\\\b"}},                 // backslashes not before a quote are literal
        {L"prog a\\\"b", {L"prog", L"a\"b"}},                   // \" is a literal quote
        {L"prog a\\\\\"b c\"", {L"prog", L"a\\b c"}},           // \\" is a backslash and a grouping quote
        {L"prog \"a\"\"b\"", {L"prog", L"a\"b"}},               // "" inside quotes is a literal quote
        {L"prog \"\"", {L"prog", L""}},
        {L"prog\\dir\\x a", {L"prog\\dir\\x", L"a"}},           // no escapes in the program name
        {L"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.expected) << os::kernel::JoinCommandLine(c.expected);
}

TEST(CommandLine, JoinRoundTripsThroughSplit)
{
    const std::vector<std::wstring> arguments = {
        L"/opt/my programs/x", L"plain", L"two words", L"", L"quote\"inside", L"trailing\\", L"back\\\\slash\"",
        L"tab\there", L"\\\\server\\share\\"};
    EXPECT_EQ(SplitCommandLine(JoinCommandLine(arguments)), arguments);
}
