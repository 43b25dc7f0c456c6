/*
 * Builds a page by wiring its resource container, element tree, layout and its timer, request,
 * form, scrolling, input and load helpers, then hands script's host calls to one of them or to the
 * site. Build must run before script exists; until then ExecScript answers E_PENDING and the other
 * script paths do nothing. Requests other than data: URLs first pass the site's filter through
 * RequestAllowed, then go to ReadLocalFile for file URLs, or to PageRequests or SyncRequest for
 * http(s). Current() is checked after script runs and before completions reach it, so a page a
 * navigation has left stops delivering. LayoutIfNeeded runs before every paint, measurement and
 * hit test.
 */
#include "os/browser/Page.h"

#include <cairo.h>
#include <litehtml/litehtml.h>

#include <algorithm>

#include "os/browser/DataUrl.h"
#include "os/browser/ComputedStyle.h"
#include "os/browser/DomDocument.h"
#include "os/browser/HttpClient.h"
#include "os/browser/LayoutTree.h"
#include "os/browser/LocalFile.h"
#include "os/browser/PageContainer.h"
#include "os/browser/PageForms.h"
#include "os/browser/PageInput.h"
#include "os/browser/PageLoad.h"
#include "os/browser/PageRequests.h"
#include "os/browser/PageScript.h"
#include "os/browser/PageScrolling.h"
#include "os/browser/PageSite.h"
#include "os/browser/PageTimers.h"
#include "os/browser/StorageArea.h"
#include "os/browser/SyncRequest.h"
#include "os/browser/Url.h"
#include "os/kernel/LastError.h"

