// idle_bench: what paneHost costs while nothing happens, against the least a program of its design can cost.
//
// The real dockkeeper starts the real paneHost in a fresh host root holding the demo pages, opens two
// windows ("main" and "settings") and then leaves it alone. Beside it runs a bare program: two threads, each
// waiting 1 ms on an event in a loop, as the read loop and the manager thread must. Both are measured over
// the same interval, so load from other programs falls on both alike; the figure is processor time (user +
// system, summed over the threads, from /proc/<pid>/task/*/schedstat), never wall time. Each round prints
// both figures and their ratio; the wake-ups per second of each paneHost thread (voluntary and involuntary
// context switches) tell which of them wakes.
//
//   idle_bench [rounds] [seconds per round]
#include "BenchArguments.h"
#include "os/kernel/Synch.h"
#include "os/kernel/UniqueHandle.h"
#include "support/ScopedHostRoot.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Processor time of every thread of a process, in nanoseconds, and each thread's context switches.
struct Sample {
    unsigned long long cpuNs = 0;
    std::map<std::string, unsigned long long> switchesByThread; // "<tid> <name>" -> voluntary + involuntary
    std::map<std::string, unsigned long long> cpuNsByThread;
};

std::string ReadFirstLine(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

Sample Take(int pid)
{
    Sample sample;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ec)) {
        std::istringstream stat(ReadFirstLine(task.path() / "schedstat"));
        unsigned long long onCpu = 0;
        stat >> onCpu;
        sample.cpuNs += onCpu;
        std::ifstream status(task.path() / "status");
        unsigned long long switches = 0;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                switches += std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
        }
        std::string name = task.path().filename().string() + " " + ReadFirstLine(task.path() / "comm");
        sample.switchesByThread[name] = switches;
        sample.cpuNsByThread[name] = onCpu;
    }
    return sample;
}

// The bare program: two threads waiting 1 ms on an event in a loop, until SIGTERM.
int Bare()
{
    static std::atomic<bool> stop{false};
    std::signal(SIGTERM, [](int) { stop = true; });
    os::kernel::UniqueHandle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    auto waiter = [&] {
        while (!stop.load(std::memory_order_relaxed))
            WaitForSingleObject(event.Get(), 1);
    };
    std::thread second(waiter);
    waiter();
    second.join();
    return 0;
}

