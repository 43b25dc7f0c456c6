// Whole-process tests: the real paneHost, started by dockkeeper in a fresh host root of the test's own, fed
// through its host pipe, observed through dockkeeper's reports and the debug log.

#include "DebugLog.h"
#include "diag/LogRecord.h"
#include "ProgramRun.h"

#include "os/registry/Registry.h"
#include "support/Eventually.h"
#include "support/HostRootFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

using e2e::DebugLog;
using e2e::ProgramRun;

namespace {

// The levels records are written at.
using diag::kTrace;
using diag::kWarning;
using diag::kError;

// Concatenates the members verbatim inside the one window-template group object, so callers must
// quote and escape the JSON text themselves; nothing here checks that the result parses, which is
// how the bad-input test builds templates with wrong member types.
std::string Template(const std::string& members)
{
    return "{\"ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE\":{" + members + "}}";
}

// Builds an open command for the window thread `name`: name and URI are inserted as quoted strings
// without escaping, and userData is raw JSON text. For example, OpenCommand("main", "{\"k\":1}")
// gives a template with name "main", URI "/main/index.html" and userData {"k":1}.
std::string OpenCommand(const std::string& name, const std::string& userData = "",
                        const std::string& uri = "/main/index.html")
{
    std::string members = "\"ID_DATA_UIFRMWRK_THREAD_NAME\":\"" + name + "\",\"ID_DATA_UIFRMWRK_URI\":\"" + uri + "\"";
    // An empty userData leaves the member out rather than writing an empty value, so the default
    // call yields a command holding only a name and a URI.
    if (!userData.empty())
        members += ",\"ID_DATA_UIFRMWRK_USERDATA\":" + userData;
    return Template(members);
}

// Builds a callback for window `name` with the URI fixed to "/cb" and userData inserted as raw
// JSON. The mode array always holds the JavaScript-callback value; droppable adds the
// discard-on-not-exist value, which the droppable tests expect to make paneHost drop the command
// when no window of that name is open instead of opening one.
std::string CallbackCommand(const std::string& name, const std::string& userData, bool droppable = false)
{
    std::string modes = "[\"ID_VALUE_UIFRMWRK_JAVASCRIPT_CALLBACK\"";
    if (droppable)
        modes += ",\"ID_VALUE_UIFRMWRK_DISCARD_ON_NOT_EXIST\"";
    modes += "]";
    return Template("\"ID_DATA_UIFRMWRK_THREAD_NAME\":\"" + name + "\",\"ID_DATA_UIFRMWRK_URI\":\"/cb\"," +
                    "\"ID_DATA_UIFRMWRK_USERDATA\":" + userData + ",\"ID_DATA_UIFRMWRK_MODE\":" + modes);
}

// Wraps members in the global-settings group, the shape the tests use for thread limits and the
// language ID; such a command opens no window.
std::string Settings(const std::string& members)
{
    return "{\"ID_GROUP_UIFRMWRK_GLOBAL_SETTING\":{" + members + "}}";
}

std::string Opened(const std::string& pageData)
{
    // The record a window writes when it opens with this page data; tests wait for it to know the
    // window exists. For userData "\"one\"" the text is [m_wstrPageData="one"].
    return "[m_wstrPageData=" + pageData + "]";
}

std::string Script(const std::string& userData)
{
    // The record of the script a window runs for a callback, with the userData as the second
    // argument of the navigate event, so it shows the page itself ran the command.
    return "[wstrScript.c_str()=OnCorvaneEvent(\"CV_NAVIGATE\"," + userData + ");]";
}

// The record of a window taking a callback command for its page.
std::string Taken(const std::string& userData)
{
    // Unlike Script, this only shows that the window received the data; the race test counts it
    // alongside Opened and the discard record.
    return "[wstrJsonData.c_str()=" + userData + "]";
}

// Each test gets its own host root from the base fixture; this class adds a debug-log reader on
// that root and helpers that drive dockkeeper. m_paneHostPid is overwritten by every
// StartDockKeeper call, so it refers to the paneHost started most recently that way.
class PaneHostE2E : public testsupport::HostRootFixture {
protected:
    testsupport::PlatformLibraries Platform() const override { return testsupport::PlatformLibraries::FromBuild; }

