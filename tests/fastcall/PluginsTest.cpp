// The example plug-ins, called the way page script calls them: through the fast-call manager.
#include "FastCallFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/sysinfo.h>
#include <unistd.h>

using fastcalltest::FastCallFixture;

namespace {

// Adds nothing to the fast-call fixture; the tests use its Call and WidePluginPath helpers.
class PluginsTest : public FastCallFixture {};

} // namespace

TEST_F(PluginsTest, EchoCopiesTheInputMembers)
{
    // The path is passed to Call with the %CVCOMMON_BASE_FOLDER% placeholder still in it.
    const std::wstring path = L"%CVCOMMON_BASE_FOLDER%/plugins/echoplugin.so";
    struct Case {
        std::wstring input;
        std::wstring output;
    };
    const Case cases[] = {
        {L"{}", L"{}"},
        {L"{\"a\":[1,2,{\"b\":null}],\"text\":\"h\\u00e9llo\",\"yes\":true}",
         L"{\"a\":[1,2,{\"b\":null}],\"text\":\"h\u00e9llo\",\"yes\":true}"},
        // Anything but an object is kept in one member, so the output stays an object.
        {L"[1,2]", L"{\"input\":[1,2]}"},
        {L"\"just text\"", L"{\"input\":\"just text\"}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Call(path, c.input), c.output);
}

TEST_F(PluginsTest, MachineInfoReportsHostNameAndUptime)
{
    STRUCT_FASTCALL_INTERFACE record;
    ASSERT_EQ(CFastCallMgr::LookUpInterfaceByLibraryPath(WidePluginPath("machineinfo"), record), ORSA_SUCCESS);
    // Uptime is read before and after the call, so the plug-in's uptimeSeconds must fall between
    // the two readings even if a second passes during the call.
    struct sysinfo before {};
    ASSERT_EQ(sysinfo(&before), 0);
    JsonWrapper input;
    ASSERT_EQ(input.Parse(L"{}"), ORSA_SUCCESS);
    JsonWrapper output;
    ASSERT_EQ(CFastCallMgr::FastCall_CallFunc(&record.fpCallFunc, input.Handle(), output.Handle()), ORSA_SUCCESS);
    struct sysinfo after {};
    ASSERT_EQ(sysinfo(&after), 0);

    char host[256] = {};
    // One byte is held back so the name stays terminated even if gethostname truncates it without
    // writing a terminator.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    // The host name is widened byte by byte, so this comparison only holds for ASCII names.
    EXPECT_EQ(output[L"hostName"].GetString(), std::wstring(host, host + std::strlen(host)));
    std::uint32_t uptime = output[L"uptimeSeconds"].GetUInt();
    EXPECT_GE(uptime, static_cast<std::uint32_t>(before.uptime));
    EXPECT_LE(uptime, static_cast<std::uint32_t>(after.uptime));
}