int StartBare(const char* self)
{
    pid_t pid = fork();
    if (pid == 0) {
        execl(self, self, "--bare", static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0)
        return Bare();
    int rounds = 5;
    int seconds = 5;
    bench::ReadCounts(argc, argv,
                      "usage: idle_bench [rounds] [seconds]\n"
                      "paneHost's processor time while idle with two windows open, against a bare program of two\n"
                      "threads each waiting 1 ms in a loop, over `rounds` stretches of `seconds` (defaults 5 and 5).\n",
                      {{&rounds}, {&seconds}});

    testsupport::ScopedHostRoot root(testsupport::PlatformLibraries::FromBuild);
    fs::copy(fs::path(PANEHOST_SOURCE_DIR) / "demo" / "www", root.Layout().WebFolder(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // The demo's pages run their flow and close their windows; idle windows show pages that just stay.
    for (const char* page : {"main/index.html", "settings/index.html"}) {
        std::ofstream(root.Layout().WebFolder() / page)
            << "<!DOCTYPE html><html><head><title>idle</title><style>body{font-family:sans-serif;margin:20px}"
               "h1{color:#1a2e4a}</style></head><body><h1>Corvane</h1><p>Nothing happens here.</p></body></html>";
    }
    // dockkeeper reads its commands from a FIFO this driver writes, so the windows stay open until it says.
    fs::path commands = root.Path() / "commands.fifo";
    if (mkfifo(commands.c_str(), 0600) != 0)
        return 1;
    std::string command = (testsupport::BinaryDir() / "dockkeeper").string() + " " + commands.string();
    FILE* dockKeeper = popen(command.c_str(), "r");
    if (!dockKeeper)
        return 1;
    std::ofstream feed(commands);
    feed << "{\"ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE\":{\"ID_DATA_UIFRMWRK_THREAD_NAME\":\"main\","
            "\"ID_DATA_UIFRMWRK_URI\":\"/main/index.html\",\"ID_DATA_UIFRMWRK_USERDATA\":{\"view\":\"overview\"}}}\n"
            "{\"ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE\":{\"ID_DATA_UIFRMWRK_THREAD_NAME\":\"settings\","
            "\"ID_DATA_UIFRMWRK_URI\":\"/settings/index.html\"}}\n"
         << std::flush;
    int paneHost = 0;
    int acks = 0;
    char buffer[512];
    while (acks < 2 && std::fgets(buffer, sizeof(buffer), dockKeeper)) {
        if (std::sscanf(buffer, "paneHost started pid=%d", &paneHost) == 1)
            continue;
        if (std::strncmp(buffer, "ack ", 4) == 0 && std::isdigit(static_cast<unsigned char>(buffer[4])))
            acks = std::atoi(buffer + 4);
        else
            std::fputs(buffer, stdout);
    }
    if (paneHost == 0 || acks < 2) {
        std::printf("paneHost did not take both windows\n");
        pclose(dockKeeper);
        return 1;
    }
    int bare = StartBare(argv[0]);
    // The windows load their pages and settle.
    std::this_thread::sleep_for(std::chrono::seconds(3));

    std::printf("idle over %d s per round: processor time in ms per second\n", seconds);
    std::printf("%-8s %12s %12s %8s\n", "round", "paneHost", "bare", "ratio");
    std::vector<double> ratios;
    Sample firstPane = Take(paneHost);
    Sample lastPane = firstPane;
    Sample firstBare = Take(bare);
    Sample lastBare = firstBare;
    for (int round = 1; round <= rounds; ++round) {
        Sample paneBefore = Take(paneHost);
        Sample bareBefore = Take(bare);
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        Sample paneAfter = Take(paneHost);
        Sample bareAfter = Take(bare);
        if (paneAfter.cpuNs < paneBefore.cpuNs || paneAfter.cpuNsByThread.empty()) {
            std::printf("paneHost ended during round %d: no figure\n", round);
            pclose(dockKeeper);
            return 1;
        }
        lastPane = paneAfter;
        lastBare = bareAfter;
        double pane = static_cast<double>(paneAfter.cpuNs - paneBefore.cpuNs) / 1e6 / seconds;
        double reference = static_cast<double>(bareAfter.cpuNs - bareBefore.cpuNs) / 1e6 / seconds;
        double ratio = reference > 0 ? pane / reference : 0;
        ratios.push_back(ratio);
        std::printf("%-8d %12.2f %12.2f %8.2f\n", round, pane, reference, ratio);
        std::fflush(stdout);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("median ratio paneHost / bare: %.2f\n", ratios[ratios.size() / 2]);

    double total = static_cast<double>(rounds * seconds);
    auto perThread = [total](const char* program, const Sample& first, const Sample& last) {
        std::printf("%s by thread: %-22s %12s %14s\n", program, "", "wake-ups/s", "cpu ms/s");
        for (const auto& [thread, after] : last.switchesByThread) {
            auto before = first.switchesByThread.find(thread);
            unsigned long long start = before == first.switchesByThread.end() ? 0 : before->second;
            auto cpuBefore = first.cpuNsByThread.find(thread);
            unsigned long long cpuStart = cpuBefore == first.cpuNsByThread.end() ? 0 : cpuBefore->second;
            double cpu = static_cast<double>(last.cpuNsByThread.at(thread) - cpuStart) / 1e6 / total;
            std::printf("  %-40s %12.0f %14.2f\n", thread.c_str(), static_cast<double>(after - start) / total, cpu);
        }
    };
    perThread("paneHost", firstPane, lastPane);
    perThread("bare", firstBare, lastBare);

    kill(bare, SIGTERM);
    waitpid(bare, nullptr, 0);
    feed << "#close\n" << std::flush; // closes both windows; paneHost then ends and so does dockkeeper
    feed.close();
    while (std::fgets(buffer, sizeof(buffer), dockKeeper)) {
    }
    pclose(dockKeeper);
    return 0;
}
