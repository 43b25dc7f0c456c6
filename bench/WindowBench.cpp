// window_bench: how fast a window command becomes a page in a new window, and how many page events a loaded
// page takes per second.
//
// The real dockkeeper starts the real paneHost in a fresh host root that holds the demo pages and the pages
// written below. A loopback listener of this driver (PageSignalServer) is named to each page in its start-up
// data; the page calls it with XMLHttpRequest at the point measured, and the listener notes the arrival.
//
//  (a) open: from writing a command for a new window name into dockkeeper's input to that window's page
//      calling from its load handler (which runs right before the host hears document-complete). With the
//      debug log traced, also to the "<== CNvWinDlg::OnDocumentComplete" record of that window (the log keeps
//      milliseconds: that figure is whole milliseconds). The window closes itself (extClose) once it has
//      called, and the next command is written once its UI thread has gone. Two pages: a bare one, and one
//      made like the demo's (its stylesheet, cards, a script file).
//  (b) events: a window that stays open gets batches of "CV_NAVIGATE" callback commands written in a row;
//      its page counts them and calls on the last of each batch: events per second over the batch. The thread
//      manager hands a window one callback command per maintenance pass (one pass a millisecond), so this
//      figure stays under 1,000 whatever the page costs.
//  (c) posts: a popup posts to its opener four times as many times as a batch has events, in one script run,
//      and closes;
//      the opener's page measures (Date.now, milliseconds) from before the first post to running the last
//      event: page events handed in and run per second on one UI thread, without the manager's pass.
//
// Everything runs twice: with the debug log fully traced (the installed default) and with only errors logged.
// The figures include this machine's load: run it alone for figures that compare.
//
//   window_bench [windows per page] [events per batch] [batches]
#include "BenchArguments.h"
#include "PageSignalServer.h"

#include "e2e/ProgramRun.h"
#include "support/ScopedHostRoot.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Calls the listener; `then` runs when the call has ended, whatever its outcome.
constexpr const char* kSignalScript = R"js(
function signal(path, then) {
    var request = new XMLHttpRequest();
    request.open("GET", startUp().signal + path, true);
    request.onloadend = then || null;
    request.send();
}
function startUp() {
    return JSON.parse(window.external.extPeekUserdata());
}
)js";

// (a), bare: calls when loaded, closes its window once the call has ended.
std::string BarePage()
{
    return std::string("<!DOCTYPE html><html><head><script>") + kSignalScript +
           "window.onload = function () {\n"
           "    signal(\"/open/\" + startUp().round, function () { window.external.extClose(); });\n"
           "};\n</script></head><body><p>bare</p></body></html>\n";
}

// (a), made like the demo's pages: the demo stylesheet, a few cards, its script in a file of its own.
std::string CardsPage()
{
    std::string cards;
    for (int i = 0; i < 6; ++i) {
        cards += "<div class=\"card\"><h2>Card " + std::to_string(i) +
                 "</h2><div class=\"row\"><span class=\"label\">Label</span><span class=\"mono\">value " +
                 std::to_string(i) + "</span></div></div>\n";
    }
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>cards</title>\n"
           "<link rel=\"stylesheet\" href=\"../common/corvane.css\">\n<script src=\"cards.js\"></script>\n"
           "</head><body><div id=\"title\"><span class=\"name\">Corvane</span></div>\n"
           "<div class=\"content\">" + cards + "</div></body></html>\n";
}

std::string CardsScript()
{
    return std::string(kSignalScript) +
           "window.onload = function () {\n"
           "    document.getElementById(\"title\").firstChild.textContent = \"round \" + startUp().round;\n"
           "    signal(\"/open/\" + startUp().round, function () { window.external.extClose(); });\n"
           "};\n";
}

// (b): counts "CV_NAVIGATE" events and calls on the last of a batch with how many it saw.
std::string EventsPage()
{
    return std::string("<!DOCTYPE html><html><head><script>") + kSignalScript +
           "var seen = 0;\n"
           "function OnCorvaneEvent(name, data) {\n"
           "    if (name !== \"CV_NAVIGATE\")\n"
           "        return 1;\n"
           "    ++seen;\n"
           "    if (data.last) {\n"
           "        signal(\"/events/\" + data.batch + \"/\" + seen);\n"
           "        seen = 0;\n"
           "    }\n"
           "    return 1;\n"
           "}\n"
           "window.onload = function () { signal(\"/loaded\"); };\n"
           "</script></head><body><p>events</p></body></html>\n";
}

