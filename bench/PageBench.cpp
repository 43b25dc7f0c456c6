// page_bench: the page host's speed, printed as median and p99 of repeated runs:
//   navigate to document-complete for a 30 KB page with three scripts and a stylesheet (file URL),
//   window.external calls per second from a script loop, execScript calls per second from the host,
//   painting an 800x600 page beside cairo filling the same surface, painting a page of decorated boxes (soft
//   shadows, gradients, rounded clips, translucent groups), a modern dashboard (flex rows, shadows, gradients,
//   form controls, a table of events filled by script) from navigate to document-complete and to its first
//   paint, a select of 100,000 options: loading it, painting it, opening its drop-down list, going to its
//   last option, and the memory it takes; and the script runtime's promises and maps at a size a hostile
//   page might use.
#include "BenchArguments.h"

#include <cairo.h>

#include <algorithm>
#include <ctime>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "os/browser/PageHost.h"
#include "os/browser/PageHostEvents.h"
#include "os/kernel/Synch.h"
#include "os/kernel/Text.h"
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

// A status page as the product's UI draws one: a gradient header with a round avatar, twelve cards with
// rounded corners, soft shadows and pill badges, an accent border and a translucent overlay.
std::filesystem::path WriteDecoratedPage(const std::filesystem::path& dir)
{
    std::ofstream page(dir / "decorated.html");
    page << "<!DOCTYPE html><html><head><style>"
            "body { margin: 0; font-family: sans-serif; background: #eef1f5; }"
            ".header { height: 64px; background: linear-gradient(to right, #1e3c72, #2a5298); color: #fff; }"
            ".avatar { position: absolute; right: 20px; top: 8px; width: 48px; height: 48px; border-radius: 50%;"
            " overflow: hidden; background: radial-gradient(circle at 30% 30%, #fff, #f90); }"
            ".card { float: left; width: 200px; height: 110px; margin: 12px; padding: 12px; background: #fff;"
            " border-radius: 12px; box-shadow: 0 4px 12px rgba(0,0,0,.25), 0 1px 2px rgba(0,0,0,.2); }"
            ".warn { border-left: 4px solid #f0a020; }"
            ".pill { display: inline-block; background: #e53935; color: #fff; border-radius: 999px; padding: 2px 10px; }"
            ".overlay { position: absolute; left: 200px; top: 300px; width: 300px; height: 150px; background: #000;"
            " opacity: .5; border-radius: 8px; }"
            "</style></head><body><div class=header>Status<div class=avatar></div></div>";
    for (int i = 0; i < 12; ++i)
        page << "<div class='card" << (i % 4 == 3 ? " warn" : "") << "'><b>Card " << i << "</b><br><span class=pill>"
             << i << " new</span></div>";
    page << "<div class=overlay><span style='color:#fff'>overlay</span></div></body></html>";
    return dir / "decorated.html";
}