namespace os::browser {

// The initializers follow the members' declared order, which the dependencies need: the container
// takes m_images, and the layout takes the document and the container, all built before it.
Page::Page(PageSite& site, litehtml::context& styles, std::uint64_t serial, std::string url)
    : m_site(site), m_serial(serial), m_url(std::move(url)), m_externalOffered(site.ExternalOffered(m_url)),
      m_container(std::make_unique<PageContainer>(m_images,
                                                  [this](const std::string& reference, const std::string& base) {
                                                      // Reads m_url when called rather than when the page
                                                      // is constructed. An empty base means the document's
                                                      // own URL, and a reference that does not resolve is
                                                      // passed back unchanged.
                                                      auto resolved = Url::Resolve(base.empty() ? m_url : base, reference);
                                                      // The fragment is dropped, so "a.png#x" and "a.png"
                                                      // name the same resource.
                                                      return resolved ? resolved->WithoutFragment() : reference;
                                                  })),
      m_document(std::make_unique<DomDocument>()),
      m_layout(std::make_unique<LayoutTree>(*m_document, *m_container, styles)),
      m_timers(std::make_unique<PageTimers>(site)), m_requests(std::make_unique<PageRequests>(site)),
      m_forms(std::make_unique<PageForms>(*this)), m_scrolling(std::make_unique<PageScrolling>(*this)),
      m_input(std::make_unique<PageInput>(*this)), m_load(std::make_unique<PageLoad>(*this))
{
}

Page::~Page()
{
    if (m_storage)
        (void)m_storage->Flush(); // a failure was said after the task that made the change
}

void Page::Build(const std::string& html)
{
    // The tree must exist before the script engine is made and before the load starts reading what
    // it names.
    m_document->Load(html);
    m_script = std::make_unique<PageScript>(
        *this, PageScript::Limits{m_site.Settings().scriptTime, m_site.Settings().scriptHeapBytes}, m_site.PreludeCache());
    // An engine that did not start is reported, but the load still goes on, so the page shows
    // without script.
    if (!m_script->Valid())
        Events().ScriptError("the page's script engine could not start");
    m_load->Start();
}

PageHostEvents& Page::Events()
{
    return m_site.Events();
}

bool Page::Current() const
{
    return m_site.Serial() == m_serial;
}

std::string Page::Title() const
{
    return m_document->Title();
}

const char* Page::ReadyState() const
{
    if (m_complete)
        return "complete";
    // "complete" only after Finish. Before that, "interactive" once the load has run the
    // document's scripts, and "loading" until then.
    return m_load->ScriptsRun() ? "interactive" : "loading";
}

bool Page::ScriptActive() const
{
    return m_script && m_script->Active();
}

std::size_t Page::ScriptHeapBytes() const
{
    return m_script ? m_script->HeapBytes() : 0;
}

std::size_t Page::NodeCount() const
{
    return m_document->NodeCount();
}

std::size_t Page::FullStyles() const
{
    return m_layout->FullStyles();
}

void Page::SetScriptLimits()
{
    if (m_script)
        m_script->SetLimits({m_site.Settings().scriptTime, m_site.Settings().scriptHeapBytes});
}

void Page::Finish()
{
    // Set before the load event is dispatched, so handlers already read readyState "complete".
    m_complete = true;
    m_forms->Autofocus();
    if (m_script)
        m_script->DispatchWindowLoad();
    // The load handlers may have started a navigation; in that case the page does not relayout or
    // report completion to the host.
    if (!Current())
        return;
    m_layout->ResourcesChanged();
    Events().DocumentComplete(m_url);
    Events().Invalidate();
}

// ---- script ----

HRESULT Page::ExecScript(const std::string& code, os::ui::Variant* result)
{
    // Cleared first, so a caller sees an empty Variant even when the call fails.
    if (result)
        *result = os::ui::Variant();
    // Build has not run yet.
    if (!m_script)
        return E_PENDING;
    return m_script->Evaluate(code, result);
}

void Page::DocumentChanged()
{
    // The layout heard of the change itself; the window only needs to paint again.
    Events().Invalidate();
}

std::string Page::ResolveUrl(const std::string& reference) const
{
    auto resolved = Url::Resolve(m_url, reference);
    // Unlike the container's resolver, this keeps the fragment.
    return resolved ? resolved->ToString() : reference;
}

bool Page::RequestAllowed(const std::string& url, bool navigation)
{
    if (m_site.RequestAllowed(m_url, url))
        return true;
    // The `navigation` flag only chooses the wording of the refusal.
    Events().Console(PageHostEvents::ConsoleLevel::Error, (navigation ? "navigation refused: " : "request refused: ") + url);
    return false;
}

void Page::NavigateTo(const std::string& url)
{
    if (FAILED(m_site.NavigateFromPage(url)))
        Events().ScriptError("navigation to '" + url + "' refused: only file and http(s) URLs load");
}

void Page::NavigateFromScript(const std::string& url)
{
    if (RequestAllowed(url, true))
        NavigateTo(url);
}

void Page::Focus(DomNode* element)
{
    m_input->Focus(element);
}

DomNode* Page::Focused() const
{
    return m_input->Focused();
}

void Page::Click(DomNode& element)
{
    // The event is a primary-button click (button 0).
    m_input->Click(element, "{\"button\":0,\"which\":1}");
}

void Page::FormControlChanged(DomNode& element)
{
    m_forms->Changed(element);
}

void Page::SubmitForm(DomNode& form)
{
    m_forms->Submit(form);
}

void Page::ResetForm(DomNode& form)
{
    m_forms->Reset(form);
}

void Page::Console(ConsoleLevel level, const std::string& text)
{
    // Any level other than Error, Warn and Info is logged as Log.
    auto mapped = level == ConsoleLevel::Error  ? PageHostEvents::ConsoleLevel::Error
                  : level == ConsoleLevel::Warn ? PageHostEvents::ConsoleLevel::Warn
                  : level == ConsoleLevel::Info ? PageHostEvents::ConsoleLevel::Info
                                                : PageHostEvents::ConsoleLevel::Log;
    Events().Console(mapped, text);
}

void Page::ScriptError(const std::string& text)
{
    Events().ScriptError(text);
}

void Page::Alert(const std::string& text)
{
    Events().Alert(text);
}

bool Page::Confirm(const std::string& text)
{
    return Events().Confirm(text);
}

HWND Page::HostWindow() const
{
    return m_site.HostWindow();
}

const os::ui::DispatchTable* Page::External() const
{
    // Follows SetExternalOffered, so a change to the filter applies to calls made later.
    return m_externalOffered ? m_site.External() : nullptr;
}

// ---- storage ----

StorageArea* Page::LocalStorage()
{
    if (!m_storage) {
        std::filesystem::path file = m_site.StorageFile(m_url);
        // A page the site gives no storage file gets an area of its own without a file; otherwise
        // it uses the area StorageArea::Shared returns for that file.
        m_storage = file.empty() ? std::make_shared<StorageArea>() : StorageArea::Shared(file);
    }
    return m_storage.get();
}

void Page::TaskDone()
{
    if (!m_storage)
        return;
    // Saves after every script task once storage is in use.
    DWORD error = m_storage->Flush();
    // Only the first failure is reported. Later failures stay silent, even after a save in between
    // succeeds.
    if (error == ERROR_SUCCESS || m_storageFailed)
        return;
    m_storageFailed = true;
    Events().Console(PageHostEvents::ConsoleLevel::Warn, "localStorage could not be saved to " + m_storage->File().string() +
                                                             " (error " + std::to_string(error) + ")");
}

// ---- timers ----

std::uint32_t Page::StartTimer(std::uint32_t delayMs, bool repeat)
{
    return m_timers->Start(delayMs, repeat);
}

void Page::StopTimer(std::uint32_t id)
{
    m_timers->Stop(id);
}

void Page::FireDueTimers()
{
    // TakeDue hands over the whole batch of due ids at once.
    for (std::uint32_t id : m_timers->TakeDue()) {
        // If script is gone or a timer started a navigation, the ids left in this batch are not
        // fired.
        if (!m_script || !Current())
            break;
        m_script->FireTimer(id);
    }
}

// ---- requests ----

void Page::Fetch(const std::string& url, std::function<void(const HttpReply&)> done)
{
    // A data: URL carries its content in itself and reaches nothing, so no filter applies to it.
    if (DataUrl::Is(url)) {
        // `done` runs before Fetch returns, here and in each other non-http case.
        done(ReadDataUrl(url));
        return;
    }
    // The document's own scripts, stylesheets and images pass the same filter as its script's requests.
    if (!RequestAllowed(url, false)) {
        HttpReply reply;
        reply.error = "request refused";
        done(reply);
        return;
    }
    auto parsed = Url::Parse(url);
    if (parsed && parsed->IsFile()) {
        // A local file is read at once on this thread, without a worker.
        done(ReadLocalFile(*parsed->LocalPath()));
        return;
    }
    if (!parsed || !parsed->IsHttp()) {
        HttpReply reply;
        reply.error = "unsupported URL";
        // The transport code is kResourceNotFound, unlike a refusal, which sets only the error
        // text.
        reply.transport = HttpClient::kResourceNotFound;
        done(reply);
        return;
    }
    HttpRequest request;
    request.method = "GET";
    request.url = url;
    // Redirects are checked against the filter for this document's URL.
    m_requests->Start(request, std::move(done), m_site.RedirectCheckFor(m_url));
}

bool Page::RequestDone(std::uint32_t id)
{
    return m_requests->Complete(id);
}

ScriptHost::HttpReply Page::SendSync(const HttpRequest& request)
{
    if (!RequestAllowed(request.url, false)) {
        HttpReply reply;
        reply.error = "request refused";
        return reply;
    }
    auto parsed = Url::Parse(request.url);
    if (parsed && parsed->IsFile())
        return ReadLocalFile(*parsed->LocalPath());
    if (!parsed || !parsed->IsHttp()) {
        HttpReply reply;
        reply.error = "unsupported URL " + request.url;
        return reply;
    }
    HttpRequest copy = request;
    // A timeout of zero means the site's default request timeout.
    if (!copy.timeoutMs)
        copy.timeoutMs = m_site.Settings().requestTimeoutMs;
    // A page may hold its thread in a request no longer than its script may run, and a close request for
    // the window ends the wait at once.
    if (m_script)
        copy.timeoutMs = static_cast<std::uint32_t>(
            std::min<long long>(copy.timeoutMs, std::max<long long>(m_script->TimeLeft().count(), 1)));
    // The redirect check runs on this thread: the request's worker hands each hop to the wait below.
    auto check = [this](const std::string& url) {
        // The same filter as the first request, applied again to each redirect target.
        if (m_site.RequestAllowed(m_url, url))
            return true;
        Events().Console(PageHostEvents::ConsoleLevel::Error, "redirect refused: " + url);
        return false;
    };
    // Waits on this thread, with the host window passed in, until the request ends or its timeout
    // runs out.
    return SyncRequest::Run(copy, m_site.HostWindow(), check);
}

std::uint32_t Page::SendAsync(const HttpRequest& request)
{
    // The id is known only once the request is made, and the completion needs it; it reads it from here.
    auto id = std::make_shared<std::uint32_t>(0);
    // `this` and `id` are captured. The completion does nothing once a navigation has started or
    // the page has no script.
    auto done = [this, id](const HttpReply& reply) {
        if (Current() && m_script)
            m_script->RequestDone(*id, reply);
    };
    if (!RequestAllowed(request.url, false)) {
        // Refused before anything is touched; the page still hears of it asynchronously.
        HttpReply reply;
        reply.error = "request refused";
        // Answer gives the id. *id is assigned on return, before the asynchronous completion can
        // read it.
        return *id = m_requests->Answer(reply, done);
    }
    auto parsed = Url::Parse(request.url);
    if (!parsed || !parsed->IsHttp()) {
        // Local files and unsupported URLs still answer asynchronously, like a request would.
        HttpReply reply = parsed && parsed->IsFile() ? ReadLocalFile(*parsed->LocalPath()) : HttpReply{};
        if (!parsed || !parsed->IsFile())
            reply.error = "unsupported URL " + request.url;
        return *id = m_requests->Answer(reply, done);
    }
    return *id = m_requests->Start(request, done, m_site.RedirectCheckFor(m_url));
}

void Page::CancelRequest(std::uint32_t id)
{
    m_requests->Cancel(id);
}

// ---- layout, paint, hit testing ----

void Page::LayoutIfNeeded()
{
    // Passes the current view size, so a resized view is laid out again.
    m_layout->Update(m_site.ViewWidth(), m_site.ViewHeight());
    // Reported each time TakeTruncation returns true.
    if (m_layout->TakeTruncation())
        Events().Console(PageHostEvents::ConsoleLevel::Warn,
                         "the page holds more than its layout keeps (" + std::to_string(LayoutTree::kMaximumBoxes) +
                             " elements, " + std::to_string(LayoutTree::kMaximumWords) + " words): the rest is not shown");
}

int Page::DocumentHeight()
{
    LayoutIfNeeded();
    // Never less than the view. For example, content 300 high in a view 600 high gives 600.
    return std::max(m_layout->ContentHeight(), m_site.ViewHeight());
}

void Page::Paint(std::uint32_t* pixels, int width, int height, int stride)
{
    LayoutIfNeeded();
    // Cairo draws straight into the caller's pixels without copying. `stride` is the byte length
    // of a row.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels),
                                                                   CAIRO_FORMAT_ARGB32, width, height, stride);
    cairo_t* cr = cairo_create(surface);
    m_layout->Draw(cr, 0, 0, width, height);
    // An open drop-down list lies over everything on the page.
    m_forms->Paint(cr);
    // The context is destroyed and the surface flushed before the surface is released, so every
    // drawing reaches `pixels`.
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}

