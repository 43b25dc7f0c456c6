#include "diag/TraceKit.h"

#include "os/kernel/Spawn.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

// Without the log library nothing is logged and the program goes on; once the DLL folder names the folder that
// holds it, the library is found on the next use.
TEST(TraceKitTest, MissingLibraryLogsNothingAndIsFoundLater)
{
    testsupport::TempDir work;
    auto logFolder = work.path() / "debug";
    os::kernel::SpawnRequest request;
    request.program = DIAG_PROBE_PATH;
    request.arguments = {DIAG_PROBE_PATH, testsupport::BinaryDir().string(), logFolder.string()};
    request.workingDirectory = work.path().string(); // neither the probe's folder nor this one holds tracekit.so
    request.environment = {"PATH=/usr/bin:/bin"};
    os::kernel::ChildProcess probe;
    ASSERT_EQ(os::kernel::ChildProcess::Start(request, probe), 0);
    ASSERT_TRUE(probe.Wait(30000));
    ASSERT_TRUE(WIFEXITED(probe.Status())) << "the probe crashed: " << probe.Status();
    ASSERT_EQ(WEXITSTATUS(probe.Status()), 0) << "failed expectation number";

    testsupport::LogCapture log(logFolder, "*=2"); // only reads what the probe wrote
    EXPECT_FALSE(log.Contains("before the library was found"));
    EXPECT_FALSE(log.Contains("never"));
    auto records = log.Records();
    ASSERT_EQ(records.size(), 7u); // entry, levels 2 to 6, exit
    EXPECT_EQ(records.front().text, "==> DiagProbe::LogEverything");
    EXPECT_EQ(records[1].text, "after the library was found[level=0x2]");
    EXPECT_EQ(records.back().text, "<== DiagProbe::LogEverything");
}