    void SetUp() override
    {
        HostRootFixture::SetUp();
        // Created after the base SetUp, because the debug folder belongs to the root that SetUp
        // has just laid out.
        m_log = std::make_unique<DebugLog>(Layout().DebugFolder());
    }

    // An interactive dockkeeper: commands are written to it line by line.
    std::unique_ptr<ProgramRun> StartDockKeeper(const std::vector<std::string>& options = {})
    {
        // dockkeeper starts paneHost itself and reports "paneHost started pid=<n>"; the pid is
        // parsed from that report. Failures are recorded with EXPECT rather than ASSERT, so a
        // failed start lets the test go on until its first wait fails.
        auto run = std::make_unique<ProgramRun>("dockkeeper", options);
        EXPECT_TRUE(run->Started());
        std::string started = run->WaitForLine("paneHost started pid=");
        m_paneHostPid = e2e::PaneHostPidOf(started);
        EXPECT_GT(m_paneHostPid, 0) << started;
        return run;
    }

    // Writes a command and waits for dockkeeper to report its acknowledgement.
    void Send(ProgramRun& dockKeeper, const std::string& command, int ackNumber)
    {
        dockKeeper.WriteLine(command);
        // WaitForLine returns the next report beginning with "ack". dockkeeper numbers
        // acknowledgements from 1, so ackNumber is the count of commands acknowledged so far in
        // this run. On a mismatch only the first 200 characters of the command are printed, which
        // keeps the 4 MiB input of the bad-input test out of the failure output.
        EXPECT_EQ(dockKeeper.WaitForLine("ack"), "ack " + std::to_string(ackNumber)) << command.substr(0, 200);
    }

    // Closes every window (as a person would), and lets dockkeeper see paneHost end.
    void CloseAndFinish(ProgramRun& dockKeeper, int commands, int acks)
    {
        // "#close" is a dockkeeper directive, not a command for paneHost, so it is neither sent on
        // the pipe nor counted among the commands.
        dockKeeper.WriteLine("#close");
        EXPECT_EQ(dockKeeper.WaitForLine("close requested"), "close requested");
        // Input is closed only after the close request is confirmed. dockkeeper's last reports are
        // then paneHost's exit code and its totals of commands sent and acknowledgements received,
        // which must equal the counts the test passes in.
        dockKeeper.CloseInput();
        EXPECT_EQ(dockKeeper.WaitForLine("paneHost "), "paneHost exited code=0");
        EXPECT_EQ(dockKeeper.WaitForLine("commands="),
                  "commands=" + std::to_string(commands) + " acks=" + std::to_string(acks));
        EXPECT_EQ(dockKeeper.Wait(), 0);
    }

    std::string WriteCommandFile(const std::vector<std::string>& lines)
    {
        // A counter numbers the files commands0.txt, commands1.txt and so on, so several files in
        // one test never overwrite each other. Binary mode keeps each "\n" untranslated, and an
        // empty list yields an empty file.
        std::filesystem::path file = Root().Path() / ("commands" + std::to_string(m_files++) + ".txt");
        std::ofstream out(file, std::ios::binary);
        for (const auto& line : lines)
            out << line << "\n";
        return file.string();
    }

    // The agent's end reaches the read loop as the end of its process or, when the loop looks at the pipe
    // first, as the end of the pipe the agent held: either ends the loop.
    bool AgentEndSeen() const
    {
        // Either record counts, so the tests do not depend on which of the two events the read
        // loop notices first.
        return m_log->Contains("m_hWindowManagerHost is signaled.", kTrace) ||
               m_log->Contains("PeekNamedPipe GetLastError=0x6d", kError);
    }

    std::unique_ptr<DebugLog> m_log;
    int m_paneHostPid = 0;
    // Next number for WriteCommandFile, per test.
    int m_files = 0;
};

} // namespace