// A security client's dashboard written as page authors write one today: a header bar, a flex row of status
// cards with shadows and gradients, a progress bar, a settings form with a check box, a select and a text
// field, and a table of events that a script fills from JSON.
std::filesystem::path WriteDashboardPage(const std::filesystem::path& dir)
{
    std::ofstream(dir / "dashboard.css")
        << ":root { --accent: #2563eb; --ok: #16a34a; --bad: #dc2626; --gap: 14px; }\n"
           "* { box-sizing: border-box; }\n"
           "body { margin: 0; font: 13px sans-serif; background: #f1f5f9; color: #0f172a; }\n"
           "header { display: flex; align-items: center; justify-content: space-between; height: 52px; padding: 0 20px;"
           " background: linear-gradient(90deg, #1e3a8a, var(--accent)); color: #fff; box-shadow: 0 2px 6px rgba(0,0,0,.3); }\n"
           "header .badge { background: var(--bad); border-radius: 999px; padding: 2px 10px; font-weight: 700; }\n"
           ".cards { display: flex; gap: var(--gap); padding: var(--gap); }\n"
           ".card { flex: 1 1 0; background: #fff; border-radius: 10px; padding: 12px; overflow: hidden;"
           " box-shadow: 0 4px 12px rgba(15,23,42,.15), 0 1px 2px rgba(15,23,42,.1); }\n"
           ".card.alert { background: linear-gradient(180deg, #fff, #fee2e2); border-left: 4px solid var(--bad); }\n"
           ".card h3 { margin: 0 0 4px; font-size: 11px; color: #64748b; text-transform: uppercase; letter-spacing: 1px; }\n"
           ".card .value { font-size: 24px; font-weight: 700; }\n"
           ".card .note { white-space: nowrap; overflow: hidden; text-overflow: ellipsis; color: #475569; }\n"
           ".progress { height: 8px; border-radius: 4px; background: #e2e8f0; overflow: hidden; margin-top: 8px; }\n"
           ".progress > div { height: 100%; width: 70%; background: linear-gradient(90deg, var(--ok), #4ade80); }\n"
           ".panes { display: flex; gap: var(--gap); padding: 0 var(--gap) var(--gap); align-items: flex-start; }\n"
           "form { flex: 0 0 250px; background: #fff; border-radius: 10px; padding: 12px;"
           " box-shadow: 0 2px 8px rgba(15,23,42,.12); }\n"
           "form label { display: flex; align-items: center; gap: 8px; margin-bottom: 8px; }\n"
           "form input[type=text], form select { flex: 1; height: 26px; border: 1px solid #cbd5e1; border-radius: 6px;"
           " padding: 0 6px; }\n"
           "form button { background: var(--accent); color: #fff; border: 0; border-radius: 6px; padding: 6px 14px; }\n"
           "table { flex: 1; border-collapse: collapse; background: #fff; border-radius: 10px; }\n"
           "th, td { text-align: left; padding: 5px 10px; border-bottom: 1px solid #e2e8f0; }\n"
           "thead th { background: #f8fafc; color: #475569; }\n"
           ".ok { color: var(--ok); } .bad { color: var(--bad); }\n";
    std::ofstream(dir / "dashboard.js")
        << "var events = JSON.parse('[' +\n"
           "  '{\"time\":\"10:01\",\"what\":\"Scan finished\",\"state\":\"ok\"},' +\n"
           "  '{\"time\":\"10:04\",\"what\":\"Threat quarantined: invoice.pdf.exe\",\"state\":\"bad\"},' +\n"
           "  '{\"time\":\"10:05\",\"what\":\"Definitions updated\",\"state\":\"ok\"}]');\n"
           "var rows = [];\n"
           "for (var i = 0; i < 40; i++) {\n"
           "  var e = events[i % events.length];\n"
           "  rows.push('<tr><td>' + e.time + '</td><td>' + e.what + '</td><td class=' + e.state + '>' + e.state + '</td></tr>');\n"
           "}\n"
           "document.getElementById('events').innerHTML = rows.join('');\n"
           "document.getElementById('count').textContent = rows.length + ' events';\n";
    std::ofstream page(dir / "dashboard.html");
    page << "<!DOCTYPE html><html><head><meta charset=utf-8><title>Dashboard</title>"
            "<link rel=stylesheet href='dashboard.css'></head><body>"
            "<header><b style='font-size:18px'>Corvane</b><span class=badge>2</span></header>"
            "<div class=cards>"
            "<div class=card><h3>Protection</h3><div class='value ok'>On</div><div class=progress><div></div></div></div>"
            "<div class='card alert'><h3>Threats</h3><div class='value bad'>2</div>"
            "<div class=note>Quarantined: a-very-long-file-name-that-overflows.exe</div></div>"
            "<div class=card><h3>Updates</h3><div class=value>12</div><div class=note>Last: today 10:05</div></div>"
            "<div class=card><h3>Scanned</h3><div class=value>48,210</div><div class=note id=count>-</div></div>"
            "</div><div class=panes><form>"
            "<label><input type=checkbox checked> Real-time protection</label>"
            "<label><input type=checkbox> Scan archives</label>"
            "<label>Schedule <select><option>Daily</option><option selected>Weekly</option><option>Never</option></select></label>"
            "<label>Exclude <input type=text placeholder='Folder to skip'></label>"
            "<button type=submit>Save</button></form>"
            "<table><thead><tr><th>Time</th><th>Event</th><th>State</th></tr></thead><tbody id=events></tbody></table>"
            "</div><script src='dashboard.js'></script></body></html>";
    return dir / "dashboard.html";
}

