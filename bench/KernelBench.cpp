// kernel_bench: how long an event takes from SetEvent to the return of the wait it releases, between two
// threads (unnamed and named events) and between two processes (named events), with the waiter really
// asleep in the kernel each time. Prints the median and the 99th percentile in microseconds.
//
//   kernel_bench [iterations]
#include "BenchArguments.h"
#include "os/kernel/CommandLine.h"
#include "os/kernel/File.h"
#include "os/kernel/Process.h"
#include "os/kernel/Synch.h"
#include "os/kernel/Text.h"
#include "os/kernel/Thread.h"
#include "os/kernel/UniqueHandle.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

using os::kernel::UniqueHandle;

namespace {

// CLOCK_MONOTONIC is one clock for the whole system, so a timestamp taken in the child process can
// be subtracted from one taken in the parent.
std::uint64_t NowNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(now.tv_nsec);
}

// Waits until the thread sleeps in the wait's poll, so the figure includes a real wake-up. Falls back to a
// short pause when /proc does not tell.
void UntilBlocked(const std::string& syscallFile)
{
    // The loop is bounded at 100,000 polls, each about 20 µs apart, so a thread that never reaches
    // ppoll cannot hang the benchmark.
    for (int i = 0; i < 100000; ++i) {
        std::ifstream file(syscallFile);
        long number = -1;
        // If the syscall file cannot be read or does not start with a number, a fixed 300 µs pause
        // stands in for the check.
        if (!(file >> number)) {
            usleep(300);
            return;
        }
        // The first field of the syscall file is the number of the system call the thread is in.
        if (number == SYS_ppoll)
            return;
        usleep(20);
    }
}

struct Figures {
    double median;
    double p99;
};

Figures Summarise(std::vector<double> micros)
{
    std::sort(micros.begin(), micros.end());
    // Worked example for 2000 samples: the median is index 1000, and the p99 is min(1999, 1980) =
    // 1980. For 10 samples the p99 is index 9, the largest value.
    return {micros[micros.size() / 2], micros[std::min(micros.size() - 1, micros.size() * 99 / 100)]};
}

void Print(const char* what, const std::vector<double>& micros)
{
    Figures f = Summarise(micros);
    std::printf("%-40s median %8.1f us   p99 %8.1f us   (%zu wake-ups)\n", what, f.median, f.p99, micros.size());
}

// Pair is shared by the two threads. The waiter writes woke before it sets done, and the main
// thread reads woke only after its wait on done returns.
struct Pair {
    HANDLE ready;
    HANDLE go;
    HANDLE done;
    int iterations;
    std::uint64_t woke;
    DWORD tid;
};

DWORD ThreadWaiter(LPVOID p)
{
    auto* pair = static_cast<Pair*>(p);
    pair->tid = GetCurrentThreadId();
    // The handshake in each round is: announce ready, sleep on go, take the wake time, then signal
    // done.
    for (int i = 0; i < pair->iterations; ++i) {
        SetEvent(pair->ready);
        WaitForSingleObject(pair->go, INFINITE);
        pair->woke = NowNs();
        SetEvent(pair->done);
    }
    return 0;
}

std::vector<double> BetweenThreads(int iterations, const wchar_t* prefix)
{
    // With a null prefix the lambda's result is unused and all three events are unnamed; otherwise
    // each name is the prefix plus its role.
    auto name = [&](const wchar_t* what) { return prefix ? std::wstring(prefix) + what : std::wstring(); };
    UniqueHandle ready(CreateEventW(nullptr, FALSE, FALSE, prefix ? name(L"ready").c_str() : nullptr));
    UniqueHandle go(CreateEventW(nullptr, FALSE, FALSE, prefix ? name(L"go").c_str() : nullptr));
    UniqueHandle done(CreateEventW(nullptr, FALSE, FALSE, prefix ? name(L"done").c_str() : nullptr));
    Pair pair{ready.Get(), go.Get(), done.Get(), iterations, 0, 0};
    DWORD tid = 0;
    UniqueHandle thread(CreateThread(nullptr, 0, ThreadWaiter, &pair, 0, &tid));
    // The thread id from CreateThread is used as the Linux task id to find the waiter's syscall
    // file.
    std::string syscallFile = "/proc/self/task/" + std::to_string(tid) + "/syscall";
    std::vector<double> micros;
    for (int i = 0; i < iterations; ++i) {
        // Order matters here: wait for ready, make sure the waiter is asleep, and only then take
        // the time and set go. The figure is therefore a real wake-up from the kernel.
        WaitForSingleObject(ready.Get(), INFINITE);
        UntilBlocked(syscallFile);
        std::uint64_t set = NowNs();
        SetEvent(go.Get());
        // Waiting on done guarantees that pair.woke holds this round's time before it is read.
        WaitForSingleObject(done.Get(), INFINITE);
        micros.push_back(static_cast<double>(pair.woke - set) / 1000.0);
    }
    // The waiter returns after its last round, so this wait ends.
    WaitForSingleObject(thread.Get(), INFINITE);
    return micros;
}

