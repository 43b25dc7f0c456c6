/*
 * Runs one browser view on its UI thread: a message-only window receives queued tasks, request
 * completions, redirect checks and timers, and hands them to HandleMessage. Navigate only bumps
 * the serial and posts StartNavigation; that reads a file or starts an http(s) request, and the
 * result reaches DocumentArrived or Fail, which replaces the Page. Every step compares its serial
 * with m_serial, so a navigation started later makes the earlier one's remaining steps do nothing.
 * The remaining methods forward script, layout, painting and input to the current Page.
 */
#include "os/browser/PageHost.h"

#include <litehtml/litehtml.h>

#include "os/browser/CssNormalizer.h"
#include "os/browser/DomDocument.h"
#include "os/browser/HttpClient.h"
#include "os/browser/LocalFile.h"
#include "os/browser/Page.h"
#include "os/browser/PageContainer.h"
#include "os/browser/PageRequests.h"
#include "os/browser/Url.h"
#include "os/kernel/LastError.h"
#include "os/user/WinUser.h"

namespace os::browser {

namespace {

// Every host registers the same class, so registration reports it already exists after the first.
constexpr wchar_t kWindowClass[] = L"PaneHostPageHost";

// The document that made a request and the URL one of its redirects leads to.
struct RedirectHop {
    const std::string* document;
    const std::string* url;
};

LRESULT PageHostWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Until the constructor stores the host pointer (and after the destructor clears it), this is
    // null and every message gets default handling.
    auto* host = reinterpret_cast<PageHost*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (host && (message == kPageTaskMessage || message == kRequestDoneMessage || message == kRedirectCheckMessage ||
                 message == WM_TIMER))
        return host->HandleMessage(message, wParam, lParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND CreateMessageWindow()
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PageHostWindowProc;
    wc.lpszClassName = kWindowClass;
    // Another host already registered the class, which is not an error here.
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return nullptr;
    // HWND_MESSAGE makes it message-only: it is never shown and gets no broadcast messages.
    return CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

} // namespace

PageHost::PageHost(PageHostEvents& events) : PageHost(events, Options{})
{
}

PageHost::PageHost(PageHostEvents& events, Options options)
    : m_events(events), m_options(options), m_styles(std::make_unique<litehtml::context>())
{
    // Without a window, posted tasks and timers never run; the constructor still builds the
    // placeholder page.
    m_window = CreateMessageWindow();
    if (m_window)
        SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_styles->load_master_stylesheet(NormalizeCssStyleSheet(PageContainer::DefaultStyleSheet()).c_str());
    m_navigation = std::make_unique<PageRequests>(static_cast<PageSite&>(*this));
    // Until the first navigation the host shows an empty document that script cannot reach.
    PageSite& site = *this;
    // The placeholder page has serial 0 and an empty URL, so Busy stays false until Navigate is
    // called.
    m_page = std::make_unique<Page>(site, *m_styles, m_serial, std::string());
    m_page->Document().Load("");
}

PageHost::~PageHost()
{
    // The page goes before the navigation's requests; the window is destroyed last.
    m_page.reset();
    m_navigation.reset();
    if (m_window) {
        // Clearing the pointer first means any message that arrives during DestroyWindow finds no
        // host.
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
    }
}

void PageHost::SetExternalFilter(std::function<bool(const std::string& documentUrl)> allowed)
{
    m_externalFilter = std::move(allowed);
    // The current document keeps or loses the table's calls at once; whether its script sees the name
    // was settled when it was built.
    m_page->SetExternalOffered(ExternalOffered(m_url));
}

// An unset filter accepts every document.
bool PageHost::ExternalOffered(const std::string& documentUrl) const
{
    return !m_externalFilter || m_externalFilter(documentUrl);
}

void PageHost::SetRequestFilter(std::function<bool(const std::string& documentUrl, const std::string& requestUrl)> allowed)
{
    m_requestFilter = std::move(allowed);
}

bool PageHost::RequestAllowed(const std::string& documentUrl, const std::string& url) const
{
    return !m_requestFilter || m_requestFilter(documentUrl, url);
}

// Unlike RequestAllowed, this also writes the refusal to the console; HandleMessage calls it on
// this thread for each redirect a worker asks about.
bool PageHost::RedirectAllowed(const std::string& documentUrl, const std::string& url)
{
    if (!m_requestFilter || m_requestFilter(documentUrl, url))
        return true;
    m_events.Console(PageHostEvents::ConsoleLevel::Error, "redirect refused: " + url);
    return false;
}

// An empty function means redirects are not checked. The lambda keeps its own copy of documentUrl,
// which the RedirectHop points at.
std::function<bool(const std::string&)> PageHost::RedirectCheckFor(const std::string& documentUrl) const
{
    if (!m_requestFilter)
        return {};
    // The filter belongs to this thread: a request running elsewhere asks through the host's window, and a
    // host that has gone refuses.
    HWND window = m_window;
    return [window, documentUrl](const std::string& url) {
        RedirectHop hop{&documentUrl, &url};
        return SendMessageW(window, kRedirectCheckMessage, 0, reinterpret_cast<LPARAM>(&hop)) == 1;
    };
}

void PageHost::SetScriptTimeLimit(std::chrono::milliseconds limit)
{
    m_options.scriptTime = limit;
    m_page->SetScriptLimits();
}

void PageHost::SetScriptHeapLimit(std::size_t bytes)
{
    m_options.scriptHeapBytes = bytes;
    m_page->SetScriptLimits();
}

std::size_t PageHost::ScriptHeapBytes() const
{
    return m_page->ScriptHeapBytes();
}

std::size_t PageHost::NodeCount() const
{
    return m_page->NodeCount();
}

std::size_t PageHost::FullLayouts() const
{
    return m_page->FullStyles();
}

bool PageHost::Busy() const
{
    // Example: after Navigate, m_loading is true and the page still has the old serial, so Busy is
    // true; it becomes false once the page built for the current serial reports complete, or once
    // Fail clears m_loading.
    return m_loading && !(m_page->Serial() == m_serial && m_page->Complete());
}

const char* PageHost::ReadyState() const
{
    return m_page->ReadyState();
}

std::string PageHost::Title() const
{
    return m_page->Title();
}

// ---- messages and tasks ----

void PageHost::Post(std::function<void()> task)
{
    // Many Posts before the loop runs share one message; if PostMessageW fails, m_taskPosted stays
    // false and the next Post tries again.
    m_tasks.push_back(std::move(task));
    if (!m_taskPosted && m_window)
        m_taskPosted = PostMessageW(m_window, kPageTaskMessage, 0, 0) != FALSE;
}

void PageHost::RunTasks()
{
    // Cleared first, so a task that calls Post sends a new message; swapping means those new tasks
    // wait for that message instead of running in this pass.
    m_taskPosted = false;
    std::vector<std::function<void()>> tasks;
    tasks.swap(m_tasks);
    for (auto& task : tasks)
        task();
}

LRESULT PageHost::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kPageTaskMessage:
        RunTasks();
        return 0;
    case kRedirectCheckMessage: {
        const auto* hop = reinterpret_cast<const RedirectHop*>(lParam);
        return RedirectAllowed(*hop->document, *hop->url) ? 1 : 0;
    }
    // A completion id belongs either to the navigation's own request, which m_navigation consumes,
    // or to one of the page's requests.
    case kRequestDoneMessage: {
        auto id = static_cast<std::uint32_t>(lParam);
        if (!m_navigation->Complete(id))
            m_page->RequestDone(id);
        return 0;
    }
    case WM_TIMER:
        if (wParam == kScriptTimer) {
            m_page->FireDueTimers();
        } else if (wParam == kRetryTimer) {
            // The retry timer fires once: it is killed here, then the queued tasks run, including
            // the deferred DocumentArrived.
            KillTimer(m_window, kRetryTimer);
            RunTasks();
        }
        return 0;
    default:
        return 0;
    }
}