TEST_F(PaneHostE2E, FirstCommandOpensAUIThreadAndTheProcessEndsWhenItsWindowCloses)
{
    // The open command is the first command of this run, so it creates the "main" UI thread and
    // queues itself on it.
    auto dockKeeper = StartDockKeeper();
    Send(*dockKeeper, OpenCommand("main", "{\"k\":1}"), 1);
    ASSERT_TRUE(m_log->WaitFor(Opened("{\"k\":1}")));
    EXPECT_TRUE(m_log->Contains("create thread. thread=main, queued=0x1", kTrace));
    // Only the prefix up to "?_=" is checked; the rest of the start URI is not compared.
    EXPECT_TRUE(m_log->Contains("[m_wstrStartURI=/main/index.html?_="));

    CloseAndFinish(*dockKeeper, 1, 1);
    // Find returns a position in the log, negative when the record is absent; ExitInstance must
    // come after the thread left the map, and the zero-count event is what lets the process end.
    long closed = m_log->Find("remove from thread map. thread=main", -1, kTrace);
    ASSERT_GE(closed, 0);
    EXPECT_GT(m_log->Find("<== CPaneShellApp::ExitInstance", -1, kTrace), closed);
    EXPECT_TRUE(m_log->Contains("UI threads counts down to zero. Set hNoThreadEvent.", kTrace));
}

TEST_F(PaneHostE2E, TwoCommandsInOneWriteAreBothExecutedInOrderWithTwoAcknowledgements)
{
    // With "--block 2" the two lines go out in one write. The first ack report expected is "ack
    // 2", so both commands are acknowledged before dockkeeper reports, and CloseAndFinish then
    // checks the totals of two.
    auto dockKeeper = StartDockKeeper({"--block", "2"});
    dockKeeper->WriteLine(OpenCommand("main", "\"first\""));
    dockKeeper->WriteLine(CallbackCommand("main", "\"second\""));
    EXPECT_EQ(dockKeeper->WaitForLine("ack"), "ack 2");
    ASSERT_TRUE(m_log->WaitFor(Script("\"second\"")));
    // Each command is logged as its whole buffer text, so comparing the two positions shows that
    // the open command was read before the callback.
    long first = m_log->Find("[wstrBuffer.c_str()=" + OpenCommand("main", "\"first\"") + "]", -1, kTrace);
    long second = m_log->Find("[wstrBuffer.c_str()=" + CallbackCommand("main", "\"second\"") + "]", -1, kTrace);
    ASSERT_GE(first, 0);
    EXPECT_GT(second, first);
    EXPECT_TRUE(m_log->Contains(Opened("\"first\"")));
    CloseAndFinish(*dockKeeper, 2, 2);
}

TEST_F(PaneHostE2E, SplitCommandWaitsForItsNul)
{
    // Pieces of 7 bytes split code units too; the pauses let the read loop run many passes in between.
    auto dockKeeper = StartDockKeeper({"--split", "7", "--pause", "15"});
    std::string command = OpenCommand("main", "{\"piece\":\"by piece\"}");
    Send(*dockKeeper, command, 1);
    ASSERT_TRUE(m_log->WaitFor(Opened("{\"piece\":\"by piece\"}")));
    // Exactly one buffer record, holding the whole command, shows that the pieces were joined into
    // one command rather than executed piece by piece.
    EXPECT_EQ(m_log->Count("[wstrBuffer.c_str()=", kTrace), 1u);
    EXPECT_TRUE(m_log->Contains("[wstrBuffer.c_str()=" + command + "]", kTrace));
    CloseAndFinish(*dockKeeper, 1, 1);
    // No pending-request record, which the cut-pipe tests below do expect when a command is left
    // incomplete.
    EXPECT_FALSE(m_log->Contains("Pending Request."));
}

TEST_F(PaneHostE2E, SessionAgentExitEndsTheReadLoopAndClosesTheWindows)
{
    std::string file = WriteCommandFile({OpenCommand("main", "\"open\"")});
    // With "--exit-early" dockkeeper sends the file's commands and exits while paneHost still
    // runs, so paneHost's end cannot be seen in dockkeeper's reports.
    ProgramRun dockKeeper("dockkeeper", {"--exit-early", file});
    m_paneHostPid = e2e::PaneHostPidOf(dockKeeper.WaitForLine("paneHost started pid="));
    ASSERT_GT(m_paneHostPid, 0);
    EXPECT_EQ(dockKeeper.WaitForLine("commands="), "commands=1 acks=1");
    EXPECT_EQ(dockKeeper.Wait(), 0);

    // The pid is watched directly, since dockkeeper has already exited; the read loop has to end
    // on the agent's exit and close the window itself.
    ASSERT_TRUE(e2e::WaitForProcessEnd(m_paneHostPid));
    ASSERT_TRUE(m_log->WaitFor("<== CPaneShellApp::ExitInstance", kTrace));
    EXPECT_TRUE(AgentEndSeen());
    // The window was still open: the shutdown passes closed it.
    EXPECT_TRUE(m_log->Contains("start to join thread & notify stop", kTrace));
    EXPECT_TRUE(m_log->Contains("remove from thread map. thread=main", kTrace));
}