// Processor time of this thread (the page host's UI thread): unlike wall time it does not count the time
// other processes on a loaded machine took from it.
double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Wall and processor time of one run, in milliseconds.
struct Timed {
    std::vector<double> wall;
    std::vector<double> cpu;
    template <typename F>
    void Run(F f)
    {
        double cpu0 = ThreadCpuMs();
        auto start = Clock::now();
        f();
        wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        cpu.push_back(ThreadCpuMs() - cpu0);
    }
    void Report(const std::string& what) const
    {
        ::Report(what.c_str(), wall, "ms");
        ::Report(("  " + what + ", processor").c_str(), cpu, "ms");
    }
};

} // namespace

// The resident memory of this process in KiB (Linux).
long ResidentKiB()
{
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A settings page whose select has `options` options.
std::filesystem::path WriteSelectPage(const std::filesystem::path& dir, int options)
{
    std::ofstream page(dir / "select.html");
    page << "<!DOCTYPE html><html><body><p>Pick one:</p><select id=big>";
    for (int i = 0; i < options; ++i)
        page << "<option value=" << i << ">Option number " << i << "</option>";
    page << "</select><input id=field value=text></body></html>";
    return dir / "select.html";
}

// page_bench [case [runs]]: every case by default; a case name (navigate, tiny, external, exec, paint,
// decorated, dashboard, relayout, select, promises) runs only that one, for a profiler.
int main(int argc, char** argv)
{
    const char* usage = "usage: page_bench [case [runs]]\n"
                        "The page host's speed as median and p99 of repeated runs. Every case by default; a case\n"
                        "(navigate, tiny, external, exec, paint, decorated, dashboard, relayout, select, promises) runs only that one, `runs` times.\n";
    bench::RefuseOptions(argc, argv, usage);
    const char* const cases[] = {"navigate", "tiny", "external", "exec", "paint", "decorated", "dashboard", "relayout", "select", "promises"};
    std::string only = argc > 1 ? argv[1] : "";
    int runs = 0;
    if (argc > 3 || (!only.empty() && std::find(std::begin(cases), std::end(cases), only) == std::end(cases)) ||
        (argc > 2 && !bench::ReadWhole(argv[2], 1, runs)))
        bench::ExitWithUsage(usage, false);
    auto wanted = [&](const char* name) { return only.empty() || only == name; };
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
    auto load = [&](const std::string& target) {
        int before = events.completed;
        host.Navigate(target);
        Pump([&] { return events.completed > before || events.errors; });
    };

    if (wanted("navigate")) {
        Timed navigate;
        for (int i = 0; i < (runs ? runs : 60); ++i)
            navigate.Run([&] { load(url); });
        navigate.Report("navigate -> document-complete (30 KB page)");
    }
    if (wanted("tiny")) {
        std::ofstream(dir / "empty.html") << "<p>x</p>";
        Timed empty;
        for (int i = 0; i < (runs ? runs : 30); ++i)
            empty.Run([&] { load("file://" + (dir / "empty.html").string()); });
        empty.Report("navigate -> document-complete (tiny page)");
    }
    load(url);

    if (wanted("external")) {
        std::vector<double> external;
        constexpr int kCalls = 100000;
        for (int i = 0; i < (runs ? runs : 15); ++i) {
            auto start = Clock::now();
            os::ui::Variant result;
            host.ExecScript("var s = 0; for (var i = 0; i < " + std::to_string(kCalls) + "; i++) s += external.extNop(1); s", &result);
            double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (result.AsInt() != kCalls)
                std::fprintf(stderr, "external loop returned %d\n", static_cast<int>(result.AsInt()));
            external.push_back(kCalls / seconds);
        }
        Report("window.external calls from a script loop", external, "calls/s", Better::Higher);
    }

    if (wanted("exec")) {
        std::vector<double> exec;
        for (int round = 0; round < (runs ? runs : 15); ++round) {
            constexpr int kRuns = 5000;
            auto start = Clock::now();
            for (int i = 0; i < kRuns; ++i) {
                os::ui::Variant result;
                host.ExecScript("OnCorvaneEvent(\"CV_WM_ACTIVATE\",{\"STATE\":\"WA_ACTIVE\"});", &result);
            }
            exec.push_back(kRuns / std::chrono::duration<double>(Clock::now() - start).count());
        }
        Report("execScript calls from the host (page event)", exec, "calls/s", Better::Higher);
    }

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 800, 600);
    auto* pixels = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface));
    int stride = cairo_image_surface_get_stride(surface);
    if (wanted("paint")) {
        std::vector<double> paint, fill;
        for (int i = 0; i < (runs ? runs : 100); ++i) {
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
        Report("cairo fill of an 800x600 surface", fill, "ms");
        Report("paint of the 800x600 page (laid out)", paint, "ms");
    }
    if (wanted("decorated")) {
        load("file://" + WriteDecoratedPage(dir).string());
        host.Paint(pixels, 800, 600, stride);
        Timed decorated;
        for (int i = 0; i < (runs ? runs : 100); ++i)
            decorated.Run([&] { host.Paint(pixels, 800, 600, stride); });
        decorated.Report("paint of an 800x600 page of decorated boxes");
        load(url);
    }
    if (wanted("dashboard")) {
        // From navigate to document-complete (the stylesheet, the script filling the table), then the first
        // paint of the new document: its layout and its drawing; a paint after it shows the drawing alone.
        std::string dashboardUrl = "file://" + WriteDashboardPage(dir).string();
        Timed complete, firstPaint, paintAgain;
        for (int i = 0; i < (runs ? runs : 60); ++i) {
            complete.Run([&] { load(dashboardUrl); });
            firstPaint.Run([&] { host.Paint(pixels, 800, 600, stride); });
            paintAgain.Run([&] { host.Paint(pixels, 800, 600, stride); });
        }
        os::ui::Variant rows;
        host.ExecScript("document.querySelectorAll('#events tr').length", &rows);
        if (rows.AsInt() != 40)
            std::fprintf(stderr, "the dashboard's table has %d rows, not 40\n", static_cast<int>(rows.AsInt()));
        complete.Report("navigate -> document-complete (dashboard), goal < 10 ms");
        firstPaint.Report("first paint of the dashboard (800x600), goal < 16 ms");
        paintAgain.Report("the dashboard painted again (laid out)");
        load(url);
    }
    if (wanted("relayout")) {
        // A page event changes one element's text, then the window paints: the script, the layout again
        // and the paint together.
        host.Paint(pixels, 800, 600, stride);
        Timed text, attribute;
        for (int i = 0; i < (runs ? runs : 30); ++i) {
            text.Run([&] {
                os::ui::Variant ignored;
                host.ExecScript("OnCorvaneEvent('changed " + std::to_string(i) + "')", &ignored);
                host.Paint(pixels, 800, 600, stride);
            });
        }
        for (int i = 0; i < (runs ? runs : 30); ++i) {
            attribute.Run([&] {
                os::ui::Variant ignored;
                host.ExecScript("document.getElementById('header').className = 'c" + std::to_string(i % 2) + "'", &ignored);
                host.Paint(pixels, 800, 600, stride);
            });
        }
        text.Report("one element's text changed by script, then paint");
        attribute.Report("one element's class changed by script, then paint");
    }
    if (wanted("select")) {
        // A select of 100,000 options: loading and laying it out, painting with it closed, opening its list
        // (a press on it, then the paint), End in the open list (the last rows), and typing elsewhere on the
        // page while it is there. Only the rows in view are drawn.
        constexpr int kOptions = 100000;
        std::string selectUrl = "file://" + WriteSelectPage(dir, kOptions).string();
        long before = ResidentKiB();
        Timed loadSelect, paintClosed, open, end, type;
        for (int i = 0; i < (runs ? runs : 5); ++i) {
            loadSelect.Run([&] {
                load(selectUrl);
                host.Paint(pixels, 800, 600, stride);
            });
            if (i == 0)
                std::printf("select page: %zu nodes, resident memory %+ld KiB after loading\n", host.NodeCount(), ResidentKiB() - before);
            os::ui::Variant box;
            host.ExecScript("var r = document.getElementById('big').getBoundingClientRect(); Math.round(r.left + r.width / 2) + ',' + Math.round(r.top + r.height / 2)", &box);
            int x = 0, y = 0;
            std::sscanf(os::kernel::WideToUtf8(box.AsString()).c_str(), "%d,%d", &x, &y);
            paintClosed.Run([&] { host.Paint(pixels, 800, 600, stride); });
            open.Run([&] {
                host.MouseDown(x, y, os::browser::MouseButton::Left);
                host.MouseUp(x, y, os::browser::MouseButton::Left);
                host.Paint(pixels, 800, 600, stride);
            });
            end.Run([&] {
                host.KeyDown(35);
                host.Paint(pixels, 800, 600, stride);
            });
            host.KeyDown(13, U'\r');
            os::ui::Variant chosen;
            host.ExecScript("document.getElementById('big').selectedIndex", &chosen);
            if (chosen.AsInt() != kOptions - 1)
                std::fprintf(stderr, "the last option was not chosen (%d)\n", static_cast<int>(chosen.AsInt()));
            host.ExecScript("document.getElementById('field').focus()", &chosen);
            type.Run([&] {
                host.KeyDown('A', U'a');
                host.Paint(pixels, 800, 600, stride);
            });
        }
        std::printf("resident memory with the select page loaded: %+ld KiB\n", ResidentKiB() - before);
        loadSelect.Report("load and paint a select of 100,000 options");
        paintClosed.Report("paint with the select closed");
        open.Report("open its list (press, release, paint)");
        end.Report("End in the open list, paint");
        type.Report("a key typed in a field beside it, paint");
    }
    if (wanted("promises")) {
        // One task builds a chain of 100,000 reactions; its microtasks settle them all at its end. Then a map
        // of 100,000 text keys is filled and walked.
        Timed chain, map;
        for (int i = 0; i < (runs ? runs : 10); ++i) {
            os::ui::Variant result;
            chain.Run([&] {
                host.ExecScript("var chainEnd = 0, p = Promise.resolve(0);"
                                "for (var i = 0; i < 100000; i++) p = p.then(function (v) { return v + 1; });"
                                "p.then(function (v) { chainEnd = v; });",
                                &result);
            });
            host.ExecScript("chainEnd", &result);
            if (result.AsInt() != 100000)
                std::fprintf(stderr, "the chain ended at %d\n", static_cast<int>(result.AsInt()));
            map.Run([&] {
                host.ExecScript("var m = new Map(); for (var i = 0; i < 100000; i++) m.set('k' + i, i);"
                                "var sum = 0; m.forEach(function (v) { sum += v; }); sum",
                                &result);
            });
        }
        chain.Report("promise chain of 100,000 reactions built and settled");
        map.Report("Map of 100,000 text keys filled and walked");
    }
    cairo_surface_destroy(surface);
    std::filesystem::remove_all(dir);
    return events.errors ? 1 : 0;
}
