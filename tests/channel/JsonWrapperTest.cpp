#include "channel/JsonWrapper.h"

#include <gtest/gtest.h>

#include <string>

TEST(JsonWrapperTest, WritesThroughChildrenBuildTheParent)
{
    JsonWrapper command;
    ASSERT_EQ(command.LastStatus(), ORSA_SUCCESS);
    EXPECT_TRUE(command.Owns());
    JsonWrapper& settings = command[L"ID_GROUP_UIFRMWRK_GLOBAL_SETTING"];
    EXPECT_FALSE(settings.Owns());
    settings[L"ID_DATA_UIFRMWRK_MAXIMUM_THREADS"] = 3u;
    settings[L"ID_DATA_UIFRMWRK_LANGUAGE"] = std::wstring(L"DE-DE");
    JsonWrapper& window = command[L"ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE"]; // replaces the settings child
    window[L"ID_DATA_UIFRMWRK_THREAD_NAME"] = L"main";
    window[L"ID_DATA_UIFRMWRK_ADD_STYLES"] = 0x40000u;
    window[L"ID_DATA_UIFRMWRK_MODE"][0u] = L"ID_VALUE_UIFRMWRK_JAVASCRIPT_CALLBACK";
    window[L"offset"] = -3;
    window[L"flag"] = true;
    EXPECT_EQ(window.LastStatus(), ORSA_SUCCESS);
    EXPECT_EQ(command.ToJsonString(),
              L"{\"ID_GROUP_UIFRMWRK_GLOBAL_SETTING\":{\"ID_DATA_UIFRMWRK_LANGUAGE\":\"DE-DE\","
              L"\"ID_DATA_UIFRMWRK_MAXIMUM_THREADS\":3},\"ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE\":{"
              L"\"ID_DATA_UIFRMWRK_ADD_STYLES\":262144,\"ID_DATA_UIFRMWRK_MODE\":"
              L"[\"ID_VALUE_UIFRMWRK_JAVASCRIPT_CALLBACK\"],\"ID_DATA_UIFRMWRK_THREAD_NAME\":\"main\","
              L"\"flag\":true,\"offset\":-3}}");
    EXPECT_EQ(command.LastStatus(), ORSA_SUCCESS);
}

// A command is read as the window manager client reads it: membership first, then the value; a value of the
// wrong type reads as empty text or 0.
TEST(JsonWrapperTest, ReadsACommandWithMembershipTests)
{
    JsonWrapper command;
    ASSERT_EQ(command.Parse(L"{\"ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE\":{\"ID_DATA_UIFRMWRK_URI\":\"/main/index.html\","
                            L"\"ID_DATA_UIFRMWRK_ADD_STYLES\":\"not a number\",\"ID_DATA_UIFRMWRK_REMOVE_STYLES\":8,"
                            L"\"ID_DATA_UIFRMWRK_MODE\":\"ID_VALUE_UIFRMWRK_RENAVIGATE\","
                            L"\"ID_DATA_UIFRMWRK_USERDATA\":{\"k\":1}}}"),
              ORSA_SUCCESS);
    EXPECT_FALSE(command.HasMember(L"ID_GROUP_UIFRMWRK_GLOBAL_SETTING"));
    ASSERT_TRUE(command.HasMember(L"ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE"));
    JsonWrapper& window = command[L"ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE"];
    EXPECT_FALSE(window.HasMember(L"ID_DATA_UIFRMWRK_THREAD_NAME"));
    EXPECT_EQ(window[L"ID_DATA_UIFRMWRK_URI"].GetString(), L"/main/index.html");
    EXPECT_EQ(window[L"ID_DATA_UIFRMWRK_REMOVE_STYLES"].GetUInt(), 8u);
    JsonWrapper& addStyles = window[L"ID_DATA_UIFRMWRK_ADD_STYLES"];
    EXPECT_EQ(addStyles.GetUInt(), 0u);
    EXPECT_TRUE(ORSA_FAILED(addStyles.LastStatus()));
    EXPECT_EQ(window[L"ID_DATA_UIFRMWRK_REMOVE_STYLES"].GetString(), L"");
    // The mode given as one string instead of an array holds no mode.
    EXPECT_EQ(window[L"ID_DATA_UIFRMWRK_MODE"].Size(), 0u);
    // User data travels as its compact JSON text, not as a parsed value.
    EXPECT_EQ(window[L"ID_DATA_UIFRMWRK_USERDATA"].ToJsonString(), L"{\"k\":1}");
}