TEST_F(PaneHostE2E, ProcessEndsOrderlyWhenStartedWithoutAWindowManagerRole)
{
    // Each case starts paneHost directly with arguments that give it no window-manager role, and
    // each run must still exit with code 0 through ExitInstance.
    struct Case {
        std::vector<std::string> arguments;
        const char* logged;
        std::uint32_t level;
        bool locked; // the single-instance lock was taken
    };
    // No arguments makes it a launcher; arguments without -pid fail parsing; -pid with a
    // non-number passes parsing, takes the single-instance lock and fails when opening the
    // process.
    const Case cases[] = {
        {{}, "command line has no parameter, so paneHost runs as launcher.", kTrace, false},
        {{"-x", "1"}, "Cannot Find -pid Argument.", kError, false},
        {{"-pid", "abc"}, "OpenProcess(m_hWindowManagerHost) GetLastError=0x57", kError, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        // Counted before each run, because the log keeps the records of earlier cases; each case
        // adds exactly one ExitInstance.
        std::size_t before = m_log->Count("<== CPaneShellApp::ExitInstance", kTrace);
        ProgramRun paneHost("paneHost", c.arguments);
        ASSERT_TRUE(paneHost.Started());
        EXPECT_EQ(paneHost.Wait(), 0);
        EXPECT_EQ(m_log->Count("<== CPaneShellApp::ExitInstance", kTrace), before + 1);
        EXPECT_TRUE(m_log->Contains(c.logged, c.level));
        if (!c.locked) {
            // The argument-parse status is expected only in the two cases that end before the
            // lock.
            EXPECT_TRUE(m_log->Contains("CPaneShellApp::ParseCommandLineArg ORSA_STATUS=0xe0ff0001", kError));
        }
    }
    // Only the -pid case reaches the lock's initialisation, so one record across all three runs.
    EXPECT_EQ(m_log->Count("==> CPaneShellApp::InitAppRunningLock", kTrace), 1u);
}

TEST_F(PaneHostE2E, MissingInstallDirEndsTheProcessBeforeAnyLogExists)
{
    // Elevation is set only around the registry change, so the value under HKLM is deleted as an
    // administrator while the paneHost started below runs without it.
    setenv("PANEHOST_ELEVATED", "1", 1);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Norvale\\ORSA", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueW(key, L"InstallDir"), ERROR_SUCCESS);
    RegCloseKey(key);
    unsetenv("PANEHOST_ELEVATED");

    ProgramRun paneHost("paneHost", {"-pid", "1"});
    ASSERT_TRUE(paneHost.Started());
    EXPECT_EQ(paneHost.Wait(), 0);
    // Without InstallDir paneHost still exits with code 0, and ends before it creates any debug
    // log, so the log's absence is the check.
    EXPECT_FALSE(m_log->Exists());
}

TEST_F(PaneHostE2E, SecondInstanceInTheSameSessionIsRefusedAndTheFirstGoesOn)
{
    auto first = StartDockKeeper();
    int firstPid = m_paneHostPid;
    Send(*first, OpenCommand("main", "\"one\""), 1);
    ASSERT_TRUE(m_log->WaitFor(Opened("\"one\"")));

    // The empty file makes the second dockkeeper send nothing, so it only reports its paneHost
    // starting and exiting.
    std::string empty = WriteCommandFile({});
    ProgramRun second("dockkeeper", {empty});
    int secondPid = e2e::PaneHostPidOf(second.WaitForLine("paneHost started pid="));
    ASSERT_GT(secondPid, 0);
    EXPECT_EQ(second.WaitForLine("paneHost "), "paneHost exited code=0");
    EXPECT_EQ(second.Wait(), 0);
    // Records are matched by the second paneHost's pid: it must log the refusal as a warning and
    // must never enter the client's Initialize.
    auto records = m_log->Records();
    bool refused = false;
    for (const auto& record : records) {
        refused |= record.pid == static_cast<std::uint32_t>(secondPid) &&
                   record.text == "Other Window Manager is Running in the Same Session. ORSA_STATUS=0xe0ff0001" &&
                   record.level == kWarning;
        EXPECT_FALSE(record.pid == static_cast<std::uint32_t>(secondPid) &&
                     record.text.find("==> CWindowManagerClient::Initialize") != std::string::npos);
    }
    EXPECT_TRUE(refused);

    // The first one still reads, executes and acknowledges.
    Send(*first, CallbackCommand("main", "\"still here\""), 2);
    EXPECT_TRUE(m_log->WaitFor(Script("\"still here\"")));
    // The second dockkeeper was started without StartDockKeeper, so the kept pid is still the
    // first paneHost's.
    EXPECT_EQ(m_paneHostPid, firstPid);
    CloseAndFinish(*first, 2, 2);
}

TEST_F(PaneHostE2E, ThreadLimitRefusesNewNamesButNotTheException)
{
    auto dockKeeper = StartDockKeeper();
    // At most one UI thread, with "x" as the exception name.
    Send(*dockKeeper,
         Settings("\"ID_DATA_UIFRMWRK_MAXIMUM_THREADS\":1,\"ID_DATA_UIFRMWRK_MAXIMUM_THREADS_EXCEPTION\":\"x\""), 1);
    Send(*dockKeeper, OpenCommand("a", "\"a\""), 2);
    ASSERT_TRUE(m_log->WaitFor(Opened("\"a\"")));
    Send(*dockKeeper, OpenCommand("b", "\"b\""), 3);
    // "b" would be a second thread, so it is refused with a warning, yet still acknowledged as
    // command 3.
    EXPECT_TRUE(m_log->WaitFor("reach maximum thread count=0x1, thread=b", kWarning));
    Send(*dockKeeper, OpenCommand("x", "\"x\""), 4);
    // "x" opens past the limit because its name matches the exception exactly.
    ASSERT_TRUE(m_log->WaitFor(Opened("\"x\"")));
    EXPECT_TRUE(m_log->Contains("Filter out the UI thread is exactly matached to exception.[wstrThreadName=x]", kTrace));
    EXPECT_FALSE(m_log->Contains("create thread. thread=b"));
    CloseAndFinish(*dockKeeper, 4, 4);
    // Only "a" and "x" got threads, so closing removes two.
    EXPECT_EQ(m_log->Count("remove from thread map. thread=", kTrace), 2u);
}

TEST_F(PaneHostE2E, CallbackCommandReachesTheOpenWindow)
{
    auto dockKeeper = StartDockKeeper();
    Send(*dockKeeper, OpenCommand("main", "{\"a\":1}"), 1);
    ASSERT_TRUE(m_log->WaitFor(Opened("{\"a\":1}")));
    Send(*dockKeeper, CallbackCommand("main", "{\"k\":1}"), 2);
    ASSERT_TRUE(m_log->WaitFor(Script("{\"k\":1}")));
    EXPECT_TRUE(m_log->Contains("[wstrJsonData.c_str()={\"k\":1}]", kTrace));
    CloseAndFinish(*dockKeeper, 2, 2);
    // The callback went to the thread already open, so "main" was created only once.
    EXPECT_EQ(m_log->Count("create thread. thread=main", kTrace), 1u);
}

TEST_F(PaneHostE2E, DroppableCommandForAWindowThatIsNotOpenIsDroppedAndAnotherOpensIt)
{
    auto dockKeeper = StartDockKeeper();
    // A window of another name keeps the process going while "w" has none.
    Send(*dockKeeper, OpenCommand("keeper", "\"keeper\""), 1);
    ASSERT_TRUE(m_log->WaitFor(Opened("\"keeper\"")));

    // No window "w" exists and the command is droppable, so it is dropped with a warning instead
    // of opening one.
    Send(*dockKeeper, CallbackCommand("w", "\"dropped\"", true), 2);
    EXPECT_TRUE(m_log->WaitFor("cannot find associated thread and this command is drop-able, thread=w", kWarning));
    // The same callback without the discard mode opens a window for "w", with its userData as the
    // page data.
    Send(*dockKeeper, CallbackCommand("w", "\"opens\""), 3);
    ASSERT_TRUE(m_log->WaitFor(Opened("\"opens\"")));
    EXPECT_EQ(m_log->Count("create thread. thread=w", kTrace), 1u);
    EXPECT_FALSE(m_log->Contains(Opened("\"dropped\"")));
    EXPECT_FALSE(m_log->Contains(Script("\"dropped\"")));
    CloseAndFinish(*dockKeeper, 3, 3);
}

TEST_F(PaneHostE2E, CallbackRacingWithTheWindowsCloseIsDeliveredOnceOrDroppedNeverLost)
{
    struct Case {
        bool droppable;
    };
    // Each round uses its own window name and its own dockkeeper, so counting records by name
    // never picks up the other round's records.
    for (const Case c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.droppable ? "droppable" : "not droppable");
        std::string name = c.droppable ? "drop" : "keep";
        auto dockKeeper = StartDockKeeper();
        Send(*dockKeeper, OpenCommand(name, "\"" + name + "-start\""), 1);
        ASSERT_TRUE(m_log->WaitFor(Opened("\"" + name + "-start\"")));
        // Acknowledged means queued; the close request follows at once. The window either takes the command
        // before it closes (its page runs it, or drops it with the window when the page has not loaded yet), or
        // closes first and leaves it queued.
        std::string data = "\"" + name + "-late\"";
        Send(*dockKeeper, CallbackCommand(name, data, c.droppable), 2);
        dockKeeper->WriteLine("#close");
        EXPECT_EQ(dockKeeper->WaitForLine("close requested"), "close requested");

        // The three outcomes exclude each other: the open window takes the data as an event, a
        // window reopened for it takes it as start-up page data, or it is discarded from the
        // queue.
        std::size_t asEvent = 0;
        std::size_t asStartUp = 0;
        std::size_t discarded = 0;
        // Polls until any outcome is logged, so the test knows whether a reopened window needs
        // another close.
        ASSERT_TRUE(testsupport::Eventually([&] {
            asEvent = m_log->Count(Taken(data));
            asStartUp = m_log->Count(Opened(data));
            discarded = m_log->Count("discard a command from queue. thread=" + name, kTrace);
            return asEvent + asStartUp + discarded >= 1;
        }));
        if (asStartUp == 1) {
            // The window was opened again for it: close that one too.
            dockKeeper->WriteLine("#close");
            EXPECT_EQ(dockKeeper->WaitForLine("close requested"), "close requested");
        }
        dockKeeper->CloseInput();
        EXPECT_EQ(dockKeeper->WaitForLine("paneHost "), "paneHost exited code=0");
        EXPECT_EQ(dockKeeper->Wait(), 0);
        // Recounted after paneHost has exited, so an outcome logged late is included; a sum of
        // exactly 1 means the command was neither lost nor handled twice.
        asEvent = m_log->Count(Taken(data));
        asStartUp = m_log->Count(Opened(data));
        discarded = m_log->Count("discard a command from queue. thread=" + name, kTrace);
        EXPECT_EQ(asEvent + asStartUp + discarded, 1u);
        // A droppable command may be discarded but must never reopen a window; a non-droppable one
        // may reopen one but must never be discarded.
        if (c.droppable) {
            EXPECT_EQ(asStartUp, 0u);
        } else {
            EXPECT_EQ(discarded, 0u);
        }
    }
}

