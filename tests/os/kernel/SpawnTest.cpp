/*
 * Exercises ChildProcess::Start and SpawnRequest, the POSIX launcher below the kernel layer. The
 * tests cover exit status after Wait, a replaced environment and working folder, descriptor
 * inheritance, Kill, and a program that does not exist. Start fills the ChildProcess it is given
 * and returns 0 or an errno value. Wait returns whether the child ended within the time-out, after
 * which Status holds a status read with the sys/wait.h macros. RunShell runs /bin/sh -c with a
 * pipe as the child's descriptor 1 and returns the output.
 */
#include "os/kernel/Spawn.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

using os::kernel::ChildProcess;
using os::kernel::SpawnRequest;

namespace {

// Runs a shell line with its standard output on a pipe and returns what it printed.
std::string RunShell(const std::string& line, SpawnRequest request = {})
{
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the child, except where the descriptors list maps the
    // write end.
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    request.program = "/bin/sh";
    // The first argument is the child's argv[0], so the line itself is the third element.
    request.arguments = {"sh", "-c", line};
    // Maps the pipe's write end to descriptor 1, standard output, in the child.
    request.descriptors.push_back({1, fds[1]});
    ChildProcess child;
    EXPECT_EQ(ChildProcess::Start(request, child), 0);
    // The parent's copy must be closed, or read would never return 0 after the child exits.
    close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    // The child is reaped only after its output has been drained.
    EXPECT_TRUE(child.Wait(10000));
    return out;
}

} // namespace

TEST(Spawn, ExitStatusIsReportedAfterWait)
{
    SpawnRequest request;
    request.program = "/bin/sh";
    request.arguments = {"sh", "-c", "exit 3"};
    ChildProcess child;
    ASSERT_EQ(ChildProcess::Start(request, child), 0);
    ASSERT_TRUE(child.Wait(10000));
    ASSERT_TRUE(WIFEXITED(child.Status()));
    EXPECT_EQ(WEXITSTATUS(child.Status()), 3);
}

TEST(Spawn, EnvironmentAndWorkingFolderReachTheChild)
{
    SpawnRequest request;
    // With inheritEnvironment false, only the listed entries exist, so HOME is unset and the shell
    // prints nohome.
    request.inheritEnvironment = false;
    request.environment = {"GREETING=hello", "LANG=EN-US"};
    request.workingDirectory = "/tmp";
    EXPECT_EQ(RunShell("echo $GREETING $LANG $(pwd) ${HOME:-nohome}", request), "hello EN-US /tmp nohome\n");
}

TEST(Spawn, ChildInheritsNoOtherDescriptor)
{
    // A descriptor without close-on-exec, like a listener opened carelessly, must still not reach the child.
    int leaky = open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 0);
    // /proc/self/fd/N exists in the shell only if descriptor N is open there.
    std::string out = RunShell("test -e /proc/self/fd/" + std::to_string(leaky) + " && echo leaked || echo closed");
    close(leaky);
    EXPECT_EQ(out, "closed\n");
}

TEST(Spawn, KillEndsARunningChild)
{
    SpawnRequest request;
    request.program = "/bin/sleep";
    request.arguments = {"sleep", "30"};
    ChildProcess child;
    ASSERT_EQ(ChildProcess::Start(request, child), 0);
    // A short Wait returns false while the child still sleeps.
    EXPECT_FALSE(child.Wait(20));
    child.Kill();
    ASSERT_TRUE(child.Wait(10000));
    // The child ended by a signal, not by exit.
    EXPECT_TRUE(WIFSIGNALED(child.Status()));
}

TEST(Spawn, MissingProgramFails)
{
    SpawnRequest request;
    request.program = "/nonexistent/program";
    ChildProcess child;
    // The exec failure comes back from Start itself as ENOENT, and child is left invalid.
    EXPECT_EQ(ChildProcess::Start(request, child), ENOENT);
    EXPECT_FALSE(child.Valid());
}
