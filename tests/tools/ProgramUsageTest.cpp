// The command lines of the benchmark drivers and the tools: "--help" prints the usage and ends well; an
// argument a program does not understand prints the usage and fails, and nothing runs in either case.

#include "os/kernel/Spawn.h"
#include "support/Eventually.h"
#include "support/HostRootFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// Holds what one run of a program produced. status stays -1 when the pipes could not be made, the
// program did not start, or it did not exit normally within the wait, so both EXPECT_EQ(status, 0)
// and EXPECT_GT(status, 0) fail in those cases.
struct Outcome {
    int status = -1; // the exit status, -1 when it did not end within the guard time
    std::string output;
    std::string errors;
};

// Reads both pipes until they end or the guard time has passed.
void Drain(int output, int errors, Outcome& outcome, std::chrono::steady_clock::time_point deadline)
{
    // Both read ends are watched together, so a program that fills one pipe while the other stays
    // quiet cannot stall the reading.
    pollfd entries[2] = {{output, POLLIN, 0}, {errors, POLLIN, 0}};
    std::string* texts[2] = {&outcome.output, &outcome.errors};
    int open = 2;
    while (open > 0) {
        // The time left is worked out again on each pass. A program that keeps writing therefore
        // cannot stretch the draining past the deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A timeout (0) or a poll error (negative) ends the draining, and the text read so far is
        // kept.
        if (left.count() <= 0 || poll(entries, 2, static_cast<int>(left.count())) <= 0)
            return;
        for (int i = 0; i < 2; ++i) {
            if (entries[i].fd < 0 || !entries[i].revents)
                continue;
            char buffer[4096];
            ssize_t n = read(entries[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                // A read of 0 (end of file) or an error retires that end: poll ignores a negative
                // descriptor. The loop ends once both ends are retired.
                entries[i].fd = -1;
                --open;
            }
        }
    }
}

Outcome RunProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    Outcome outcome;
    int output[2];
    int errors[2];
    // O_CLOEXEC keeps all four ends from being inherited across exec on their own. The write ends
    // reach the program only through the descriptor map below.
    if (pipe2(output, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0)
        return outcome;
    os::kernel::SpawnRequest request;
    request.program = (testsupport::BinaryDir() / program).string();
    // The program's own path becomes its first argument, followed by the case's arguments.
    request.arguments = {request.program};
    request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    // The program's standard output goes to the write end of `output` and its standard error to
    // the write end of `errors`.
    request.descriptors = {{1, output[1]}, {2, errors[1]}};
    os::kernel::ChildProcess child;
    int started = os::kernel::ChildProcess::Start(request, child);
    // The parent closes its copies of the write ends, even when starting failed. Otherwise Drain
    // would never see end of file and would run to the deadline.
    close(output[1]);
    close(errors[1]);
    if (started == 0) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kGuardMs);
        Drain(output[0], errors[0], outcome, deadline);
        // The wait comes after the pipes have ended, and it allows up to 2000 ms more. A program
        // that is still running, or that ended by a signal, is killed and keeps status -1.
        if (child.Wait(2000) && WIFEXITED(child.Status()))
            outcome.status = WEXITSTATUS(child.Status());
        else
            child.Kill();
    }
    close(output[0]);
    close(errors[0]);
    return outcome;
}

class ProgramUsage : public testsupport::HostRootFixture {};

TEST_F(ProgramUsage, HelpPrintsTheUsageAndWhatIsNotUnderstoodIsRefused)
{
    struct Case {
        const char* program;
        std::vector<std::string> refused; // arguments the program does not understand
        const char* usage;                // what its usage says
        const char* refusal = nullptr;    // what it says when it refuses, when that is not its usage
    };
    const Case cases[] = {
        {"platform_bench", {"many"}, "usage: platform_bench [requests]"},
        {"platform_bench", {"--requests", "5"}, "usage: platform_bench [requests]"},
        {"platform_bench", {"5", "6"}, "usage: platform_bench [requests]"},
        {"channel_bench", {"0"}, "usage: channel_bench"},
        {"idle_bench", {"--rounds"}, "usage: idle_bench"},
        {"kernel_bench", {"5"}, "usage: kernel_bench"},
        {"ui_idle_bench", {"2s"}, "usage: ui_idle_bench"},
        {"window_bench", {"1", "2", "3", "4"}, "usage: window_bench"},
        {"page_bench", {"everything"}, "usage: page_bench"},
        {"bench_spawn_rate", {}, "usage: bench_spawn_rate"},
        {"bench_content_server", {"--port", "1"}, "usage: bench_content_server"},
        {"fastcall_bench", {"--bogus"}, "--benchmark_filter", "unrecognized"},
        {"registry_bench", {"--bogus"}, "--benchmark_filter", "unrecognized"},
        {"hostroot", {"--bogus"}, "usage: hostroot"},
        {"netcheck", {"connect", "http://127.0.0.1:1/", "soon"}, "usage: netcheck"},
        {"orsasign", {"--bogus"}, "orsasign keygen"},
        {"pagesnap", {"page.html", "--wait-ms", "long"}, "usage: pagesnap"},
        {"panehttpd", {"-bogus", "1"}, "usage: panehttp"},
        {"sysconfig", {"--bogus"}, "sysconfig"},
        {"orsa", {"--idle-timeout", "soon"}, "usage: orsa"},
    };
    // Each case runs its program twice: once with "--help" alone, and once with the case's refused
    // arguments. bench_spawn_rate's empty list shows that running it with no arguments at all is
    // refused.
    for (const Case& c : cases) {
        // The trace names the program and the first refused argument, so a failing row can be told
        // apart from the other rows of the same program.
        SCOPED_TRACE(std::string(c.program) + " " + (c.refused.empty() ? "" : c.refused.front()));
        Outcome help = RunProgram(c.program, {"--help"});
        // Help must exit with 0 and print its usage on standard output.
        EXPECT_EQ(help.status, 0) << help.errors;
        EXPECT_NE(help.output.find(c.usage), std::string::npos) << help.output;

        Outcome refused = RunProgram(c.program, c.refused);
        // A refusal must exit with a positive status and explain itself on standard error. It uses
        // `refusal` when set, else the usage text.
        EXPECT_GT(refused.status, 0) << refused.output;
        EXPECT_NE(refused.errors.find(c.refusal ? c.refusal : c.usage), std::string::npos) << refused.errors;
        // Nothing ran: no figures, no server address.
        EXPECT_EQ(refused.output.find("/s"), std::string::npos) << refused.output;
        EXPECT_EQ(refused.output.find("http://"), std::string::npos) << refused.output;
    }
}

} // namespace