TEST_F(PaneHostE2E, BadInputIsLoggedAndAcknowledgedAndNeverStopsTheProcess)
{
    // A valid settings group followed by a filler member of 4 MiB of 'z', so the pipe has to carry
    // one command of more than 4 MiB.
    std::string big = "{\"ID_GROUP_UIFRMWRK_GLOBAL_SETTING\":{\"ID_DATA_UIFRMWRK_LANGUAGE_ID\":1033},\"filler\":\"" +
                      std::string(4 * 1024 * 1024, 'z') + "\"}";
    // The raised acknowledgement timeout lets dockkeeper wait for the large input's
    // acknowledgement.
    auto dockKeeper = StartDockKeeper({"--ack-timeout", "60000"});
    Send(*dockKeeper, OpenCommand("keeper", "\"keeper\""), 1);
    ASSERT_TRUE(m_log->WaitFor(Opened("\"keeper\"")));
    // Text that is not JSON, a template without a URI, settings with an unknown member and a
    // maximum of the wrong type, a template with name, URI and mode of wrong types, an empty line,
    // and the large input.
    const std::string inputs[] = {
        "this is not JSON",
        Template("\"ID_DATA_UIFRMWRK_THREAD_NAME\":\"nouri\""),
        "{\"unknown\":1,\"ID_GROUP_UIFRMWRK_GLOBAL_SETTING\":{\"ID_DATA_UIFRMWRK_MAXIMUM_THREADS\":\"many\"}}",
        Template("\"ID_DATA_UIFRMWRK_THREAD_NAME\":7,\"ID_DATA_UIFRMWRK_URI\":[],\"ID_DATA_UIFRMWRK_MODE\":\"x\""),
        "",
        big,
    };
    int ack = 1;
    // Every bad input must still be acknowledged, numbered 2 through 7.
    for (const auto& input : inputs)
        Send(*dockKeeper, input, ++ack);
    EXPECT_TRUE(m_log->WaitFor("Missing Argument: ID_DATA_UIFRMWRK_URI", kError));
    EXPECT_TRUE(m_log->Contains("WindowManagerClient::ExecCommand ORSA_STATUS=0xe0ff0007", kError));
    // At least four of the inputs carry no window-template group.
    EXPECT_GE(m_log->Count("ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE is not found.", kTrace), 4u);
    // A name of the wrong type reads as the empty name and a URI of the wrong type as empty text: that
    // template opens a window of the empty name.
    EXPECT_TRUE(m_log->WaitFor("create thread. thread=, queued=0x1", kTrace));

    // Still working.
    Send(*dockKeeper, CallbackCommand("keeper", "\"alive\""), ++ack);
    EXPECT_TRUE(m_log->WaitFor(Script("\"alive\"")));
    // ack is 8 here: the open command, six bad inputs and the callback.
    CloseAndFinish(*dockKeeper, ack, ack);
}

