#include "app/CommandLineTable.h"

#include <gtest/gtest.h>

using Table = CommandLineTable::Table;

TEST(CommandLineTableTest, BuildsOptionsWithTheValuesThatFollowThem)
{
    struct Case {
        std::vector<std::wstring> arguments;
        Table table;
    };
    const Case cases[] = {
        {{}, {}},
        {{L"-pid", L"42"}, {{L"-pid", {L"42"}}}},
        {{L"-x", L"5", L"-pid", L"42"}, {{L"-x", {L"5"}}, {L"-pid", {L"42"}}}},
        // A dash followed by a digit is a value, not an option.
        {{L"-pid", L"-5"}, {{L"-pid", {L"-5"}}}},
        // An option followed by an option, or by nothing, has no value.
        {{L"-a", L"-b"}, {{L"-a", {}}, {L"-b", {}}}},
        {{L"-pid"}, {{L"-pid", {}}}},
        // Loose values go to the most recent option; before any option they are ignored.
        {{L"stray", L"-pid", L"1", L"2", L"3"}, {{L"-pid", {L"1", L"2", L"3"}}}},
        // A repeated option keeps its first entry; its own value is dropped, later loose ones still join it.
        {{L"-pid", L"1", L"-pid", L"2", L"3"}, {{L"-pid", {L"1", L"3"}}}},
        // Too short to be an option, and options compare by case.
        {{L"-", L"-PID", L"7"}, {{L"-PID", {L"7"}}}},
    };
    for (const Case& c : cases) {
        Table table{{L"-stale", {L"x"}}};
        std::size_t count = CommandLineTable::Build(c.arguments, table);
        EXPECT_EQ(table, c.table) << "case with " << c.arguments.size() << " arguments";
        EXPECT_EQ(count, c.table.size());
    }
}
