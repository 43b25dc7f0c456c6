// flex_bench: the cost of laying out and painting pages built on flex containers, as median and p99 of repeated
// layouts (the view's width changes before each, so the whole page is laid out again without being styled again):
//   a wrapping row of 10,000 items, a row of 10,000 items sharing the width, 200 nested rows, 100 to 400
//   nested containers alternating rows and columns, and 10,000 plain blocks beside them for scale.
// Also prints the process's peak resident memory once all pages were laid out.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "os/browser/PageHost.h"
#include "os/browser/PageHostEvents.h"
#include "os/user/WinUser.h"

namespace {

using Clock = std::chrono::steady_clock;

// Both completion and a navigation error set `done`, so the pump stops either way; an error is
// also printed to standard error.
class Events final : public os::browser::PageHostEvents {
public:
    bool done = false;
    void DocumentComplete(const std::string&) override { done = true; }
    void NavigateError(const std::string& url, int status) override
    {
        std::fprintf(stderr, "navigate-error %s %d\n", url.c_str(), status);
        done = true;
    }
};

// Pending messages are dispatched until `done`, which the event handlers set during dispatch,
// becomes true. When the queue is empty, it waits up to 10 ms for new input, and it gives up after
// 60 s so that a page which never finishes loading cannot stall the run.
void PumpUntil(const bool& done)
{
    auto end = Clock::now() + std::chrono::seconds(60);
    while (!done && Clock::now() < end) {
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&msg);
            continue;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// All the openings come first and then all the closings, so the result is nested: Repeat(2, "<b>",
// "</b>") gives "<b><b></b></b>".
std::string Repeat(int count, const std::string& open, const std::string& close = "")
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += open;
    for (int i = 0; i < count; ++i)
        text += close;
    return text;
}

// The class name is written without quotes: Items(2, "i") gives "<div class=i>item 0</div><div
// class=i>item 1</div>".
std::string Items(int count, const std::string& className)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "<div class=" + className + ">item " + std::to_string(i) + "</div>";
    return text;
}

struct Page {
    const char* name;
    std::string html;
};

// The result holds `depth` nested divs, each containing a span followed by the next div.
std::string Nested(int depth)
{
    return "<html><head><style>body{margin:0;font:13px sans-serif}div{display:flex;flex-direction:column;"
           "padding:1px}div:nth-child(odd){flex-direction:row}</style></head><body>" +
           Repeat(depth, "<div><span>a</span>", "</div>") + "</body></html>";
}

std::vector<Page> Pages()
{
    const std::string head = "<html><head><style>body{margin:0;font:13px sans-serif}";
    return {
        {"10,000 items, flex-wrap", head + ".f{display:flex;flex-wrap:wrap;gap:4px}.i{padding:2px}</style></head><body>"
                                           "<div class=f>" + Items(10000, "i") + "</div></body></html>"},
        {"10,000 items, flex:1 in one row", head + ".f{display:flex}.i{flex:1}</style></head><body><div class=f>" +
                                                Items(10000, "i") + "</div></body></html>"},
        {"200 nested flex rows", head + "div{display:flex;padding:1px}</style></head><body>" +
                                     Repeat(200, "<div><span>a</span>", "</div>") + "</body></html>"},
        {"100 nested rows and columns", Nested(100)},
        {"200 nested rows and columns", Nested(200)},
        {"400 nested rows and columns", Nested(400)},
        {"10,000 plain blocks (for scale)", head + ".i{padding:2px}</style></head><body><div>" + Items(10000, "i") +
                                                "</div></body></html>"},
    };
}

// The values are taken by copy, so sorting does not reorder the caller's vector. With 11 runs, the
// median is index 5 and the p99 is index min(10, 1089/100 = 10), which is the slowest run.
void Report(const char* what, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    double median = values[values.size() / 2];
    double p99 = values[std::min(values.size() - 1, values.size() * 99 / 100)];
    std::printf("%-40s layout and paint: median %9.1f ms   p99 %9.1f ms   (%zu runs)\n", what, median, p99,
                values.size());
}

} // namespace

int main()
{
    // The process id makes the folder name different for each concurrent run.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("flex_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // One buffer of 32-bit pixels at 800 by 600 is reused for every page, with a row stride of 800
    // * 4 bytes.
    std::vector<std::uint32_t> pixels(800 * 600);
    for (const Page& page : Pages()) {
        std::filesystem::path file = dir / "page.html";
        std::ofstream(file) << page.html;
        Events events;
        // Each page gets a new host, so no state carries over from the previous page.
        os::browser::PageHost host(events);
        host.SetViewSize(800, 600);
        host.Navigate("file://" + file.string());
        // Timing starts only after the page has finished loading.
        PumpUntil(events.done);
        std::vector<double> times;
        for (int run = 0; run < 11; ++run) {
            // The width alternates 790, 800, 790 and so on, starting from the 800 set before
            // navigation, so every run changes the width and forces a full layout.
            host.SetViewSize(run % 2 ? 800 : 790, 600);
            auto start = Clock::now();
            host.Paint(pixels.data(), 800, 600, 800 * 4);
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        Report(page.name, times);
    }
    // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %ld MB\n", usage.ru_maxrss / 1024);
    std::filesystem::remove_all(dir);
    return 0;
}
