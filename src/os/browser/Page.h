// Page: one document shown by a page host: its element tree, layout, script, resources, timers, requests
// and input. A navigation replaces the page whole.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/HResult.h"
#include "os/browser/ImageCache.h"
#include "os/browser/PageHostEvents.h"
#include "os/browser/ScriptHost.h"
#include "os/ui/Variant.h"

namespace litehtml {
class context;
}

namespace os::browser {

class DomDocument;
class LayoutTree;
class PageContainer;
class PageForms;
class PageInput;
class PageLoad;
class PageRequests;
class PageScript;
class PageScrolling;
class PageSite;
class PageTimers;
class StorageArea;

// Made, used and destroyed on the host's UI thread. `serial` is the host's navigation serial the page was
// made for: while the host's serial is another, a navigation away has started and the page's loading and
// timers stop.
class Page final : public ScriptHost {
public:
    Page(PageSite& site, litehtml::context& styles, std::uint64_t serial, std::string url);
    ~Page();
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    // Builds the document from its text and starts loading what it names; the events follow.
    void Build(const std::string& html);

    const std::string& Url() const { return m_url; }
    std::uint64_t Serial() const { return m_serial; }
    bool Complete() const { return m_complete; }
    std::string Title() const;
    const char* ReadyState() const override;
    bool ScriptActive() const;
    std::size_t ScriptHeapBytes() const;
    std::size_t NodeCount() const;
    std::size_t FullStyles() const;
    void SetScriptLimits();
    // The window's external filter changed: whether this document's calls reach the table from now on.
    void SetExternalOffered(bool offered) { m_externalOffered = offered; }

    HRESULT ExecScript(const std::string& code, os::ui::Variant* result);
    void Paint(std::uint32_t* pixels, int width, int height, int stride);
    int DocumentHeight();
    // The element at a client point (the body below the last box), null outside the page.
    DomNode* ElementAt(int x, int y) override;
    Scroll ScrollOf(DomNode* element) override;
    void ScrollTo(DomNode* element, double left, double top) override;
    void ScrollIntoView(DomNode& element) override;
    PageInput& Input() { return *m_input; }
    PageForms& Forms() { return *m_forms; }
    PageScrolling& Scrolling() { return *m_scrolling; }
    void FormControlChanged(DomNode& element) override;
    void SubmitForm(DomNode& form) override;
    void ResetForm(DomNode& form) override;

    // From the host's message window.
    void FireDueTimers();
    bool RequestDone(std::uint32_t id);

    // What the page's parts share (for its input and loading).
    PageSite& Site() { return m_site; }
    PageHostEvents& Events();
    DomDocument& Document() override { return *m_document; }
    PageScript* Script() { return m_script.get(); }
    LayoutTree& Layout() { return *m_layout; }
    PageContainer& Container() { return *m_container; }
    ImageCache& Images() { return m_images; }
    // Whether the host still shows this page (no navigation away has started).
    bool Current() const;
    // Asks the window's request filter; a refusal is reported on the console.
    bool RequestAllowed(const std::string& url, bool navigation);
    void NavigateTo(const std::string& url);
    // Loads a resource of the document: a file at once, http(s) on a worker; `done` runs on this thread.
    void Fetch(const std::string& url, std::function<void(const HttpReply&)> done);
    // The document's scripts have run and its resources loaded.
    void Finish();
    void LayoutIfNeeded();

private:
    // ScriptHost.
    void DocumentChanged() override;
    Box BoxOf(DomNode& element) override;
    std::string DocumentUrl() const override { return m_url; }
    std::string ResolveUrl(const std::string& reference) const override;
    void NavigateFromScript(const std::string& url) override;
    void Focus(DomNode* element) override;
    DomNode* Focused() const override;
    void Click(DomNode& element) override;
    std::uint32_t StartTimer(std::uint32_t delayMs, bool repeat) override;
    void StopTimer(std::uint32_t id) override;
    HttpReply SendSync(const HttpRequest& request) override;
    std::uint32_t SendAsync(const HttpRequest& request) override;
    void CancelRequest(std::uint32_t id) override;
    void Console(ConsoleLevel level, const std::string& text) override;
    void ScriptError(const std::string& text) override;
    void Alert(const std::string& text) override;
    bool Confirm(const std::string& text) override;
    const os::ui::DispatchTable* External() const override;
    bool ExternalOffered() const override { return m_externalOffered; }
    HWND HostWindow() const override;
    std::optional<std::string> ComputedStyleValue(DomNode& element, const std::string& property) override;
    StorageArea* LocalStorage() override;
    void TaskDone() override;

    PageSite& m_site;
    std::uint64_t m_serial;
    std::string m_url;
    bool m_externalOffered;
    bool m_complete = false;
    ImageCache m_images;
    std::unique_ptr<PageContainer> m_container;
    std::unique_ptr<DomDocument> m_document;
    std::unique_ptr<LayoutTree> m_layout;
    std::unique_ptr<PageTimers> m_timers;
    std::unique_ptr<PageRequests> m_requests;
    std::unique_ptr<PageScript> m_script;
    std::unique_ptr<PageForms> m_forms;
    std::unique_ptr<PageScrolling> m_scrolling;
    std::unique_ptr<PageInput> m_input;
    std::unique_ptr<PageLoad> m_load;
    // Made when script first uses it.
    std::shared_ptr<StorageArea> m_storage;
    bool m_storageFailed = false; // a write failed (said once on the console)
};

} // namespace os::browser