// (c), the opener: opens the posting popup, counts its posts and calls on the last with how many it saw and
// the milliseconds from the popup's first post to the last one run here.
std::string OpenerPage()
{
    return std::string("<!DOCTYPE html><html><head><script>") + kSignalScript +
           "var seen = 0;\n"
           "function OnCorvaneEvent(name, data) {\n"
           "    if (name !== \"CV_CHILD_POSTDATA\")\n"
           "        return 1;\n"
           "    ++seen;\n"
           "    if (data.last) {\n"
           "        var elapsed = Date.now() - data.t0;\n"
           "        signal(\"/posts/\" + startUp().round + \"/\" + seen + \"/\" + elapsed,\n"
           "               function () { window.external.extClose(); });\n"
           "    }\n"
           "    return 1;\n"
           "}\n"
           "window.onload = function () {\n"
           "    window.external.extOpenNewPage(\"/bench/poster.html\", JSON.stringify({ count: startUp().count }));\n"
           "};\n"
           "</script></head><body><p>opener</p></body></html>\n";
}

// (c), the popup: posts to its opener as many times as asked, in one go, and closes itself.
std::string PosterPage()
{
    return "<!DOCTYPE html><html><head><script>\n"
           "function OnCorvaneEvent(name, data) { return 0; }\n"
           "window.onload = function () {\n"
           "    var count = JSON.parse(window.external.extPeekUserdata()).ID_DATA_UIFRMWRK_USERDATA.count;\n"
           "    var t0 = Date.now();\n"
           "    for (var i = 0; i < count; ++i)\n"
           "        window.external.extPostDataToParentWindow(JSON.stringify({ i: i, t0: t0, last: i + 1 === count }));\n"
           "    window.external.extClose();\n"
           "};\n"
           "</script></head><body><p>poster</p></body></html>\n";
}

std::string OpenCommand(const std::string& name, const std::string& uri, const std::string& userData)
{
    return "{\"ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE\":{\"ID_DATA_UIFRMWRK_THREAD_NAME\":\"" + name +
           "\",\"ID_DATA_UIFRMWRK_URI\":\"" + uri + "\",\"ID_DATA_UIFRMWRK_USERDATA\":" + userData + "}}";
}

std::string CallbackCommand(const std::string& name, const std::string& userData)
{
    return "{\"ID_GROUP_UIFRMWRK_WINDOW_TEMPLATE\":{\"ID_DATA_UIFRMWRK_THREAD_NAME\":\"" + name +
           "\",\"ID_DATA_UIFRMWRK_URI\":\"/bench/events.html\",\"ID_DATA_UIFRMWRK_USERDATA\":" + userData +
           ",\"ID_DATA_UIFRMWRK_MODE\":[\"ID_VALUE_UIFRMWRK_JAVASCRIPT_CALLBACK\"]}}";
}

void Write(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::size_t ThreadCount(int pid)
{
    std::error_code ec;
    std::size_t count = 0;
    for (auto it = fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ec);
         !ec && it != fs::directory_iterator(); it.increment(ec))
        ++count;
    return count;
}