TEST(JsonWrapperTest, ArraysAreReadByIndex)
{
    JsonWrapper value;
    ASSERT_EQ(value.Parse(L"{\"modes\":[\"a\",\"b\",3]}"), ORSA_SUCCESS);
    JsonWrapper& modes = value[L"modes"];
    ASSERT_EQ(modes.Size(), 3u);
    EXPECT_EQ(modes[0u].GetString(), L"a");
    EXPECT_EQ(modes[1u].GetString(), L"b");
    EXPECT_EQ(modes[2u].GetUInt(), 3u);
    // An index past the end but one fails, and leaves the array as it was.
    modes[7u];
    EXPECT_TRUE(ORSA_FAILED(modes.LastStatus()));
    EXPECT_EQ(modes.Size(), 3u);
}

TEST(JsonWrapperTest, TextThatDoesNotParseLeavesAnEmptyValue)
{
    JsonWrapper command;
    ASSERT_EQ(command.Parse(L"{\"ID_GROUP_UIFRMWRK_GLOBAL_SETTING\":{}}"), ORSA_SUCCESS);
    EXPECT_TRUE(ORSA_FAILED(command.Parse(L"this is not json")));
    EXPECT_TRUE(ORSA_FAILED(command.LastStatus()));
    EXPECT_FALSE(command.HasMember(L"ID_GROUP_UIFRMWRK_GLOBAL_SETTING"));
    EXPECT_FALSE(command.HasMember(L"ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE"));
    EXPECT_EQ(command.ToJsonString(), L"null");
    EXPECT_EQ(command.Size(), 0u);
}

TEST(JsonWrapperTest, CopiesShareAndAssignmentCopies)
{
    auto original = std::make_unique<JsonWrapper>();
    ASSERT_EQ(original->Parse(L"{\"a\":1}"), ORSA_SUCCESS);
    JsonWrapper shared(*original);
    EXPECT_TRUE(shared.Owns());
    shared[L"b"] = 2u;
    EXPECT_EQ(original->ToJsonString(), L"{\"a\":1,\"b\":2}");

    JsonWrapper copied;
    copied[L"inner"] = *original; // a copy of the value, put into a member
    (*original)[L"c"] = 3u;
    EXPECT_EQ(copied.ToJsonString(), L"{\"inner\":{\"a\":1,\"b\":2}}");

    // The shared value outlives the wrapper that made it; so do members reached through the survivor.
    original.reset();
    EXPECT_EQ(shared.ToJsonString(), L"{\"a\":1,\"b\":2,\"c\":3}");
    JsonWrapper member(shared[L"a"]);
    EXPECT_TRUE(member.Owns());
    member = L"changed";
    EXPECT_EQ(shared.ToJsonString(), L"{\"a\":\"changed\",\"b\":2,\"c\":3}");
}

TEST(JsonWrapperTest, StringsRoundTripWholeText)
{
    const std::wstring texts[] = {L"", L"plain", L"caf\u00e9 \U0001F600",
                                  std::wstring(5000, L'x'), L"quote\" backslash\\ newline\n"};
    for (const auto& text : texts) {
        JsonWrapper value;
        value[L"s"] = text;
        EXPECT_EQ(value[L"s"].GetString(), text);
        JsonWrapper parsed;
        ASSERT_EQ(parsed.Parse(value.ToJsonString()), ORSA_SUCCESS);
        EXPECT_EQ(parsed[L"s"].GetString(), text);
    }
}
