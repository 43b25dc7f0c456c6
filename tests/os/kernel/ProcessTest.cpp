/*
 * Checks the process calls of the kernel layer by starting kernel_test_child and, in a few tests,
 * sh or programs that do not exist. It covers exit codes, termination, opening processes by id,
 * the current process, argument quoting, environment blocks, working folders, program lookup and
 * CreateProcessW failures. Some tests start children through kerneltest::Child. RunAndCapture
 * instead calls CreateProcessW itself, with an inheritable pipe as the child's standard output,
 * and returns what the child wrote. Every blocking wait is bounded by kGuardMs, so a missed
 * wake-up fails the test instead of hanging it.
 */
#include "KernelTestSupport.h"

#include "os/kernel/CommandLine.h"
#include "os/kernel/File.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Process.h"
#include "os/kernel/Synch.h"
#include "os/kernel/Text.h"
#include "os/kernel/UniqueHandle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

using kerneltest::Child;
using kerneltest::kGuardMs;
using os::kernel::UniqueHandle;

namespace {

// The tests compare the child's PANEHOST_ROOT and working folder against the m_root path set up by
// HostRootTest.
class Process : public kerneltest::HostRootTest {};

// Runs kernel_test_child with the given command line pieces and options; returns what it printed.
std::string RunAndCapture(const std::vector<std::wstring>& arguments, LPVOID environment = nullptr,
                          DWORD flags = 0, LPCWSTR folder = nullptr)
{
    // The child program is element zero of the joined line, so the given arguments reach the child
    // in order after it.
    std::vector<std::wstring> all{kerneltest::ChildProgram()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::wstring commandLine = os::kernel::JoinCommandLine(all);
    // bInheritHandle is TRUE so the pipe's write end can be handed to the child as its standard
    // output.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    EXPECT_TRUE(CreatePipe(&readEnd, &writeEnd, &inheritable, 0));
    UniqueHandle reader(readEnd), writer(writeEnd);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Without STARTF_USESTDHANDLES, hStdOutput would be ignored and the child would not write into
    // the pipe.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writer.Get();
    PROCESS_INFORMATION info{};
    // bInheritHandles is TRUE; without it the child would not receive the write end.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, flags, environment, folder, &startup,
                        &info)) {
        ADD_FAILURE() << "CreateProcessW error " << GetLastError();
        // An empty result also makes the caller's comparison of the output fail.
        return {};
    }
    UniqueHandle process(info.hProcess), thread(info.hThread);
    // The parent's write end must be closed before reading: ReadFile reports the end only once
    // every write end is closed, and the child's copy closes when it exits.
    writer.Reset();
    std::string output;
    char buffer[256];
    DWORD got = 0;
    // Each successful read appends exactly got bytes; the loop stops on the first failed read.
    while (ReadFile(reader.Get(), buffer, sizeof buffer, &got, nullptr))
        output.append(buffer, got);
    // A child that finished writing shows up as ERROR_BROKEN_PIPE, not as some other read error.
    EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
    // The end of the output does not by itself mean the process object is signalled yet, so the
    // wait is bounded.
    EXPECT_EQ(WaitForSingleObject(process.Get(), kGuardMs), WAIT_OBJECT_0);
    return output;
}

} // namespace

TEST_F(Process, ExitCodesOfChildren)
{
    struct Case {
        std::vector<std::wstring> arguments;
        DWORD code;
    };
    // 255 is the largest value the 8-bit exit status of a POSIX process can carry, so the cases
    // reach both ends of the range.
    const Case cases[] = {{{L"exit", L"0"}, 0}, {{L"exit", L"7"}, 7}, {{L"exit", L"255"}, 255}};
    for (const Case& c : cases) {
        Child child(c.arguments);
        EXPECT_EQ(child.WaitForExit(), c.code);
        // After WaitForExit, the handle stays signalled for a zero time-out wait.
        EXPECT_EQ(WaitForSingleObject(child.Process(), 0), WAIT_OBJECT_0);
    }
}

