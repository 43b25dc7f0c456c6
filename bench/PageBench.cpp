// page_bench: the page host's speed, printed as median and p99 of repeated runs:
//   navigate to document-complete for a 30 KB page with three scripts and a stylesheet (file URL),
//   window.external calls per second from a script loop, execScript calls per second from the host,
//   and painting an 800x600 page beside cairo filling the same surface.
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "os/browser/PageHost.h"
#include "os/browser/PageHostEvents.h"
#include "os/kernel/Synch.h"
#include "os/ui/DispatchTable.h"
#include "os/user/WinUser.h"

namespace {

using Clock = std::chrono::steady_clock;

class Events final : public os::browser::PageHostEvents {
public:
    int completed = 0;
    int errors = 0;
    void DocumentComplete(const std::string&) override { ++completed; }
    void NavigateError(const std::string& url, int status) override
    {
        std::fprintf(stderr, "navigate-error %s %d\n", url.c_str(), status);
        ++errors;
    }
    void ScriptError(const std::string& text) override
    {
        std::fprintf(stderr, "script error: %s\n", text.c_str());
        ++errors;
    }
};

template <typename Done>
void Pump(Done done)
{
    auto end = Clock::now() + std::chrono::seconds(30);
    while (!done() && Clock::now() < end) {
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&msg);
            continue;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// p99 is the value 99 % of the runs did at least as well as: the slow end for times, the low end for rates.
enum class Better { Lower, Higher };
void Report(const char* what, std::vector<double> values, const char* unit, Better better = Better::Lower)
{
    std::sort(values.begin(), values.end());
    if (better == Better::Higher)
        std::reverse(values.begin(), values.end());
    double median = values[values.size() / 2];
    double p99 = values[std::min(values.size() - 1, values.size() * 99 / 100)];
    std::printf("%-48s median %10.3f %s   p99 %10.3f %s   (%zu runs)\n", what, median, unit, p99, unit, values.size());
}

// A page of about 30 KB: a stylesheet, three scripts (two external), a table and lists to lay out.
std::filesystem::path WritePage(const std::filesystem::path& dir)
{
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "site.css") << "body { font-family: sans-serif; margin: 0; }\n"
                                       ".row { padding: 4px; border-bottom: 1px solid #ccc; }\n"
                                       ".row:nth-child(odd) { background: #f4f4f4; }\n"
                                       "#header { height: 40px; background: #20508c; color: white; }\n"
                                       "td { padding: 2px 6px; }\n";
    std::ofstream(dir / "a.js") << "var model = []; for (var i = 0; i < 50; i++) model.push({ id: i, name: 'item ' + i });\n"
                                   "function render(list) { return list.map(function (m) { return '<li>' + m.name + '</li>'; }).join(''); }\n";
    std::ofstream(dir / "b.js") << "function OnCorvaneEvent(name, data) { document.getElementById('status').textContent = name; }\n"
                                   "document.getElementById('items').innerHTML = render(model);\n";
    std::ofstream page(dir / "page.html");
    page << "<!DOCTYPE html><html><head><title>Bench</title><link rel=stylesheet href='site.css'>"
            "<script src='a.js'></script></head><body><div id=header class=ORSA_UI_CLASS_DRAGABLE>Header</div>"
            "<ul id=items></ul><div id=status></div><table>";
    std::size_t size = 0;
    for (int i = 0; size < 29000; ++i) {
        std::string row = "<tr class=row><td>Row " + std::to_string(i) + "</td><td><a href='#r" + std::to_string(i) +
                          "'>detail</a></td><td>Some descriptive text for the row.</td></tr>\n";
        size += row.size();
        page << row;
    }
    page << "</table><script src='b.js'></script><script>document.title = 'Bench ' + model.length;</script></body></html>";
    return dir / "page.html";
}

} // namespace

int main()
{
    auto dir = std::filesystem::temp_directory_path() / ("page_bench_" + std::to_string(::getpid()));
    auto page = WritePage(dir);
    std::printf("page: %ju bytes\n", static_cast<std::uintmax_t>(std::filesystem::file_size(page)));
    Events events;
    os::browser::PageHost host(events);
    host.SetViewSize(800, 600);
    os::ui::DispatchTable table;
    table.Add(L"extNop", {VT_I4}, VT_I4, [](const std::vector<os::ui::Variant>& a) { return a[0]; });
    host.SetExternal(&table);
    std::string url = "file://" + page.string();

    std::vector<double> navigate;
    for (int i = 0; i < 60; ++i) {
        int before = events.completed;
        auto start = Clock::now();
        host.Navigate(url);
        Pump([&] { return events.completed > before || events.errors; });
        navigate.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    Report("navigate -> document-complete (30 KB page)", navigate, "ms");

    std::ofstream(dir / "empty.html") << "<p>x</p>";
    std::vector<double> empty;
    for (int i = 0; i < 30; ++i) {
        int before = events.completed;
        auto start = Clock::now();
        host.Navigate("file://" + (dir / "empty.html").string());
        Pump([&] { return events.completed > before || events.errors; });
        empty.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    Report("navigate -> document-complete (tiny page)", empty, "ms");
    {
        int before = events.completed;
        host.Navigate(url);
        Pump([&] { return events.completed > before || events.errors; });
    }

    std::vector<double> external;
    constexpr int kCalls = 100000;
    for (int i = 0; i < 15; ++i) {
        auto start = Clock::now();
        os::ui::Variant result;
        host.ExecScript("var s = 0; for (var i = 0; i < " + std::to_string(kCalls) + "; i++) s += external.extNop(1); s", &result);
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (result.AsInt() != kCalls)
            std::fprintf(stderr, "external loop returned %d\n", static_cast<int>(result.AsInt()));
        external.push_back(kCalls / seconds);
    }
    Report("window.external calls from a script loop", external, "calls/s", Better::Higher);

    std::vector<double> exec;
    for (int round = 0; round < 15; ++round) {
        constexpr int kRuns = 5000;
        auto start = Clock::now();
        for (int i = 0; i < kRuns; ++i) {
            os::ui::Variant result;
            host.ExecScript("OnCorvaneEvent(\"CV_WM_ACTIVATE\",{\"STATE\":\"WA_ACTIVE\"});", &result);
        }
        exec.push_back(kRuns / std::chrono::duration<double>(Clock::now() - start).count());
    }
    Report("execScript calls from the host (page event)", exec, "calls/s", Better::Higher);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 800, 600);
    auto* pixels = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface));
    int stride = cairo_image_surface_get_stride(surface);
    std::vector<double> paint, fill, relayout;
    for (int i = 0; i < 100; ++i) {
        auto start = Clock::now();
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0xA2 / 255.0, 0x0A / 255.0, 0x91 / 255.0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        fill.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        start = Clock::now();
        host.Paint(pixels, 800, 600, stride);
        paint.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    for (int i = 0; i < 30; ++i) {
        os::ui::Variant ignored;
        host.ExecScript("document.getElementById('status').textContent = 'changed " + std::to_string(i) + "'", &ignored);
        auto start = Clock::now();
        host.Paint(pixels, 800, 600, stride);
        relayout.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    cairo_surface_destroy(surface);
    Report("cairo fill of an 800x600 surface", fill, "ms");
    Report("paint of the 800x600 page (laid out)", paint, "ms");
    Report("paint after a script change (layout again)", relayout, "ms");
    std::filesystem::remove_all(dir);
    return events.errors ? 1 : 0;
}