TEST_F(PaneHostE2E, PipeClosedMidCommandEndsTheLoopWithThePendingRequestLogged)
{
    std::string partial = OpenCommand("main", "\"never\"");
    // A complete settings command, then an open command that "--cut-last" sends only in part
    // before "--close-input" closes the pipe.
    std::string file = WriteCommandFile({Settings("\"ID_DATA_UIFRMWRK_LANGUAGE_ID\":7"), partial});
    ProgramRun dockKeeper("dockkeeper", {"--cut-last", "--close-input", file});
    EXPECT_GT(e2e::PaneHostPidOf(dockKeeper.WaitForLine("paneHost started pid=")), 0);
    EXPECT_EQ(dockKeeper.WaitForLine("paneHost "), "paneHost exited code=0");
    // Only the complete settings command is counted and acknowledged.
    EXPECT_EQ(dockKeeper.WaitForLine("commands="), "commands=1 acks=1");
    EXPECT_EQ(dockKeeper.Wait(), 0);
    EXPECT_TRUE(m_log->Contains("PeekNamedPipe GetLastError=0x6d", kError));
    // The pending request is checked only against the first half of the open command's text.
    EXPECT_TRUE(m_log->Contains("Pending Request.[wstrBuffer.c_str()=" + partial.substr(0, partial.size() / 2), kTrace));
    // The cut open command never ran, so no thread exists.
    EXPECT_FALSE(m_log->Contains("create thread."));
}