ScriptHost::Box Page::BoxOf(DomNode& element)
{
    LayoutIfNeeded();
    litehtml::position box;
    // An element without a border box gives an all-zero Box.
    if (!m_layout->BorderBox(element, box))
        return {};
    return Box{box.x, box.y, box.width, box.height};
}

std::optional<std::string> Page::ComputedStyleValue(DomNode& element, const std::string& property)
{
    // nullopt means the property is not supported, while an empty string below means the element
    // has no box.
    if (!ComputedStyle::Computes(property))
        return std::nullopt;
    LayoutIfNeeded();
    // A detached element is not looked up in the layout at all.
    litehtml::element* box = m_document->Attached(&element) ? m_layout->Box(element) : nullptr;
    if (!box)
        return std::string();
    return ComputedStyle::Value(*box, property);
}

DomNode* Page::ElementAt(int x, int y)
{
    LayoutIfNeeded();
    // Only the left, top and right edges are checked. A point below the view reaches the layout.
    if (x < 0 || y < 0 || x >= m_site.ViewWidth())
        return nullptr;
    DomNode* node = m_layout->ElementAt(x, y);
    // A point under no box but above the document's end, scroll included, falls to the body. Below
    // the end, the answer stays null.
    if (!node && y + m_layout->ViewScroll().y < DocumentHeight())
        node = m_document->Body();
    return node;
}

ScriptHost::Scroll Page::ScrollOf(DomNode* element)
{
    return m_scrolling->Of(element);
}

void Page::ScrollTo(DomNode* element, double left, double top)
{
    m_scrolling->To(element, left, top);
}

void Page::ScrollIntoView(DomNode& element)
{
    m_scrolling->IntoView(element);
}

} // namespace os::browser