// ---- navigation ----

HRESULT PageHost::Navigate(const std::string& url, const std::vector<std::string>& headers)
{
    return Navigate(url, headers, std::string());
}

HRESULT PageHost::Navigate(const std::string& url, const std::vector<std::string>& headers, std::string requester)
{
    auto parsed = Url::Parse(url);
    if (!parsed || (!parsed->IsFile() && !parsed->IsHttp()))
        return E_INVALIDARG;
    // Bumping the serial right away voids any navigation still queued. Example: Navigate(A) gets
    // serial 1 and Navigate(B) gets serial 2 before the loop runs; A's task sees 1 != 2 and
    // returns.
    std::uint64_t serial = ++m_serial;
    m_loading = true;
    Post([this, serial, url, headers, requester] { StartNavigation(serial, url, headers, requester); });
    return S_OK;
}

HRESULT PageHost::NavigateFromPage(const std::string& url)
{
    // Pages may start this many navigations in this long; a page that reloads or redirects itself in a
    // loop is held back (as browsers throttle navigation floods) instead of loading for ever.
    constexpr std::size_t kNavigations = 30;
    constexpr std::chrono::seconds kWindow{10};
    auto now = std::chrono::steady_clock::now();
    // Drops starts older than ten seconds, leaving a sliding window of recent starts.
    while (!m_pageNavigations.empty() && now - m_pageNavigations.front() > kWindow)
        m_pageNavigations.pop_front();
    // Example: after 30 successful page navigations within ten seconds, the 31st returns S_FALSE
    // and is not recorded; once the oldest start is more than ten seconds old, one more is
    // allowed.
    if (m_pageNavigations.size() >= kNavigations) {
        m_events.Console(PageHostEvents::ConsoleLevel::Error, "navigation throttled (the page navigates too often): " + url);
        return S_FALSE;
    }
    HRESULT hr = Navigate(url, {}, m_url);
    if (SUCCEEDED(hr))
        m_pageNavigations.push_back(now);
    return hr;
}

