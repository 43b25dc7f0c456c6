/*
 * RecordingEvents appends every navigation, console, error and alert report to its lists and
 * counts completed and failed documents. PageHarness reads those counts around a Navigate to tell
 * when that load ended, and reads the error list to explain a failed ExecScript. Eval turns a
 * script result into text, Paint hands the host a prefilled buffer of the view's size, and
 * WritePng saves such a buffer through cairo.
 */
#include "PageHarness.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include "os/browser/Url.h"
#include "os/kernel/Text.h"

namespace browsertest {

bool RecordingEvents::BeforeNavigate(const std::string& url)
{
    navigation.push_back("before-navigate " + url);
    return !cancelNavigation;
}

void RecordingEvents::NavigateComplete(const std::string& url)
{
    navigation.push_back("navigate-complete " + url);
}

void RecordingEvents::DocumentComplete(const std::string& url)
{
    navigation.push_back("document-complete " + url);
    ++completed;
}

void RecordingEvents::NavigateError(const std::string& url, int status)
{
    // Unlike the other entries, this one keeps the status rather than the url.
    navigation.push_back("navigate-error " + std::to_string(status));
    ++failed;
}

void RecordingEvents::Console(ConsoleLevel level, const std::string& text)
{
    console.push_back(text);
}

void RecordingEvents::ScriptError(const std::string& text)
{
    errors.push_back(text);
}

void RecordingEvents::Alert(const std::string& text)
{
    alerts.push_back(text);
}

void PumpFor(std::chrono::milliseconds time)
{
    // The condition never holds, so this pumps for the whole time given, and PumpUntil returns
    // false.
    PumpUntil([] { return false; }, time);
}

std::string OriginOf(const std::string& url)
{
    auto parsed = os::browser::Url::Parse(url);
    return parsed && parsed->IsHttp() ? parsed->Scheme() + "://" + parsed->Authority() : std::string();
}

bool SameOrigin(const std::string& document, const std::string& request)
{
    // A non-http document has an empty origin and never matches, so two file URLs, which both give
    // "", are not the same origin.
    return !OriginOf(document).empty() && OriginOf(document) == OriginOf(request);
}

void ExpectEvals(PageHarness& page, const std::vector<EvalCase>& cases)
{
    for (const EvalCase& c : cases)
        EXPECT_EQ(page.Eval(c.code), c.expected) << c.code;
}

std::filesystem::path FixturePath(const std::string& name)
{
    return std::filesystem::path(PAGE_FIXTURES) / name;
}

std::string FileUrl(const std::filesystem::path& path)
{
    return "file://" + path.string();
}

std::string FixtureUrl(const std::string& name)
{
    return FileUrl(FixturePath(name));
}

PageHarness::PageHarness(int width, int height) : host(events), m_width(width), m_height(height)
{
    host.SetViewSize(width, height);
}

bool PageHarness::Load(const std::string& url)
{
    // The counts are taken before navigating so that only an ending that comes after this call
    // stops the pump.
    int completed = events.completed;
    int failed = events.failed;
    if (FAILED(host.Navigate(url)))
        return false;
    PumpUntil([&] { return events.completed > completed || events.failed > failed; });
    // When the guard time runs out with neither count moved, this is false.
    return events.completed > completed;
}

std::string PageHarness::Eval(const std::string& code)
{
    os::ui::Variant result;
    HRESULT hr = host.ExecScript(code, &result);
    EXPECT_TRUE(SUCCEEDED(hr)) << code << " failed: " << (events.errors.empty() ? "" : events.errors.back());
    if (result.Type() == VT_EMPTY)
        return "";
    // Booleans are turned into "true"/"false" here rather than going through the string conversion
    // below.
    if (result.Type() == VT_BOOL)
        return result.AsBool() ? "true" : "false";
    return os::kernel::WideToUtf8(result.ChangeType(VT_BSTR)->AsString());
}

std::vector<std::uint32_t> PageHarness::Paint(std::uint32_t fill)
{
    // The cast makes the product size_t before it is taken; 400 x 300 gives 120000 words.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(m_width) * m_height, fill);
    // The stride is in bytes, four per 32-bit pixel.
    host.Paint(pixels.data(), m_width, m_height, m_width * 4);
    return pixels;
}

bool PageHarness::WritePng(const std::vector<std::uint32_t>& pixels, const std::string& path) const
{
    // cairo is given a writable copy, since the pixels passed in are const.
    std::vector<std::uint32_t> copy = pixels;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(copy.data()),
                                                                   CAIRO_FORMAT_ARGB32, m_width, m_height, m_width * 4);
    bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

} // namespace browsertest
