// channel_bench: the command channel's speed, in two figures.
//
//  1. Small commands per second from dockkeeper's pipe through CWindowManagerClient::ExecCommand into the
//     UI thread manager: the real dockkeeper starts the real paneHost in a fresh host root and writes
//     template commands for an open window (each executed, pushed and acknowledged), in blocks; the rate is
//     taken between the first and the last block's acknowledgements, with the debug log fully traced (the
//     installed default) and with only errors logged.
//  2. The time from writing a command for a new name into the host pipe to its UI thread running its main
//     window (median and 99th percentile): measured in this process around the real client, thread manager
//     and UI threads, the command written in dockkeeper's framing, the window seen by polling the window
//     list; each window is closed again before the next command (another window keeps the loop going).
//
//   channel_bench [commands] [windows]
#include "BenchArguments.h"
#include "channel/WindowManagerClient.h"
#include "os/kernel/File.h"
#include "os/kernel/Handle.h"
#include "os/kernel/Process.h"
#include "os/kernel/Synch.h"
#include "os/kernel/UniqueHandle.h"
#include "os/user/WinUser.h"
#include "support/ScopedHostRoot.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string OpenCommand(const std::string& name)
{
    return "{\"ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE\":{\"ID_DATA_UIFRMWRK_THREAD_NAME\":\"" + name +
           "\",\"ID_DATA_UIFRMWRK_URI\":\"/main/index.html\"}}";
}

// A template for the open window without a mode: parsed, pushed, URI rewritten, and otherwise no change.
std::string SmallCommand(int i)
{
    return "{\"ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE\":{\"ID_DATA_UIFRMWRK_THREAD_NAME\":\"main\","
           "\"ID_DATA_UIFRMWRK_URI\":\"/p" + std::to_string(i % 100) + ".html\"}}";
}

// Runs dockkeeper over `file` and returns its report lines.
std::vector<std::string> RunDockKeeper(const std::string& options, const std::string& file)
{
    std::string command = (testsupport::BinaryDir() / "dockkeeper").string() + " " + options + " " + file;
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return lines;
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), pipe)) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        lines.push_back(line);
    }
    pclose(pipe);
    return lines;
}

long long TimeOf(const std::string& line)
{
    std::size_t at = line.rfind(" t=");
    return at == std::string::npos ? -1 : std::atoll(line.c_str() + at + 3);
}

void Throughput(int commands, const char* levels, const char* label)
{
    testsupport::ScopedHostRoot root(testsupport::PlatformLibraries::FromBuild);
    if (levels) {
        std::filesystem::create_directories(root.Layout().DebugFolder());
        std::ofstream(root.Layout().DebugFolder() / "tracelevels.conf") << levels << "\n";
    }
    constexpr int kBlock = 500;
    std::filesystem::path file = root.Path() / "commands.txt";
    {
        std::ofstream out(file);
        out << OpenCommand("main") << "\n";
        for (int i = 1; i < commands; ++i)
            out << SmallCommand(i) << "\n";
        out << "#close\n";
    }
    auto lines = RunDockKeeper("--timestamps --block " + std::to_string(kBlock), file.string());
    std::vector<long long> acks;
    for (const auto& line : lines) {
        if (line.rfind("ack ", 0) == 0 && line.rfind("ack timeout", 0) != 0)
            acks.push_back(TimeOf(line));
    }
    if (acks.size() < 2) {
        std::printf("%-40s failed (%zu reports)\n", label, lines.size());
        for (const auto& line : lines)
            std::printf("  %s\n", line.c_str());
        return;
    }
    double seconds = static_cast<double>(acks.back() - acks.front()) / 1e6;
    double measured = static_cast<double>(commands - kBlock);
    std::printf("%-40s %10.0f commands/s  (%d commands, blocks of %d)\n", label, measured / seconds, commands, kBlock);
}

std::vector<unsigned char> Framed(const std::string& text)
{
    std::vector<unsigned char> bytes;
    for (char c : text) {
        bytes.push_back(static_cast<unsigned char>(c));
        bytes.push_back(0);
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

std::vector<HWND> Windows()
{
    std::vector<HWND> windows;
    EnumWindows(
        [](HWND hwnd, LPARAM lParam) -> BOOL {
            if (!GetWindow(hwnd, GW_OWNER))
                reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

bool WaitForWindowCount(std::size_t count, Clock::time_point* seen)
{
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        if (Windows().size() == count) {
            if (seen)
                *seen = Clock::now();
            return true;
        }
        std::this_thread::yield();
    }
    return false;
}

void OpenLatency(int windows)
{
    testsupport::ScopedHostRoot root(testsupport::PlatformLibraries::FromBuild);
    testsupport::LogCapture log(root.Path() / "log", "*=2");
    os::kernel::UniqueHandle ack(CreateEventW(nullptr, FALSE, FALSE, PIPE_SYNC_EVENT_NAME));
    os::kernel::UniqueHandle host(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    CreatePipe(&readEnd, &writeEnd, nullptr, 0);
    os::kernel::UniqueHandle read(readEnd);
    os::kernel::UniqueHandle write(writeEnd);
    SetStdHandle(STD_INPUT_HANDLE, read.Get());
    if (CWindowManagerClient::Initialize(host.Get()) != 0x20FF0000u) {
        std::printf("open latency: the client did not start\n");
        return;
    }
    std::thread reader([] { CWindowManagerClient::Run(); });

    auto send = [&](const std::string& command) {
        std::vector<unsigned char> bytes = Framed(command);
        DWORD written = 0;
        WriteFile(write.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    };
    send(OpenCommand("keeper"));
    std::vector<double> micros;
    if (WaitForWindowCount(1, nullptr)) {
        HWND keeper = Windows().front();
        for (int i = 0; i < windows; ++i) {
            auto written = Clock::now();
            send(OpenCommand("w" + std::to_string(i)));
            Clock::time_point seen;
            if (!WaitForWindowCount(2, &seen))
                break;
            micros.push_back(std::chrono::duration<double, std::micro>(seen - written).count());
            for (HWND hwnd : Windows()) {
                if (hwnd != keeper)
                    PostMessageW(hwnd, WM_CLOSE, 0, 0);
            }
            if (!WaitForWindowCount(1, nullptr))
                break;
        }
    }
    SetEvent(host.Get());
    reader.join();
    CWindowManagerClient::Uninitialize();

    if (micros.empty()) {
        std::printf("open latency: no window opened\n");
        return;
    }
    std::sort(micros.begin(), micros.end());
    double median = micros[micros.size() / 2];
    double p99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    std::printf("%-40s median %8.0f us   p99 %8.0f us  (%zu windows, log fully traced)\n",
                "command to running main window", median, p99, micros.size());
}

} // namespace

int main(int argc, char** argv)
{
    // The programs and libraries it runs are beside it.
    if (!std::getenv("PANEHOST_BIN")) {
        std::error_code ec;
        std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (!ec)
            setenv("PANEHOST_BIN", self.parent_path().c_str(), 1);
    }
    int commands = 20000;
    int windows = 200;
    bench::ReadCounts(argc, argv,
                      "usage: channel_bench [commands] [windows]\n"
                      "Window commands per second through the host pipe (default 20000 commands), and the time from\n"
                      "a command to its window (default 200 windows), through dockkeeper and paneHost.\n",
                      {{&commands}, {&windows}});
    Throughput(commands, nullptr, "pipe -> ExecCommand -> PushCommand (traced)");
    Throughput(commands, "*=5", "pipe -> ExecCommand -> PushCommand (errors)");
    OpenLatency(windows);
    return 0;
}