void PageHost::StartNavigation(std::uint64_t serial, std::string url, std::vector<std::string> headers,
                               const std::string& requester)
{
    // BeforeNavigate may call Navigate itself, so the serial is checked both before and after it.
    if (serial != m_serial)
        return;
    if (!m_events.BeforeNavigate(url)) {
        if (serial == m_serial)
            m_loading = false;
        return;
    }
    if (serial != m_serial)
        return;
    auto parsed = Url::Parse(url);
    if (parsed && parsed->IsFile()) {
        ScriptHost::HttpReply reply = ReadLocalFile(*parsed->LocalPath());
        if (reply.status != 200)
            return Fail(serial, url, reply.status);
        return DocumentArrived(serial, url, reply.body);
    }
    ScriptHost::HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.headers = std::move(headers);
    // A navigation a page started follows only redirects that page could have asked for itself.
    auto check = requester.empty() ? HttpClient::RedirectCheck() : RedirectCheckFor(requester);
    // The callback checks nothing itself; Fail and DocumentArrived each compare the serial, which
    // discards a reply to a navigation that was overtaken.
    m_navigation->Start(request, [this, serial, url](const ScriptHost::HttpReply& reply) {
        // Status 0 means no HTTP answer, and the transport's code is reported in place of a
        // status.
        if (reply.status == 0)
            return Fail(serial, url, reply.transport);
        if (reply.status >= 400)
            return Fail(serial, url, reply.status);
        // The document is whatever answered at the end of the redirects, and is judged by that URL.
        DocumentArrived(serial, reply.url.empty() ? url : reply.url, reply.body);
    }, check);
}

