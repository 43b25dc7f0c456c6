// PageHarness: a page host on the test's thread with a record of everything it reported, and a message
// pump that runs until a condition holds or a guard time passes.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "os/browser/PageHost.h"
#include "os/browser/PageHostEvents.h"
#include "os/ui/DispatchTable.h"

namespace browsertest {

// Generous on a loaded machine: things that take milliseconds get this long before a test gives up.
inline constexpr std::chrono::milliseconds kGuard{20000};

class RecordingEvents : public os::browser::PageHostEvents {
public:
    // "before-navigate <url>", "navigate-complete <url>", "document-complete <url>", "navigate-error <status>".
    std::vector<std::string> navigation;
    std::vector<std::string> console;
    std::vector<std::string> errors;
    std::vector<std::string> alerts;
    bool cancelNavigation = false;
    int completed = 0;
    int failed = 0;
    // How many times the page asked the window to paint again.
    int invalidated = 0;

    bool BeforeNavigate(const std::string& url) override;
    void NavigateComplete(const std::string& url) override;
    void DocumentComplete(const std::string& url) override;
    void NavigateError(const std::string& url, int status) override;
    void Console(ConsoleLevel level, const std::string& text) override;
    void ScriptError(const std::string& text) override;
    void Alert(const std::string& text) override;
    void Invalidate() override { ++invalidated; }
};

// Runs this thread's messages until `done()` holds; false when the guard time passed first.
template <typename Done>
bool PumpUntil(Done done, std::chrono::milliseconds guard = kGuard);
void PumpFor(std::chrono::milliseconds time);

// "scheme://host:port" of an http(s) URL, empty for anything else: the rule of a window for pages not its own.
std::string OriginOf(const std::string& url);
// A request filter that lets a document of a server ask only that server.
bool SameOrigin(const std::string& document, const std::string& request);

// The file URL of a fixture page ("file:///.../pages/<name>").
std::string FixtureUrl(const std::string& name);
std::filesystem::path FixturePath(const std::string& name);
std::string FileUrl(const std::filesystem::path& path);

class PageHarness {
public:
    PageHarness(int width = 400, int height = 300);
    // Navigates and pumps until the document completes or fails; true when it completed.
    bool Load(const std::string& url);
    // ExecScript's result as text ("" for empty, "true"/"false" for a boolean), failing the calling test on a failed HRESULT.
    std::string Eval(const std::string& code);
    // Paints over a buffer filled with `fill` and returns the pixels (premultiplied ARGB words).
    std::vector<std::uint32_t> Paint(std::uint32_t fill);
    std::uint32_t Pixel(const std::vector<std::uint32_t>& pixels, int x, int y) const { return pixels[y * m_width + x]; }
    bool WritePng(const std::vector<std::uint32_t>& pixels, const std::string& path) const;

    RecordingEvents events;
    os::browser::PageHost host;
    int m_width;
    int m_height;
};

// A script and the text its value reads as (what Eval gives).
struct EvalCase {
    const char* code;
    const char* expected;
};
// Runs the cases' scripts in order in the page, expecting each value.
void ExpectEvals(PageHarness& page, const std::vector<EvalCase>& cases);

} // namespace browsertest

#include "PageHarnessPump.h"