// Milliseconds since local midnight, as the debug log writes its times.
long long LocalMsOfDay(std::chrono::system_clock::time_point at)
{
    auto sinceEpoch = std::chrono::duration_cast<milliseconds>(at.time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(sinceEpoch / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    return ((local.tm_hour * 60LL + local.tm_min) * 60 + local.tm_sec) * 1000 + sinceEpoch % 1000;
}

// The time of day (ms) of the first record holding `part` that the log file got after `offset`, or -1.
long long LoggedMsOfDay(const fs::path& log, std::uintmax_t offset, const std::string& part)
{
    std::ifstream in(log, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    for (std::string line; std::getline(in, line);) {
        if (line.find(part) == std::string::npos || line.size() < 23)
            continue;
        // "YYYY-MM-DD hh:mm:ss.mmm ..."
        int h = 0, m = 0, s = 0, ms = 0;
        if (std::sscanf(line.c_str() + 11, "%d:%d:%d.%d", &h, &m, &s, &ms) != 4)
            return -1;
        return ((h * 60LL + m) * 60 + s) * 1000 + ms;
    }
    return -1;
}

std::uintmax_t SizeOf(const fs::path& file)
{
    std::error_code ec;
    std::uintmax_t size = fs::file_size(file, ec);
    return ec ? 0 : size;
}

struct Figures {
    std::vector<double> values;

    void Add(double value) { values.push_back(value); }
    double Quantile(double q)
    {
        std::sort(values.begin(), values.end());
        std::size_t index = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
        return values[std::min(index, values.size() - 1)];
    }
    // Times print their slow tail as p99; rates, whose slow tail is the low end, as p1.
    void Print(const char* label, const char* unit, bool rate = false)
    {
        if (values.empty()) {
            std::printf("  %-58s no figures\n", label);
            return;
        }
        std::printf("  %-58s median %9.2f %-9s %s %9.2f  min %9.2f  max %9.2f  (n=%zu)\n", label, Quantile(0.5),
                    unit, rate ? "p1 " : "p99", Quantile(rate ? 0.01 : 0.99), Quantile(0.0), Quantile(1.0),
                    values.size());
    }
};

// One paneHost under one dockkeeper in one host root, for one setting of the log levels.
int RunSession(const char* levels, const char* label, int windows, int events, int batches)
{
    testsupport::ScopedHostRoot root(testsupport::PlatformLibraries::FromBuild);
    fs::copy(fs::path(PANEHOST_SOURCE_DIR) / "demo" / "www", root.Layout().WebFolder(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::path bench = root.Layout().WebFolder() / "bench";
    Write(bench / "bare.html", BarePage());
    Write(bench / "cards.html", CardsPage());
    Write(bench / "cards.js", CardsScript());
    Write(bench / "events.html", EventsPage());
    Write(bench / "opener.html", OpenerPage());
    Write(bench / "poster.html", PosterPage());
    if (levels) {
        fs::create_directories(root.Layout().DebugFolder());
        std::ofstream(root.Layout().DebugFolder() / "tracelevels.conf") << levels << "\n";
    }

    PageSignalServer server;
    if (!server.Listening()) {
        std::printf("%s: no loopback listener\n", label);
        return 1;
    }
    const std::string signalData = "\"signal\":\"" + server.Url() + "\"";

    e2e::ProgramRun dockKeeper("dockkeeper", {"--no-ack"});
    int paneHost = e2e::PaneHostPidOf(dockKeeper.WaitForLine("paneHost started pid="));
    if (paneHost <= 0) {
        std::printf("%s: dockkeeper did not start paneHost\n", label);
        return 1;
    }
    // The window of part (b) stays open throughout and keeps paneHost going between the windows of part (a).
    dockKeeper.WriteLine(OpenCommand("keeper", "/bench/events.html", "{" + signalData + "}"));
    if (!server.WaitFor("/loaded", milliseconds(20000))) {
        std::printf("%s: the first page did not load\n", label);
        return 1;
    }
    std::this_thread::sleep_for(milliseconds(300));
    const std::size_t baseline = ThreadCount(paneHost);
    fs::path log;
    for (const auto& entry : fs::directory_iterator(root.Layout().DebugFolder())) {
        if (entry.path().filename().string().rfind("Orsa_", 0) == 0)
            log = entry.path();
    }

    std::printf("%s\n", label);
    int failures = 0;
    int round = 0;
    for (const char* kind : {"bare", "cards"}) {
        Figures signalled;
        Figures logged;
        for (int i = 0; i < windows; ++i, ++round) {
            std::uintmax_t offset = SizeOf(log);
            std::string command = OpenCommand(std::string(kind) + std::to_string(round), std::string("/bench/") + kind + ".html",
                                              "{" + signalData + ",\"round\":" + std::to_string(round) + "}");
            auto wall = std::chrono::system_clock::now();
            auto start = Clock::now();
            dockKeeper.WriteLine(command);
            std::optional<PageSignalServer::Signal> signal =
                server.WaitFor("/open/" + std::to_string(round), milliseconds(20000));
            if (!signal) {
                ++failures;
                continue;
            }
            signalled.Add(std::chrono::duration<double, std::milli>(signal->at - start).count());
            // The window has gone when its UI thread has: then the next one starts from the same state.
            auto deadline = Clock::now() + milliseconds(5000);
            while (ThreadCount(paneHost) > baseline && Clock::now() < deadline)
                std::this_thread::sleep_for(milliseconds(1));
            if (!levels) {
                long long at = LoggedMsOfDay(log, offset, "<== CNvWinDlg::OnDocumentComplete");
                if (at >= 0)
                    logged.Add(static_cast<double>(at - LocalMsOfDay(wall)));
            }
        }
        std::string what = std::string("(a) command -> ") + kind + " page loaded (page call)";
        signalled.Print(what.c_str(), "ms");
        if (!levels) {
            what = std::string("(a) command -> ") + kind + " document-complete (log)";
            logged.Print(what.c_str(), "ms");
        }
    }

    Figures rates;
    for (int batch = 0; batch < batches; ++batch) {
        std::vector<std::string> commands;
        for (int i = 0; i < events; ++i) {
            std::string data = "{\"batch\":" + std::to_string(batch) + ",\"i\":" + std::to_string(i) +
                               (i + 1 == events ? ",\"last\":true}" : "}");
            commands.push_back(CallbackCommand("keeper", data));
        }
        auto start = Clock::now();
        for (const auto& command : commands)
            dockKeeper.WriteLine(command);
        std::optional<PageSignalServer::Signal> signal =
            server.WaitFor("/events/" + std::to_string(batch) + "/", milliseconds(60000));
        if (!signal) {
            ++failures;
            continue;
        }
        int seen = std::atoi(signal->path.c_str() + signal->path.rfind('/') + 1);
        if (seen != events) {
            std::printf("  batch %d: the page saw %d of %d events\n", batch, seen, events);
            ++failures;
        }
        double seconds = std::chrono::duration<double>(signal->at - start).count();
        rates.Add(seen / seconds);
    }
    std::string what = "(b) CV_NAVIGATE events into a loaded page, batches of " + std::to_string(events);
    rates.Print(what.c_str(), "events/s", true);

    // Four times a batch, so that the page's millisecond clock is fine enough.
    const int posts = events * 4;
    Figures postRates;
    for (int i = 0; i < batches; ++i, ++round) {
        dockKeeper.WriteLine(OpenCommand("opener" + std::to_string(round), "/bench/opener.html",
                                         "{" + signalData + ",\"round\":" + std::to_string(round) +
                                             ",\"count\":" + std::to_string(posts) + "}"));
        std::optional<PageSignalServer::Signal> signal =
            server.WaitFor("/posts/" + std::to_string(round) + "/", milliseconds(60000));
        if (!signal) {
            ++failures;
            continue;
        }
        int seen = 0;
        long elapsedMs = 0;
        std::sscanf(signal->path.c_str() + ("/posts/" + std::to_string(round) + "/").size(), "%d/%ld", &seen,
                    &elapsedMs);
        if (seen != posts) {
            std::printf("  opener %d: the page saw %d of %d posts\n", round, seen, posts);
            ++failures;
        }
        if (elapsedMs > 0)
            postRates.Add(seen * 1000.0 / static_cast<double>(elapsedMs));
        auto deadline = Clock::now() + milliseconds(5000);
        while (ThreadCount(paneHost) > baseline && Clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(1));
    }
    what = "(c) CV_CHILD_POSTDATA popup -> opener, " + std::to_string(posts) + " posts in one go";
    postRates.Print(what.c_str(), "events/s", true);

    dockKeeper.WriteLine("#close");
    dockKeeper.CloseInput();
    std::string exited = dockKeeper.WaitForLine("paneHost ");
    if (exited != "paneHost exited code=0") {
        std::printf("  paneHost did not end as it should: %s\n", exited.c_str());
        ++failures;
    }
    dockKeeper.Wait();
    if (failures)
        std::printf("  %d measurements failed\n", failures);
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    int windows = 100;
    int events = 500;
    int batches = 10;
    bench::ReadCounts(argc, argv,
                      "usage: window_bench [windows per page] [events per batch] [batches]\n"
                      "The time from a window command to its page loaded in a new window, and the page events per\n"
                      "second a loaded page takes, through dockkeeper and paneHost (defaults 100, 500 and 10).\n",
                      {{&windows}, {&events}, {&batches}});
    std::printf("window_bench: %d windows per page, %d batches of %d events (machine load included)\n", windows,
                batches, events);
    int result = RunSession(nullptr, "debug log traced (installed default)", windows, events, batches);
    result |= RunSession("*=5", "debug log: errors only", windows, events, batches);
    return result;
}