int ChildMain(int iterations)
{
    // The child opens the events the parent created, asking only for modify rights on ready and
    // synchronise rights on go. It returns 2 if either is missing.
    UniqueHandle ready(OpenEventW(EVENT_MODIFY_STATE, FALSE, L"Local\\kernel_bench.ready"));
    UniqueHandle go(OpenEventW(SYNCHRONIZE, FALSE, L"Local\\kernel_bench.go"));
    if (!ready || !go)
        return 2;
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    for (int i = 0; i < iterations; ++i) {
        SetEvent(ready.Get());
        WaitForSingleObject(go.Get(), INFINITE);
        std::uint64_t woke = NowNs();
        DWORD written = 0;
        // The wake time goes over the stdout pipe as a raw 8-byte value, and the parent reads
        // exactly that size.
        WriteFile(output, &woke, sizeof woke, &written, nullptr);
    }
    return 0;
}

std::vector<double> BetweenProcesses(int iterations)
{
    UniqueHandle ready(CreateEventW(nullptr, FALSE, FALSE, L"Local\\kernel_bench.ready"));
    UniqueHandle go(CreateEventW(nullptr, FALSE, FALSE, L"Local\\kernel_bench.go"));
    // The pipe is created inheritable so that its write end can become the child's stdout.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    CreatePipe(&readEnd, &writeEnd, &inheritable, 0);
    UniqueHandle reader(readEnd), writer(writeEnd);

    std::error_code ec;
    std::wstring self = os::kernel::Utf8ToWide(std::filesystem::read_symlink("/proc/self/exe", ec).string());
    std::wstring commandLine = os::kernel::JoinCommandLine({self, L"--child", std::to_wstring(iterations)});
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writer.Get();
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
        std::fprintf(stderr, "kernel_bench: cannot start the child process\n");
        return {};
    }
    UniqueHandle process(info.hProcess), thread(info.hThread);
    // The parent closes its own write end. Once the child exits, no write end is open, so ReadFile
    // fails instead of blocking forever.
    writer.Reset();
    // The child waits on its main thread, whose id is the process id.
    std::string syscallFile = "/proc/" + std::to_string(info.dwProcessId) + "/syscall";
    std::vector<double> micros;
    for (int i = 0; i < iterations; ++i) {
        // The wait also includes the process handle. If the child exits first, the result is
        // WAIT_OBJECT_0 + 1 and the loop ends with the samples gathered so far.
        HANDLE waitFor[2] = {ready.Get(), process.Get()};
        if (WaitForMultipleObjects(2, waitFor, FALSE, INFINITE) != WAIT_OBJECT_0)
            break;
        UntilBlocked(syscallFile);
        std::uint64_t set = NowNs();
        SetEvent(go.Get());
        std::uint64_t woke = 0;
        DWORD got = 0;
        // A failed or short read ends the loop.
        if (!ReadFile(reader.Get(), &woke, sizeof woke, &got, nullptr) || got != sizeof woke)
            break;
        micros.push_back(static_cast<double>(woke - set) / 1000.0);
    }
    WaitForSingleObject(process.Get(), INFINITE);
    return micros;
}

} // namespace

int main(int argc, char** argv)
{
    // This is how the copy of the program started by BetweenProcesses runs as the child.
    if (argc == 3 && std::string(argv[1]) == "--child")
        return ChildMain(std::atoi(argv[2]));
    int iterations = 2000;
    bench::ReadCounts(argc, argv,
                      "usage: kernel_bench [iterations]\n"
                      "Set-to-wake latency of kernel events, in this process and across processes (default 2000\n"
                      "iterations each, at least 10).\n",
                      {{&iterations, 10}});

    // Each run gets a fresh directory, exported as PANEHOST_ROOT before the first event is created
    // and removed at the end.
    char root[] = "/tmp/kernel-bench-XXXXXX";
    if (!mkdtemp(root))
        return 1;
    setenv("PANEHOST_ROOT", root, 1);

    std::printf("Event set-to-wake latency, %d iterations each\n", iterations);
    Print("threads, unnamed auto-reset event", BetweenThreads(iterations, nullptr));
    Print("threads, named auto-reset event", BetweenThreads(iterations, L"Local\\kernel_bench.threads."));
    std::vector<double> processes = BetweenProcesses(iterations);
    // The result is empty when the child could not start or gave no sample; the program then exits
    // with 1.
    if (processes.empty())
        return 1;
    Print("processes, named auto-reset event", processes);

    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