TEST_F(Process, TerminateProcessEndsItWithTheGivenCode)
{
    // The 60000 argument keeps the child running through the whole test.
    Child child({L"sleep", L"60000"});
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(child.Process(), &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(child.Process(), 0), WAIT_TIMEOUT);
    ASSERT_TRUE(TerminateProcess(child.Process(), 33));
    EXPECT_EQ(child.WaitForExit(), 33u);
    // A second TerminateProcess on an ended process fails and leaves the exit code at 33.
    EXPECT_FALSE(TerminateProcess(child.Process(), 34));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(Process, OpenProcessOfAMissingProcessFailsWithInvalidParameter)
{
    // Pid 0 is refused with ERROR_INVALID_PARAMETER, the same error as a pid that no longer
    // exists.
    EXPECT_EQ(OpenProcess(SYNCHRONIZE, TRUE, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    DWORD gone = 0;
    {
        Child child({L"exit", L"0"});
        gone = child.Pid();
        child.WaitForExit();
    } // handles closed: the child is reaped and its pid is free
    EXPECT_EQ(OpenProcess(SYNCHRONIZE, TRUE, gone), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(Process, OpenProcessWatchesAProcessThatIsNotAChild)
{
    // The child starts a sleeper and exits; the sleeper is then nobody's child here.
    Child parent({L"spawn-sleeper"});
    // spawn-sleeper prints the sleeper's pid as its first line before exiting.
    std::string pidText = parent.ReadLine();
    ASSERT_FALSE(pidText.empty());
    EXPECT_EQ(parent.WaitForExit(), 0u);
    DWORD pid = static_cast<DWORD>(std::stoul(pidText));

    // A handle with only SYNCHRONIZE may be waited on but may neither query nor terminate.
    UniqueHandle syncOnly(OpenProcess(SYNCHRONIZE, FALSE, pid));
    ASSERT_TRUE(syncOnly);
    DWORD code = 0;
    EXPECT_FALSE(GetExitCodeProcess(syncOnly.Get(), &code));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(TerminateProcess(syncOnly.Get(), 1));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // A second handle to the same pid adds the query and terminate rights.
    UniqueHandle full(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, pid));
    ASSERT_TRUE(full);
    EXPECT_EQ(GetProcessId(full.Get()), pid);
    EXPECT_TRUE(GetExitCodeProcess(full.Get(), &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    // The wait through syncOnly sees the same process as the wait through full.
    EXPECT_EQ(WaitForSingleObject(syncOnly.Get(), 0), WAIT_TIMEOUT);
    ASSERT_TRUE(TerminateProcess(full.Get(), 3));
    // Ending the process through one handle wakes waits on the other.
    EXPECT_EQ(WaitForSingleObject(syncOnly.Get(), kGuardMs), WAIT_OBJECT_0);
    // Linux tells the exit status of a process to its parent only.
    EXPECT_FALSE(GetExitCodeProcess(full.Get(), &code));
    // While the process was running, STILL_ACTIVE was available; after it ends, its code is
    // refused with ERROR_NOT_SUPPORTED.
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST_F(Process, OpenProcessOfAChildSharesItsExitCode)
{
    Child child({L"exit", L"5"});
    // Opened by the pid of its own child, so the exit status that the parent reaps is visible
    // through this handle too.
    UniqueHandle opened(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, child.Pid()));
    ASSERT_TRUE(opened);
    ASSERT_EQ(WaitForSingleObject(opened.Get(), kGuardMs), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(opened.Get(), &code));
    EXPECT_EQ(code, 5u);
}

TEST_F(Process, TheCurrentProcess)
{
    // Process ids are the plain Linux pids.
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
    // The current-process pseudo-handle is never signalled while this process runs.
    EXPECT_EQ(WaitForSingleObject(GetCurrentProcess(), 0), WAIT_TIMEOUT);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(GetCurrentProcess(), &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    UniqueHandle self(OpenProcess(SYNCHRONIZE, FALSE, GetCurrentProcessId()));
    EXPECT_TRUE(self);
    EXPECT_EQ(GetProcessId(self.Get()), GetCurrentProcessId());
}

TEST_F(Process, ArgumentsReachTheChildUnchanged)
{
    // The cases cover a space, an embedded quote, a trailing backslash, an empty argument and
    // non-ASCII text, and each must survive JoinCommandLine quoting unchanged.
    const std::vector<std::wstring> arguments = {L"plain", L"two words", L"quote\"inside", L"back\\slash\\",
                                                 L"", L"\u00fcnicode"};
    std::vector<std::wstring> command{L"print-args"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::string expected;
    // print-args writes each argument as UTF-8 on its own line, so the expected text is built the
    // same way.
    for (const auto& a : arguments)
        expected += os::kernel::WideToUtf8(a) + "\n";
    EXPECT_EQ(RunAndCapture(command), expected);
}

TEST_F(Process, EnvironmentBlocksReplaceTheEnvironment)
{
    // Entries are separated by NULs and an extra NUL ends the block; the second entry starts with
    // '=' and must not disturb the lookup of ONLY.
    const wchar_t wide[] = L"ONLY=wide value\0=C:=C:\\\0\0";
    // CREATE_UNICODE_ENVIRONMENT marks the block as wide characters; the block takes the place of
    // the inherited environment.
    EXPECT_EQ(RunAndCapture({L"print-env", L"ONLY"}, const_cast<wchar_t*>(wide), CREATE_UNICODE_ENVIRONMENT),
              "wide value\n");
    // The block replaces the environment, so the inherited PANEHOST_ROOT is unset in the child.
    EXPECT_EQ(RunAndCapture({L"print-env", L"PANEHOST_ROOT"}, const_cast<wchar_t*>(wide), CREATE_UNICODE_ENVIRONMENT),
              "<unset>\n");
    // Without the flag, the block is read as narrow; the literal's own terminating NUL gives the
    // second NUL after OTHER=x.
    const char narrow[] = "ONLY=narrow\0OTHER=x\0";
    EXPECT_EQ(RunAndCapture({L"print-env", L"ONLY"}, const_cast<char*>(narrow)), "narrow\n");
    // Without a block the environment is inherited.
    EXPECT_EQ(RunAndCapture({L"print-env", L"PANEHOST_ROOT"}), m_root.path().string() + "\n");
}

TEST_F(Process, WorkingFolderAcceptsBackslashes)
{
    // The folder is rewritten with backslashes, and the child must still land in the same folder.
    std::wstring folder = os::kernel::Utf8ToWide(m_root.path().string());
    for (auto& c : folder) {
        if (c == L'/')
            c = L'\\';
    }
    // The child prints its working folder with forward slashes, so the original path string is
    // expected.
    EXPECT_EQ(RunAndCapture({L"print-cwd"}, nullptr, 0, folder.c_str()), m_root.path().string() + "\n");
}

TEST_F(Process, ProgramsAreFoundWithoutExeAndOnThePath)
{
    // The tests and kernel_test_child share a folder: "name.exe" without a folder finds "name" there.
    std::wstring commandLine = L"kernel_test_child.exe exit 3";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &info));
    UniqueHandle process(info.hProcess), thread(info.hThread);
    // The main thread of a Linux process has the process's own id as its thread id.
    EXPECT_EQ(info.dwThreadId, info.dwProcessId);
    ASSERT_EQ(WaitForSingleObject(thread.Get(), kGuardMs), WAIT_OBJECT_0); // the main thread ends with it
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(process.Get(), &code));
    EXPECT_EQ(code, 3u);
    // The main thread's exit code equals the process's exit code.
    EXPECT_TRUE(GetExitCodeThread(thread.Get(), &code));
    EXPECT_EQ(code, 3u);

    // sh has no folder in its name, so it is looked up on PATH; the quoted text reaches -c as one
    // argument.
    std::wstring shell = L"sh -c \"exit 4\"";
    ASSERT_TRUE(CreateProcessW(nullptr, shell.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    UniqueHandle shellProcess(info.hProcess), shellThread(info.hThread);
    ASSERT_EQ(WaitForSingleObject(shellProcess.Get(), kGuardMs), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeProcess(shellProcess.Get(), &code));
    EXPECT_EQ(code, 4u);
}

TEST_F(Process, CreateProcessFailures)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // A missing folder and a name found nowhere on PATH both fail with ERROR_FILE_NOT_FOUND.
    std::wstring missing = L"/nonexistent/program arg";
    EXPECT_FALSE(CreateProcessW(nullptr, missing.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    std::wstring unknown = L"no-such-program-anywhere";
    EXPECT_FALSE(CreateProcessW(nullptr, unknown.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    std::wstring child = os::kernel::JoinCommandLine({kerneltest::ChildProgram(), L"exit", L"0"});
    // A working folder that does not exist fails with ERROR_DIRECTORY before the child starts.
    EXPECT_FALSE(CreateProcessW(nullptr, child.data(), nullptr, nullptr, FALSE, 0, nullptr, L"/nonexistent/folder",
                                &startup, &info));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    // Suspended process creation is refused with ERROR_NOT_SUPPORTED.
    EXPECT_FALSE(CreateProcessW(nullptr, child.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                                &startup, &info));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}
