// ui_idle_bench: how often an idle UI thread wakes. Each case runs a UI thread with a window and no timers
// in one kind of loop, lets it settle, then counts its context switches (voluntary and involuntary, from
// /proc) and its processor time over a stretch of idle time. An idle loop that really blocks shows 0.
//
//   ui_idle_bench [seconds]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <fstream>
#include <functional>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "BenchArguments.h"
#include "os/kernel/Thread.h"
#include "os/ui/Dialog.h"
#include "os/user/WinUser.h"

namespace {

struct Sample {
    long long switches = 0;
    double cpuMs = 0;
    long long lifetimeSwitches = 0; // since the thread started, as a check that the counters are read
};

long long ContextSwitches(long tid)
{
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    long long total = 0;
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            total += std::atoll(line.substr(line.find(':') + 1).c_str());
    }
    return total;
}

double CpuMs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND MakeWindow()
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = L"UiIdleBench";
    RegisterClassExW(&wc);
    return CreateWindowExW(0, L"UiIdleBench", L"idle", WS_POPUP | WS_VISIBLE, 10, 10, 200, 100, nullptr, nullptr,
                           nullptr, nullptr);
}

// Runs `loop` on a UI thread (which sets `ready` once its window exists), measures it idle for `seconds`,
// then posts WM_QUIT and joins it.
Sample Measure(const std::function<void(std::atomic<long>&, std::atomic<DWORD>&)>& loop, int seconds)
{
    std::atomic<long> tid{0};
    std::atomic<DWORD> threadId{0};
    std::atomic<clockid_t> clock{};
    std::thread thread([&] {
        clockid_t own{};
        pthread_getcpuclockid(pthread_self(), &own);
        clock = own;
        loop(tid, threadId);
    });
    while (threadId.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // settles into its wait
    Sample before{ContextSwitches(tid), CpuMs(clock)};
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    Sample after{ContextSwitches(tid), CpuMs(clock)};
    PostThreadMessageW(threadId, WM_QUIT, 0, 0);
    thread.join();
    return Sample{after.switches - before.switches, after.cpuMs - before.cpuMs, after.switches};
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = 2;
    bench::ReadCounts(argc, argv,
                      "usage: ui_idle_bench [seconds]\n"
                      "Wake-ups of an idle UI thread (context switches) over `seconds` of idle time (default 2).\n",
                      {{&seconds}});
    struct Case {
        const char* name;
        std::function<void(std::atomic<long>&, std::atomic<DWORD>&)> loop;
    };
    const Case cases[] = {
        {"GetMessageW loop",
         [](std::atomic<long>& tid, std::atomic<DWORD>& id) {
             HWND hwnd = MakeWindow();
             tid = static_cast<long>(syscall(SYS_gettid));
             id = GetCurrentThreadId();
             MSG msg;
             while (GetMessageW(&msg, nullptr, 0, 0) > 0)
                 DispatchMessageW(&msg);
             DestroyWindow(hwnd);
         }},
        {"filtered PeekMessageW + WaitMessage, an unread message queued",
         [](std::atomic<long>& tid, std::atomic<DWORD>& id) {
             HWND hwnd = MakeWindow();
             PostMessageW(hwnd, WM_USER, 0, 0); // never taken by the filter below
             tid = static_cast<long>(syscall(SYS_gettid));
             id = GetCurrentThreadId();
             MSG msg;
             while (!PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
                 WaitMessage();
             DestroyWindow(hwnd);
         }},
        {"modal dialog loop",
         [](std::atomic<long>& tid, std::atomic<DWORD>& id) {
             os::ui::DialogTemplate dialogTemplate;
             dialogTemplate.rect = RECT{10, 10, 210, 110};
             os::ui::Dialog dialog(dialogTemplate);
             tid = static_cast<long>(syscall(SYS_gettid));
             id = GetCurrentThreadId();
             dialog.DoModal();
         }},
    };
    std::printf("idle UI thread, no timers, %d s each (context switches and processor time of the UI thread)\n",
                seconds);
    for (const Case& c : cases) {
        Sample sample = Measure(c.loop, seconds);
        std::printf("  %-62s %6lld switches  %8.2f ms cpu  (%lld since the thread started)\n", c.name,
                    sample.switches, sample.cpuMs, sample.lifetimeSwitches);
    }
    return 0;
}
