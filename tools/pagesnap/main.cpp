// pagesnap: loads a page in a page host, runs an optional script after the document completes, prints the
// navigation events and the page's console output, and writes what the page paints as a PNG.
//
//   pagesnap <url-or-file> [--size 800x600] [--out page.png] [--script JS] [--wait-ms N] [--fill RRGGBB]
//            [--timeout S]
//
// The whole run ends within --timeout seconds (120 by default) whatever the page does: past it pagesnap
// reports that it gave up and exits with status 3.
#include <cairo.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <filesystem>
#include <string>
#include <vector>

#include "os/browser/PageHost.h"
#include "os/browser/PageHostEvents.h"
#include "os/kernel/Synch.h"
#include "os/kernel/Text.h"
#include "os/user/WinUser.h"

namespace {

struct Arguments {
    std::string target;
    int width = 800;
    int height = 600;
    std::string out = "page.png";
    std::string script;
    int waitMs = 0;
    std::uint32_t fill = 0xFFFFFFFF;
    int timeoutSeconds = 120;
};

// Ends the process once its time is up, from a thread of its own, so that no page (not even one stuck in
// the engine) can keep pagesnap running.
class Watchdog {
public:
    // The thread starts as soon as the Watchdog is built and sleeps on m_stopped for at most
    // `limit`. The predicate makes it return early only once the destructor has set m_done, so
    // spurious wakeups do not end the wait. If the time runs out, it exits the process.
    explicit Watchdog(std::chrono::seconds limit)
        : m_thread([this, limit] {
              std::unique_lock lock(m_mutex);
              if (m_stopped.wait_for(lock, limit, [this] { return m_done; }))
                  return;
              std::fprintf(stderr, "pagesnap: gave up after %lld seconds\n", static_cast<long long>(limit.count()));
              // std::_Exit does not flush stdio buffers, so the event lines already printed to
              // stdout would be lost without this flush.
              std::fflush(stdout);
              // std::_Exit runs no destructors or atexit handlers, so neither the main thread nor
              // the page engine can delay the end.
              std::_Exit(3);
          })
    {
    }
    // m_done is set under the mutex before notifying, so the waiting thread either sees it before
    // it sleeps or is woken by the notify. join then waits for that thread to return. In main the
    // watchdog is constructed first, so it is destroyed last and still bounds the host's
    // destruction.
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_stopped.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_done = false;
    // Declared last so that the mutex, condition variable and m_done are already constructed when
    // the thread's lambda starts using them.
    std::thread m_thread;
};

void Usage(std::FILE* stream)
{
    std::fprintf(stream, "usage: pagesnap <url-or-file> [--size 800x600] [--out page.png] [--script JS] [--wait-ms N] "
                         "[--fill RRGGBB] [--timeout S]\n");
}

// A whole number (or hexadecimal digits, base 16) written without anything around it, within [0, limit].
bool ReadNumber(const char* text, int base, unsigned long limit, unsigned long& value)
{
    // end != text requires at least one digit. *end == '\0' refuses trailing text such as "10ms".
    // errno catches overflow. In base 16, strtoul also accepts a "0x" prefix, so "0x1F" and "1F"
    // both give 31.
    char* end = nullptr;
    errno = 0;
    value = std::strtoul(text, &end, base);
    return end != text && *end == '\0' && errno == 0 && text[0] != '-' && value <= limit;
}

bool Parse(int argc, char** argv, Arguments& arguments)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Returns the next argument and advances i past it, so the loop resumes after the option's
        // value. It returns nullptr when the option is the last argument.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--size") {
            const char* v = value();
            // sscanf writes straight into the fields. "1024x768" gives width 1024 and height 768,
            // and each side must be within 1..16384. A failure ends the run in main anyway, so the
            // partly written fields do not matter.
            if (!v || std::sscanf(v, "%dx%d", &arguments.width, &arguments.height) != 2 || arguments.width <= 0 ||
                arguments.height <= 0 || arguments.width > 16384 || arguments.height > 16384)
                return false;
        } else if (arg == "--out") {
            const char* v = value();
            if (!v)
                return false;
            arguments.out = v;
        } else if (arg == "--script") {
            const char* v = value();
            if (!v)
                return false;
            arguments.script = v;
        } else if (arg == "--wait-ms") {
            const char* v = value();
            unsigned long waitMs = 0;
            if (!v || !ReadNumber(v, 10, 3600000, waitMs))
                return false;
            arguments.waitMs = static_cast<int>(waitMs);
        } else if (arg == "--timeout") {
            const char* v = value();
            unsigned long seconds = 0;
            // Zero is refused, so the timeout lies in 1..86400 seconds.
            if (!v || !ReadNumber(v, 10, 86400, seconds) || seconds == 0)
                return false;
            arguments.timeoutSeconds = static_cast<int>(seconds);
        } else if (arg == "--fill") {
            const char* v = value();
            unsigned long fill = 0;
            if (!v || !ReadNumber(v, 16, 0xFFFFFF, fill))
                return false;
            // The alpha byte is forced to opaque. "336699" becomes 0x336699 and then 0xFF336699.
            // Because the colour is opaque, cairo's premultiplied ARGB32 stores it unchanged.
            arguments.fill = 0xFF000000u | static_cast<std::uint32_t>(fill);
        } else if (!arg.empty() && arg[0] == '-') {
            return false;
        } else if (arguments.target.empty()) {
            arguments.target = arg;
        } else {
            return false;
        }
    }
    return !arguments.target.empty();
}