TEST_F(PaneHostE2E, SessionAgentDyingMidCommandEndsTheLoop)
{
    std::string partial = CallbackCommand("main", "\"never\"");
    std::string file = WriteCommandFile({OpenCommand("main", "\"open\""), partial});
    // Like the pipe-closed test, but dockkeeper exits instead of closing its input, after a
    // complete open command has already opened a window.
    ProgramRun dockKeeper("dockkeeper", {"--cut-last", "--exit-early", file});
    m_paneHostPid = e2e::PaneHostPidOf(dockKeeper.WaitForLine("paneHost started pid="));
    ASSERT_GT(m_paneHostPid, 0);
    EXPECT_EQ(dockKeeper.WaitForLine("commands="), "commands=1 acks=1");
    EXPECT_EQ(dockKeeper.Wait(), 0);
    ASSERT_TRUE(e2e::WaitForProcessEnd(m_paneHostPid));
    ASSERT_TRUE(m_log->WaitFor("<== CPaneShellApp::ExitInstance", kTrace));
    EXPECT_TRUE(AgentEndSeen());
    EXPECT_TRUE(m_log->Contains("Pending Request.[wstrBuffer.c_str()=" + partial.substr(0, partial.size() / 2), kTrace));
    // The cut callback never reached the page.
    EXPECT_FALSE(m_log->Contains(Script("\"never\"")));
}

