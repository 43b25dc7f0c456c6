#include "channel/WindowCommand.h"

#include <gtest/gtest.h>

TEST(WindowCommandTest, PageEventScriptInsertsTheDataVerbatim)
{
    struct Case {
        std::wstring event;
        std::wstring json;
        std::wstring script;
    };
    const Case cases[] = {
        {CV_NAVIGATE, L"{\"k\":1}", L"OnCorvaneEvent(\"CV_NAVIGATE\",{\"k\":1});"},
        // No user data: an empty second argument, which a page's script engine rejects.
        {CV_NAVIGATE, L"", L"OnCorvaneEvent(\"CV_NAVIGATE\",);"},
        // Text that looks like a format is not expanded again.
        {L"CV_ON_SYSTEM_COMMAND", L"\"%s%d\"", L"OnCorvaneEvent(\"CV_ON_SYSTEM_COMMAND\",\"%s%d\");"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakePageEventScript(c.event, c.json), c.script);
}