class Events final : public os::browser::PageHostEvents {
public:
    bool complete = false;
    bool failed = false;
    bool BeforeNavigate(const std::string& url) override
    {
        std::printf("before-navigate %s\n", url.c_str());
        return true;
    }
    void NavigateComplete(const std::string& url) override { std::printf("navigate-complete %s\n", url.c_str()); }
    void DocumentComplete(const std::string& url) override
    {
        std::printf("document-complete %s\n", url.c_str());
        complete = true;
    }
    void NavigateError(const std::string& url, int status) override
    {
        std::printf("navigate-error %s status=%d (0x%08X)\n", url.c_str(), status, static_cast<unsigned>(status));
        failed = true;
    }
    void Console(ConsoleLevel level, const std::string& text) override
    {
        static const char* kNames[] = {"log", "info", "warn", "error"};
        std::printf("console.%s: %s\n", kNames[static_cast<int>(level)], text.c_str());
    }
    void ScriptError(const std::string& text) override { std::printf("script error: %s\n", text.c_str()); }
    void Alert(const std::string& text) override { std::printf("alert: %s\n", text.c_str()); }
    // Every confirm dialog is answered false, so a page waiting on one goes on as if it had been
    // declined.
    bool Confirm(const std::string& text) override
    {
        std::printf("confirm: %s (answered no)\n", text.c_str());
        return false;
    }
};

// Runs the thread's messages until `done` holds or the time is up.
template <typename Done>
void Pump(std::chrono::milliseconds limit, Done done)
{
    // The deadline is fixed once. The inner loop checks both done() and the deadline after every
    // dispatched message.
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        MSG msg;
        // A page that keeps its queue full (one that reloads itself) must not keep this loop from its end.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            if (done() || std::chrono::steady_clock::now() >= end)
                return;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        // Each wait is capped at 50 ms and at the time left, so done() is rechecked at least every
        // 50 ms and the last wait does not pass the deadline.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<long long>(left.count(), 50)), QS_ALLINPUT);
    }
}

std::string ToUrl(const std::string& target)
{
    // Anything containing "://" is passed through unchanged; everything else is taken as a file
    // path.
    if (target.find("://") != std::string::npos)
        return target;
    std::filesystem::path path = std::filesystem::absolute(target);
    std::string url = "file://";
    for (unsigned char c : path.string()) {
        if (std::isalnum(c) || std::strchr("/-_.~", c))
            url += static_cast<char>(c);
        else {
            // Holds '%', two hex digits and the terminating NUL.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            url += escaped;
        }
    }
    return url;
}

} // namespace

int main(int argc, char** argv)
{
    // "--help" is honoured anywhere on the command line, even where it would be an option's value.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            Usage(stdout);
            return 0;
        }
    }
    Arguments arguments;
    if (!Parse(argc, argv, arguments)) {
        Usage(stderr);
        return 2;
    }
    // Started right after parsing, so the limit covers navigation, the script, the wait, painting
    // and writing the PNG.
    Watchdog watchdog{std::chrono::seconds(arguments.timeoutSeconds)};
    Events events;
    os::browser::PageHost host(events);
    host.SetViewSize(arguments.width, arguments.height);
    std::string url = ToUrl(arguments.target);
    if (FAILED(host.Navigate(url))) {
        std::fprintf(stderr, "pagesnap: %s is neither a file nor an http(s) URL\n", url.c_str());
        return 2;
    }
    // This 60-second limit is separate from the watchdog. With a --timeout below 60, the watchdog
    // ends the run first with status 3.
    Pump(std::chrono::seconds(60), [&] { return events.complete || events.failed; });
    if (!events.complete && !events.failed) {
        std::fprintf(stderr, "pagesnap: the page did not complete within 60 seconds\n");
        return 1;
    }
    // The script runs only after document-complete, not after a navigate-error.
    if (events.complete && !arguments.script.empty()) {
        os::ui::Variant result;
        HRESULT hr = host.ExecScript(arguments.script, &result);
        if (FAILED(hr))
            std::printf("script failed: 0x%08X\n", static_cast<unsigned>(hr));
        else if (result.Type() != VT_EMPTY)
            std::printf("script result: %s\n", os::kernel::WideToUtf8(result.ChangeType(VT_BSTR)->AsString()).c_str());
    }
    // A predicate that never holds just runs the page's messages for the whole wait.
    if (arguments.waitMs > 0)
        Pump(std::chrono::milliseconds(arguments.waitMs), [] { return false; });

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, arguments.width, arguments.height);
    // cairo requires a flush before the surface's memory is touched directly.
    cairo_surface_flush(surface);
    auto* pixels = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface));
    int stride = cairo_image_surface_get_stride(surface);
    // Rows are stride bytes apart, which can be more than width * 4, so each row is indexed
    // through stride / 4 pixels.
    for (int y = 0; y < arguments.height; ++y) {
        for (int x = 0; x < arguments.width; ++x)
            pixels[static_cast<std::size_t>(y) * (stride / 4) + x] = arguments.fill;
    }
    host.Paint(pixels, arguments.width, arguments.height, stride);
    // Tells cairo the memory was changed from outside, so nothing cached is used when writing the
    // PNG.
    cairo_surface_mark_dirty(surface);
    cairo_status_t status = cairo_surface_write_to_png(surface, arguments.out.c_str());
    // The surface is destroyed before the status is checked, so the failure path releases it too.
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "pagesnap: cannot write %s: %s\n", arguments.out.c_str(), cairo_status_to_string(status));
        return 1;
    }
    std::printf("wrote %s (%dx%d)\n", arguments.out.c_str(), arguments.width, arguments.height);
    // After a navigate-error the PNG is still written, but the exit status is 1.
    return events.failed ? 1 : 0;
}