void PageHost::Fail(std::uint64_t serial, const std::string& url, int status)
{
    if (serial != m_serial)
        return;
    m_loading = false;
    m_events.NavigateError(url, status);
    // NavigateError may start another navigation, and then the error page for this one is not
    // shown.
    if (serial != m_serial || !m_events.ShowErrorPage(url, status))
        return;
    // Building the error page counts as loading, so Busy stays true until it completes.
    m_loading = true;
    DocumentArrived(serial, url,
                    "<!DOCTYPE html><html><head><title>Navigation failed</title></head><body>"
                    "<h1>This page cannot be displayed</h1><p>Status " + std::to_string(status) + "</p></body></html>");
}

void PageHost::DocumentArrived(std::uint64_t serial, const std::string& url, const std::string& text)
{
    // Checked on each retry too, so a deferred document is dropped if a newer navigation started
    // meanwhile.
    if (serial != m_serial)
        return;
    if (m_page->ScriptActive()) {
        // The old page's script is on the stack (a modal loop inside one of its calls); its heap goes
        // away once that call has returned. The retry waits for the timer, so a modal loop does not spin.
        m_tasks.push_back([this, serial, url, text] { DocumentArrived(serial, url, text); });
        // The task is queued without posting a message, so only the 10 ms timer runs it.
        SetTimer(m_window, kRetryTimer, 10, nullptr);
        return;
    }
    // The old page goes whole: its requests, timers, script heap, tree, images and layout.
    m_page.reset();
    m_url = url;
    PageSite& site = *this;
    m_page = std::make_unique<Page>(site, *m_styles, serial, url);
    m_events.NavigateComplete(url);
    // NavigateComplete may have started another navigation; the new Page is kept but its text is
    // not built.
    if (serial != m_serial)
        return;
    m_page->Build(text);
}

// ---- script, layout, paint, input ----

HRESULT PageHost::ExecScript(const std::string& code, os::ui::Variant* result)
{
    return m_page->ExecScript(code, result);
}

void PageHost::SetViewSize(int width, int height)
{
    // A zero or negative size becomes 1.
    m_width = std::max(1, width);
    m_height = std::max(1, height);
}

int PageHost::DocumentHeight()
{
    return m_page->DocumentHeight();
}

void PageHost::Paint(std::uint32_t* pixels, int width, int height, int stride)
{
    // A null or empty buffer draws nothing, so the page does not lay out for it.
    if (!pixels || width <= 0 || height <= 0)
        return;
    m_page->Paint(pixels, width, height, stride);
}

std::vector<PageHost::HitElement> PageHost::ElementFromPoint(int x, int y)
{
    std::vector<HitElement> chain;
    // Climbs from the hit node through its parents and stops at the first one that is not an
    // element, or at the top.
    for (DomNode* node = m_page->ElementAt(x, y); node && node->IsElement(); node = node->Parent()) {
        HitElement hit;
        hit.tag = node->Tag();
        if (const std::string* id = node->GetAttribute("id"))
            hit.id = *id;
        if (const std::string* classes = node->GetAttribute("class"))
            hit.className = *classes;
        chain.push_back(std::move(hit));
    }
    return chain;
}

bool PageHost::MouseDown(int x, int y, MouseButton button)
{
    // Each input call goes to the current page's PageInput, so after a navigation input reaches
    // the new document.
    return m_page->Input().MouseDown(x, y, button);
}

bool PageHost::MouseUp(int x, int y, MouseButton button)
{
    return m_page->Input().MouseUp(x, y, button);
}

bool PageHost::MouseMove(int x, int y)
{
    return m_page->Input().MouseMove(x, y);
}

bool PageHost::DoubleClick(int x, int y)
{
    return m_page->Input().DoubleClick(x, y);
}

bool PageHost::Wheel(int x, int y, int deltaX, int deltaY)
{
    return m_page->Input().Wheel(x, y, deltaX, deltaY);
}

bool PageHost::KeyDown(int keyCode, char32_t character)
{
    return m_page->Input().KeyDown(keyCode, character);
}

bool PageHost::KeyUp(int keyCode)
{
    return m_page->Input().KeyUp(keyCode);
}

bool PageHost::LastDragCancelled() const
{
    return m_page->Input().LastDragCancelled();
}

} // namespace os::browser
