// Fuzz harness for page loading: the bytes are a document; it is parsed into an element tree, its scripts
// run (under a short time limit and a small heap cap), and the tree is laid out and painted.
#include <cairo.h>
#include <litehtml/litehtml.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "os/browser/CssNormalizer.h"
#include "os/browser/DomDocument.h"
#include "os/browser/ImageCache.h"
#include "os/browser/LayoutTree.h"
#include "os/browser/PageContainer.h"
#include "os/browser/PageScript.h"
#include "os/browser/ScriptHost.h"
#include "os/browser/Selector.h"

namespace {

using namespace os::browser;

// A host that answers everything without a thread loop, a network or files.
class QuietHost final : public ScriptHost {
public:
    DomDocument document;
    DomDocument& Document() override { return document; }
    void DocumentChanged() override { document.Touch(); }
    Box BoxOf(DomNode&) override { return {}; }
    DomNode* ElementAt(int, int) override { return document.Body(); }
    Scroll ScrollOf(DomNode*) override { return {}; }
    void ScrollTo(DomNode*, double, double) override {}
    void ScrollIntoView(DomNode&) override {}
    std::string DocumentUrl() const override { return "file:///fuzz/page.html"; }
    std::string ResolveUrl(const std::string& reference) const override { return reference; }
    void NavigateFromScript(const std::string&) override {}
    const char* ReadyState() const override { return "interactive"; }
    void Focus(DomNode*) override {}
    DomNode* Focused() const override { return nullptr; }
    void Click(DomNode&) override {}
    void FormControlChanged(DomNode&) override { document.Touch(); }
    void SubmitForm(DomNode&) override {}
    void ResetForm(DomNode&) override {}
    std::uint32_t StartTimer(std::uint32_t, bool) override { return ++timers; }
    void StopTimer(std::uint32_t) override {}
    HttpReply SendSync(const HttpRequest&) override { return {}; }
    std::uint32_t SendAsync(const HttpRequest&) override { return ++requests; }
    void CancelRequest(std::uint32_t) override {}
    void Console(ConsoleLevel, const std::string&) override {}
    void ScriptError(const std::string&) override {}
    void Alert(const std::string&) override {}
    bool Confirm(const std::string&) override { return false; }
    const os::ui::DispatchTable* External() const override { return nullptr; }
    std::uint32_t timers = 0;
    std::uint32_t requests = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    QuietHost host;
    // The layout follows the tree from its first node, as a page's does.
    static litehtml::context* context = [] {
        auto* made = new litehtml::context;
        made->load_master_stylesheet(NormalizeCssStyleSheet(PageContainer::DefaultStyleSheet()).c_str());
        return made;
    }();
    ImageCache images;
    PageContainer container(images, [](const std::string& url, const std::string&) { return url; });
    LayoutTree layout(host.document, container, *context);
    host.document.Load(text);
    {
        PageScript::Limits limits;
        limits.time = std::chrono::milliseconds(100);
        limits.heapBytes = 16u << 20;
        // The compiled prelude is kept across inputs, as a page host keeps it across its pages.
        static std::string prelude;
        PageScript script(host, limits, &prelude);
        for (DomNode* element : host.document.Elements(host.document.Root())) {
            if (element->Tag() == "script")
                script.RunScript(element->TextContent(), "fuzz");
            if (const std::string* selector = element->GetAttribute("data-select")) {
                if (auto parsed = Selector::Parse(*selector))
                    (void)parsed->Matches(*element);
            }
        }
        script.Dispatch(0, "load", "{}", false);
    }
    layout.Update(320, 240);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 240);
    cairo_t* cr = cairo_create(surface);
    layout.Draw(cr, 0, 0, 320, 240);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return 0;
}