TEST_F(PaneHostE2E, StopRequestWithNoWindowOpenEndsTheProcessInOrder)
{
    struct Case {
        const char* what;
        bool settingsFirst; // a command that opens nothing has come before the request
    };
    for (const Case& c : {Case{"before any command", false}, Case{"after a settings command", true}}) {
        SCOPED_TRACE(c.what);
        // Counted before each round, since both rounds write to the same log.
        std::size_t exits = m_log->Count("<== CPaneShellApp::ExitInstance", kTrace);
        std::size_t runs = m_log->Count("==> CWindowManagerClient::Run", kTrace);
        auto dockKeeper = StartDockKeeper();
        if (c.settingsFirst)
            Send(*dockKeeper, Settings("\"ID_DATA_UIFRMWRK_LANGUAGE_ID\":7"), 1);
        // The request must find paneHost in its read loop, its handler in place.
        ASSERT_TRUE(m_log->WaitForCount("==> CWindowManagerClient::Run", runs + 1, kTrace));
        dockKeeper->WriteLine("#close");
        EXPECT_EQ(dockKeeper->WaitForLine("close requested"), "close requested");
        // The agent is still there and its pipe open: only the request can have ended paneHost.
        ASSERT_TRUE(e2e::WaitForProcessEnd(m_paneHostPid));
        EXPECT_EQ(m_log->Count("<== CPaneShellApp::ExitInstance", kTrace), exits + 1);
        EXPECT_TRUE(m_log->Contains("stop requested with no window to close.", kTrace));
        // Expected in both rounds, so a settings command that opens no window does not stop this
        // warning.
        EXPECT_TRUE(m_log->Contains("window manager shutdown without processing any commands", kWarning));
        // paneHost has already ended; closing input lets dockkeeper report that exit and finish.
        dockKeeper->CloseInput();
        EXPECT_EQ(dockKeeper->WaitForLine("paneHost "), "paneHost exited code=0");
        EXPECT_EQ(dockKeeper->Wait(), 0);
    }
}

TEST_F(PaneHostE2E, SecondAgentReportsTheSharedEventAndStopsWaitingWhenItsPaneHostHasExited)
{
    auto first = StartDockKeeper();
    // Waiting for Run shows the first paneHost holds the single-instance lock and sits in its read
    // loop before the second one starts.
    ASSERT_TRUE(m_log->WaitFor("==> CWindowManagerClient::Run", kTrace));

    // Its paneHost is refused by the single-instance lock and exits without reading: no acknowledgement can
    // come, and the agent must not sit out its ten minutes.
    std::string file = WriteCommandFile({Settings("\"ID_DATA_UIFRMWRK_LANGUAGE_ID\":7")});
    ProgramRun second("dockkeeper", {"--ack-timeout", "600000", file});
    EXPECT_GT(e2e::PaneHostPidOf(second.WaitForLine("paneHost started pid=")), 0);
    // The second dockkeeper finds the acknowledgement event already created by the first and
    // reports that it shares it.
    EXPECT_EQ(second.WaitForLine("ack event"), "ack event already exists: another session agent shares it");
    // An empty prefix takes the next report, whatever it starts with.
    std::string acked = second.WaitForLine("");
    // A write that comes after paneHost has already gone fails instead; either way nobody waits.
    EXPECT_TRUE(acked == "ack missing, paneHost exited got=0 expected=1" || acked.rfind("write failed", 0) == 0)
        << acked;
    EXPECT_EQ(second.WaitForLine("paneHost "), "paneHost exited code=0");
    // Exit code 1 because its one command was never acknowledged.
    EXPECT_EQ(second.Wait(), 1);

    // No window was ever opened, so the close request alone ends the first paneHost.
    first->WriteLine("#close");
    EXPECT_EQ(first->WaitForLine("close requested"), "close requested");
    first->CloseInput();
    EXPECT_EQ(first->WaitForLine("paneHost "), "paneHost exited code=0");
    EXPECT_EQ(first->Wait(), 0);
}
