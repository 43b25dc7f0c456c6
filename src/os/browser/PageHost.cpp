#include "os/browser/PageHost.h"

#include <litehtml/litehtml.h>
#include <litehtml/el_comment.h>
#include <litehtml/el_space.h>
#include <litehtml/el_text.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "os/browser/DomDocument.h"
#include "os/browser/HtmlWriter.h"
#include "os/browser/HttpClient.h"
#include "os/browser/PageContainer.h"
#include "os/browser/PageScript.h"
#include "os/browser/Url.h"
#include "os/kernel/LastError.h"
#include "os/user/WinUser.h"

namespace os::browser {

namespace {

constexpr UINT kTaskMessage = WM_APP + 0x101;
constexpr UINT kRequestDoneMessage = WM_APP + 0x102;
// Sent by a request's thread before it follows a redirect; lParam points to a RedirectHop.
constexpr UINT kRedirectCheckMessage = WM_APP + 0x103;
constexpr UINT_PTR kScriptTimer = 1;
constexpr UINT_PTR kRetryTimer = 2;
constexpr wchar_t kWindowClass[] = L"PaneHostPageHost";
// Files larger than this are refused like an unreadable file.
constexpr std::uintmax_t kMaximumFile = 64u << 20;

// The document that made a request and the URL one of its redirects leads to.
struct RedirectHop {
    const std::string* document;
    const std::string* url;
};

LRESULT PageHostWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* host = reinterpret_cast<PageHost*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (host && (message == kTaskMessage || message == kRequestDoneMessage || message == kRedirectCheckMessage ||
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
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return nullptr;
    return CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

// Reads a local file for a load: 200 with its bytes, 404 when it does not exist, 403 when it cannot be read.
ScriptHost::HttpReply ReadFile(const std::string& path)
{
    ScriptHost::HttpReply reply;
    std::error_code error;
    auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) {
        reply.status = 404;
        reply.statusText = "Not Found";
        return reply;
    }
    if (std::filesystem::is_directory(status) || std::filesystem::file_size(path, error) > kMaximumFile || error) {
        reply.status = 403;
        reply.statusText = "Forbidden";
        return reply;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reply.status = 403;
        reply.statusText = "Forbidden";
        return reply;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    reply.status = 200;
    reply.statusText = "OK";
    reply.body = bytes.str();
    return reply;
}

bool IsScript(const DomNode& element)
{
    const std::string* type = element.GetAttribute("type");
    if (!type || type->empty())
        return true;
    std::string lower;
    for (char c : *type)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("javascript") != std::string::npos || lower.find("ecmascript") != std::string::npos ||
           lower == "module";
}

bool IsStyleSheetLink(const DomNode& element)
{
    const std::string* rel = element.GetAttribute("rel");
    if (!rel || !element.GetAttribute("href"))
        return false;
    std::string lower;
    for (char c : *rel)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("stylesheet") != std::string::npos;
}

// Text as the layout holds it: words, and each blank character on its own (the way litehtml splits text
// when it builds a document); an ideograph is a word by itself. The flag marks a blank.
std::vector<std::pair<std::string, bool>> LayoutWords(const std::string& text)
{
    std::vector<std::pair<std::string, bool>> pieces;
    std::string word;
    auto flush = [&] {
        if (!word.empty())
            pieces.emplace_back(std::move(word), false);
        word.clear();
    };
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
        length = std::min(length, text.size() - i);
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            flush();
            pieces.emplace_back(std::string(1, static_cast<char>(c)), true);
        } else if (length == 3) {
            unsigned value = ((c & 0x0F) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
                             (static_cast<unsigned char>(text[i + 2]) & 0x3F);
            if (value >= 0x4E00 && value <= 0x9FCC) {
                flush();
                pieces.emplace_back(text.substr(i, length), false);
            } else {
                word.append(text, i, length);
            }
        } else {
            word.append(text, i, length);
        }
        i += length;
    }
    flush();
    return pieces;
}

// Whether a part of the element tree can be laid out on its own: tables are arranged with anonymous boxes
// only a whole document build makes, and stylesheets or frames change more than their own part.
bool RebuildableTree(const DomNode& node)
{
    static const char* const kWhole[] = {"table", "thead", "tbody", "tfoot", "tr", "td", "th", "caption", "col",
                                         "colgroup", "style", "link", "html", "head", "body", "title", "base"};
    for (const char* tag : kWhole) {
        if (node.Tag() == tag)
            return false;
    }
    for (const DomNode* child : node.Children()) {
        if (child->IsElement() && !RebuildableTree(*child))
            return false;
    }
    return true;
}

bool TableDisplay(litehtml::style_display display)
{
    switch (display) {
    case litehtml::display_table:
    case litehtml::display_inline_table:
    case litehtml::display_table_caption:
    case litehtml::display_table_cell:
    case litehtml::display_table_column:
    case litehtml::display_table_column_group:
    case litehtml::display_table_footer_group:
    case litehtml::display_table_header_group:
    case litehtml::display_table_row:
    case litehtml::display_table_row_group:
        return true;
    default:
        return false;
    }
}

// Whether a box of this display puts its children into table boxes (a cell or a caption holds anything).
bool ArrangesChildren(litehtml::style_display display)
{
    return TableDisplay(display) && display != litehtml::display_table_cell && display != litehtml::display_table_caption;
}

// Whether the element or anything below it is laid out as a part of a table.
bool InTableLayout(litehtml::element& element)
{
    if (TableDisplay(element.get_display()))
        return true;
    for (std::size_t i = 0; i < element.get_children_count(); ++i) {
        if (InTableLayout(*element.get_child(static_cast<int>(i))))
            return true;
    }
    return false;
}

bool Attached(const DomDocument& document, const DomNode* node)
{
    while (node && node->Parent())
        node = node->Parent();
    return node && node->GetKind() == DomNode::Kind::Document;
}

} // namespace

// One navigation's loading state: the document's scripts and stylesheets in document order, and how many
// loads are still out.
struct PageHost::Load {
    struct Script {
        std::string name;
        std::string code;
        bool external = false;
        bool loaded = false;
    };
    std::uint64_t serial = 0;
    std::vector<Script> scripts;
    std::map<std::string, std::string> styleSheets;
    int pending = 0;
    bool scriptsRun = false;
};

// An http(s) request on a worker thread. The worker writes `reply` and then posts the completion; the UI
// thread reads it only after that message, and sets `cancel` to make the worker give up early.
struct PageHost::Pending {
    std::atomic<bool> cancel{false};
    HttpReply reply;
    std::function<void(const HttpReply&)> done;
};

PageHost::PageHost(PageHostEvents& events) : PageHost(events, Options{})
{
}

PageHost::PageHost(PageHostEvents& events, Options options)
    : m_events(events), m_options(options), m_document(std::make_unique<DomDocument>())
{
    m_window = CreateMessageWindow();
    if (m_window)
        SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_container = std::make_unique<PageContainer>(m_images, [this](const std::string& url, const std::string& base) {
        auto resolved = Url::Resolve(base.empty() ? m_url : base, url);
        return resolved ? resolved->WithoutFragment() : url;
    });
    m_context = std::make_unique<litehtml::context>();
    m_context->load_master_stylesheet(PageContainer::DefaultStyleSheet());
    m_document->Load("");
}

PageHost::~PageHost()
{
    for (auto& [id, pending] : m_requests)
        pending->cancel = true;
    m_requests.clear();
    if (m_window) {
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
    }
    m_layout.reset();
    m_script.reset();
}

void PageHost::SetExternalFilter(std::function<bool(const std::string& documentUrl)> allowed)
{
    m_externalFilter = std::move(allowed);
    // The current document keeps or loses the table's calls at once; whether its script sees the name
    // was settled when it was built.
    m_externalOffered = !m_externalFilter || m_externalFilter(m_url);
}

void PageHost::SetRequestFilter(std::function<bool(const std::string& documentUrl, const std::string& requestUrl)> allowed)
{
    m_requestFilter = std::move(allowed);
}

bool PageHost::RequestAllowed(const std::string& url, bool navigation)
{
    if (!m_requestFilter || m_requestFilter(m_url, url))
        return true;
    m_events.Console(PageHostEvents::ConsoleLevel::Error, (navigation ? "navigation refused: " : "request refused: ") + url);
    return false;
}

bool PageHost::RedirectAllowed(const std::string& document, const std::string& url)
{
    if (!m_requestFilter || m_requestFilter(document, url))
        return true;
    m_events.Console(PageHostEvents::ConsoleLevel::Error, "redirect refused: " + url);
    return false;
}

std::function<bool(const std::string&)> PageHost::RedirectCheckFor(const std::string& document) const
{
    if (!m_requestFilter)
        return {};
    // The filter belongs to this thread: a request running elsewhere asks through the host's window, and a
    // host that has gone refuses.
    HWND window = m_window;
    return [window, document](const std::string& url) {
        RedirectHop hop{&document, &url};
        return SendMessageW(window, kRedirectCheckMessage, 0, reinterpret_cast<LPARAM>(&hop)) == 1;
    };
}

void PageHost::SetScriptTimeLimit(std::chrono::milliseconds limit)
{
    m_options.scriptTime = limit;
    if (m_script)
        m_script->SetLimits({m_options.scriptTime, m_options.scriptHeapBytes});
}

void PageHost::SetScriptHeapLimit(std::size_t bytes)
{
    m_options.scriptHeapBytes = bytes;
    if (m_script)
        m_script->SetLimits({m_options.scriptTime, m_options.scriptHeapBytes});
}

std::size_t PageHost::ScriptHeapBytes() const
{
    return m_script ? m_script->HeapBytes() : 0;
}

std::size_t PageHost::NodeCount() const
{
    return m_document ? m_document->NodeCount() : 0;
}

const char* PageHost::ReadyState() const
{
    if (m_complete)
        return "complete";
    return m_load && m_load->scriptsRun ? "interactive" : "loading";
}

std::string PageHost::Title() const
{
    return m_document ? m_document->Title() : std::string();
}

// ---- messages and tasks ----

void PageHost::Post(std::function<void()> task)
{
    m_tasks.push_back(std::move(task));
    if (!m_taskPosted && m_window) {
        m_taskPosted = PostMessageW(m_window, kTaskMessage, 0, 0) != FALSE;
    }
}

void PageHost::RunTasks()
{
    m_taskPosted = false;
    std::vector<std::function<void()>> tasks;
    tasks.swap(m_tasks);
    for (auto& task : tasks)
        task();
}

LRESULT PageHost::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kTaskMessage:
        RunTasks();
        return 0;
    case kRedirectCheckMessage: {
        const auto* hop = reinterpret_cast<const RedirectHop*>(lParam);
        return RedirectAllowed(*hop->document, *hop->url) ? 1 : 0;
    }
    case kRequestDoneMessage: {
        auto it = m_requests.find(static_cast<std::uint32_t>(lParam));
        if (it == m_requests.end())
            return 0;
        std::shared_ptr<Pending> pending = it->second;
        m_requests.erase(it);
        if (pending->done)
            pending->done(pending->reply);
        return 0;
    }
    case WM_TIMER:
        if (wParam == kScriptTimer) {
            FireDueTimers();
        } else if (wParam == kRetryTimer) {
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
    std::uint64_t serial = ++m_serial;
    m_loading = true;
    Post([this, serial, url, headers, requester] { StartNavigation(serial, url, headers, requester); });
    return S_OK;
}

void PageHost::NavigateFromScript(const std::string& url)
{
    if (!RequestAllowed(url, true))
        return;
    if (FAILED(Navigate(url, {}, m_url)))
        m_events.ScriptError("navigation to '" + url + "' refused: only file and http(s) URLs load");
}

void PageHost::StartNavigation(std::uint64_t serial, std::string url, std::vector<std::string> headers,
                               const std::string& requester)
{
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
        HttpReply reply = ReadFile(*parsed->LocalPath());
        if (reply.status != 200)
            return Fail(serial, url, reply.status);
        return DocumentArrived(serial, url, reply.body);
    }
    HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.headers = std::move(headers);
    request.timeoutMs = m_options.requestTimeoutMs;
    auto pending = std::make_shared<Pending>();
    std::uint32_t id = m_nextRequest++;
    pending->done = [this, serial, url](const HttpReply& reply) {
        if (reply.status == 0)
            return Fail(serial, url, reply.transport);
        if (reply.status >= 400)
            return Fail(serial, url, reply.status);
        // The document is whatever answered at the end of the redirects, and is judged by that URL.
        DocumentArrived(serial, reply.url.empty() ? url : reply.url, reply.body);
    };
    m_requests[id] = pending;
    HWND window = m_window;
    // A navigation the page started follows only redirects the page could have asked for itself.
    auto check = requester.empty() ? HttpClient::RedirectCheck() : RedirectCheckFor(requester);
    std::thread([pending, request, window, id, check] {
        pending->reply = HttpClient::Perform(request, &pending->cancel, check);
        PostMessageW(window, kRequestDoneMessage, 0, static_cast<LPARAM>(id));
    }).detach();
}

void PageHost::Fail(std::uint64_t serial, const std::string& url, int status)
{
    if (serial != m_serial)
        return;
    m_loading = false;
    m_events.NavigateError(url, status);
    if (serial != m_serial || !m_events.ShowErrorPage(url, status))
        return;
    m_loading = true;
    DocumentArrived(serial, url,
                    "<!DOCTYPE html><html><head><title>Navigation failed</title></head><body>"
                    "<h1>This page cannot be displayed</h1><p>Status " + std::to_string(status) + "</p></body></html>");
}

void PageHost::DocumentArrived(std::uint64_t serial, const std::string& url, const std::string& text)
{
    if (serial != m_serial)
        return;
    if (m_script && m_script->Active()) {
        // The old page's script is on the stack (a modal loop inside one of its calls); its heap goes
        // away once that call has returned. The retry waits for the timer, so a modal loop does not spin.
        m_tasks.push_back([this, serial, url, text] { DocumentArrived(serial, url, text); });
        SetTimer(m_window, kRetryTimer, 10, nullptr);
        return;
    }
    // The old page goes: its requests, timers, script heap, tree, images and layout.
    for (auto& [id, pending] : m_requests)
        pending->cancel = true;
    m_requests.clear();
    m_timers.clear();
    m_timerQueue = {};
    KillTimer(m_window, kScriptTimer);
    m_focus = nullptr;
    m_pressed = nullptr;
    m_layout.reset();
    m_boxes.clear();
    m_styles.reset();
    m_script.reset();
    m_images.Clear();
    m_document = std::make_unique<DomDocument>();
    m_layoutVersion = 0;
    m_complete = false;
    m_url = url;
    m_externalOffered = !m_externalFilter || m_externalFilter(m_url);
    m_load = std::make_unique<Load>();
    m_load->serial = serial;

    m_events.NavigateComplete(url);
    if (serial != m_serial)
        return;
    m_document->Load(text, &m_parseArena);
    m_script = std::make_unique<PageScript>(*this, PageScript::Limits{m_options.scriptTime, m_options.scriptHeapBytes},
                                            &m_preludeCache);
    if (!m_script->Valid())
        m_events.ScriptError("the page's script engine could not start");

    // Resources in document order; the pending count starts at one so that loads finishing at once (files)
    // cannot complete the phase before every load has been started.
    Load& load = *m_load;
    load.pending = 1;
    int inlineCount = 0;
    for (DomNode* element : m_document->Elements(m_document->Root())) {
        const std::string& tag = element->Tag();
        if (tag == "script" && IsScript(*element)) {
            std::size_t index = load.scripts.size();
            load.scripts.emplace_back();
            const std::string* src = element->GetAttribute("src");
            if (!src) {
                load.scripts[index].name = url + "#script" + std::to_string(++inlineCount);
                load.scripts[index].code = element->TextContent();
                load.scripts[index].loaded = true;
                continue;
            }
            std::string absolute = ResolveUrl(*src);
            load.scripts[index].name = absolute;
            load.scripts[index].external = true;
            ++load.pending;
            Fetch(absolute, [this, serial, index, absolute](const HttpReply& reply) {
                if (serial != m_serial || !m_load)
                    return;
                if (reply.status >= 200 && reply.status < 300) {
                    m_load->scripts[index].code = reply.body;
                    m_load->scripts[index].loaded = true;
                } else {
                    m_events.ScriptError("script " + absolute + " could not be loaded (" +
                                         (reply.status ? std::to_string(reply.status) : reply.error) + ")");
                }
                ResourceDone(serial);
            });
        } else if (tag == "link" && IsStyleSheetLink(*element)) {
            std::string absolute = ResolveUrl(*element->GetAttribute("href"));
            ++load.pending;
            Fetch(absolute, [this, serial, absolute](const HttpReply& reply) {
                if (serial != m_serial || !m_load)
                    return;
                if (reply.status >= 200 && reply.status < 300)
                    m_load->styleSheets[absolute] = reply.body;
                else
                    m_events.Console(PageHostEvents::ConsoleLevel::Warn, "stylesheet " + absolute + " could not be loaded");
                ResourceDone(serial);
            });
        } else if (tag == "img" && element->GetAttribute("src")) {
            std::string absolute = ResolveUrl(*element->GetAttribute("src"));
            if (m_images.Contains(absolute))
                continue;
            m_images.AddFailure(absolute); // a placeholder, so one image is loaded once
            ++load.pending;
            Fetch(absolute, [this, serial, absolute](const HttpReply& reply) {
                if (serial != m_serial || !m_load)
                    return;
                if (reply.status < 200 || reply.status >= 300 || !m_images.Add(absolute, reply.body))
                    m_events.Console(PageHostEvents::ConsoleLevel::Warn, "image " + absolute + " could not be loaded");
                ResourceDone(serial);
            });
        }
    }
    ResourceDone(serial);
}

void PageHost::Fetch(const std::string& url, std::function<void(const HttpReply&)> done)
{
    // The document's own scripts, stylesheets and images pass the same filter as its script's requests.
    if (!RequestAllowed(url)) {
        HttpReply reply;
        reply.error = "request refused";
        done(reply);
        return;
    }
    auto parsed = Url::Parse(url);
    if (parsed && parsed->IsFile()) {
        done(ReadFile(*parsed->LocalPath()));
        return;
    }
    if (!parsed || !parsed->IsHttp()) {
        HttpReply reply;
        reply.error = "unsupported URL";
        reply.transport = HttpClient::kResourceNotFound;
        done(reply);
        return;
    }
    HttpRequest request;
    request.method = "GET";
    request.url = url;
    request.timeoutMs = m_options.requestTimeoutMs;
    auto pending = std::make_shared<Pending>();
    pending->done = std::move(done);
    std::uint32_t id = m_nextRequest++;
    m_requests[id] = pending;
    HWND window = m_window;
    auto check = RedirectCheckFor(m_url);
    std::thread([pending, request, window, id, check] {
        pending->reply = HttpClient::Perform(request, &pending->cancel, check);
        PostMessageW(window, kRequestDoneMessage, 0, static_cast<LPARAM>(id));
    }).detach();
}

void PageHost::ResourceDone(std::uint64_t serial)
{
    if (serial != m_serial || !m_load || --m_load->pending > 0)
        return;
    if (!m_load->scriptsRun) {
        m_load->scriptsRun = true;
        m_container->SetStyleSheets(m_load->styleSheets);
        for (std::size_t i = 0; i < m_load->scripts.size(); ++i) {
            if (m_load->scripts[i].loaded && m_script)
                m_script->RunScript(m_load->scripts[i].code, m_load->scripts[i].name);
            // A script that navigated away ends this document's loading.
            if (serial != m_serial || !m_load)
                return;
        }
        if (m_script && m_document->Root())
            m_script->Dispatch(0, "DOMContentLoaded", "{}", true);
        if (serial != m_serial)
            return;
        // Layout asks for the images the element scan could not see (CSS backgrounds, images made by
        // script); the document completes after those too. Laying out a large page costs, so only a page
        // that can have such images is laid out here.
        if (MayHaveUnseenImages())
            LayoutIfNeeded();
        m_load->pending = 1;
        for (const std::string& url : m_container->TakeMissingImages()) {
            m_images.AddFailure(url);
            ++m_load->pending;
            Fetch(url, [this, serial, url](const HttpReply& reply) {
                if (serial != m_serial || !m_load)
                    return;
                if (reply.status < 200 || reply.status >= 300 || !m_images.Add(url, reply.body))
                    m_events.Console(PageHostEvents::ConsoleLevel::Warn, "image " + url + " could not be loaded");
                m_layoutVersion = 0;
                ResourceDone(serial);
            });
        }
        ResourceDone(serial);
        return;
    }
    FinishDocument(serial);
}

bool PageHost::MayHaveUnseenImages() const
{
    for (const auto& [url, text] : m_load->styleSheets) {
        if (text.find("url(") != std::string::npos)
            return true;
    }
    for (DomNode* element : m_document->Elements(m_document->Root())) {
        if (element->Tag() == "style" && element->TextContent().find("url(") != std::string::npos)
            return true;
        const std::string* style = element->GetAttribute("style");
        if (style && style->find("url(") != std::string::npos)
            return true;
        const std::string* src = element->GetAttribute("src");
        if (element->Tag() == "img" && src && !m_images.Contains(ResolveUrl(*src)))
            return true;
    }
    return false;
}

void PageHost::FinishDocument(std::uint64_t serial)
{
    m_complete = true;
    m_loading = false;
    if (m_script)
        m_script->DispatchWindowLoad();
    if (serial != m_serial)
        return;
    m_layoutVersion = 0;
    m_events.DocumentComplete(m_url);
    m_events.Invalidate();
}

std::string PageHost::ResolveUrl(const std::string& reference) const
{
    auto resolved = Url::Resolve(m_url, reference);
    return resolved ? resolved->ToString() : reference;
}

// ---- script ----

HRESULT PageHost::ExecScript(const std::string& code, os::ui::Variant* result)
{
    if (result)
        *result = os::ui::Variant();
    if (!m_script)
        return E_PENDING;
    return m_script->Evaluate(code, result);
}

void PageHost::DocumentChanged()
{
    m_document->Touch();
    m_patchable = false;
    m_events.Invalidate();
}

void PageHost::NoteChangedPart(std::vector<std::uint32_t>& parts, std::size_t limit, std::uint32_t id)
{
    m_document->Touch();
    // Past the limit, laying the page out again is the cheaper.
    if (m_patchable && std::find(parts.begin(), parts.end(), id) == parts.end()) {
        if (parts.size() < limit)
            parts.push_back(id);
        else
            m_patchable = false;
    }
    m_events.Invalidate();
}

void PageHost::TextChanged(DomNode& element)
{
    // Past a few hundred elements, laying the page out again is as cheap as patching.
    NoteChangedPart(m_changedText, 256, element.Id());
}

void PageHost::SubtreeChanged(DomNode& element)
{
    // Many parts changed (a list filled one row at a time is one part) make laying out again the cheaper.
    NoteChangedPart(m_changedSubtrees, 64, element.Id());
}

void PageHost::Console(ConsoleLevel level, const std::string& text)
{
    auto mapped = level == ConsoleLevel::Error  ? PageHostEvents::ConsoleLevel::Error
                  : level == ConsoleLevel::Warn ? PageHostEvents::ConsoleLevel::Warn
                  : level == ConsoleLevel::Info ? PageHostEvents::ConsoleLevel::Info
                                                : PageHostEvents::ConsoleLevel::Log;
    m_events.Console(mapped, text);
}

void PageHost::ScriptError(const std::string& text)
{
    m_events.ScriptError(text);
}

void PageHost::Alert(const std::string& text)
{
    m_events.Alert(text);
}

bool PageHost::Confirm(const std::string& text)
{
    return m_events.Confirm(text);
}

// ---- timers ----

std::uint32_t PageHost::StartTimer(std::uint32_t delayMs, bool repeat)
{
    std::uint32_t id = m_nextTimer++;
    m_timers[id] = TimerState{delayMs, repeat, 0};
    m_timerQueue.push(Timer{std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs), m_timerSequence++, id});
    ArmTimer();
    return id;
}

void PageHost::StopTimer(std::uint32_t id)
{
    m_timers.erase(id);
}

void PageHost::ArmTimer()
{
    while (!m_timerQueue.empty() && !m_timers.count(m_timerQueue.top().id))
        m_timerQueue.pop();
    if (m_timerQueue.empty()) {
        KillTimer(m_window, kScriptTimer);
        return;
    }
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(m_timerQueue.top().due - std::chrono::steady_clock::now());
    UINT ms = wait.count() < 1 ? 1 : static_cast<UINT>(std::min<long long>(wait.count(), 0x7FFFFFFF));
    SetTimer(m_window, kScriptTimer, ms, nullptr);
}

void PageHost::FireDueTimers()
{
    // Only the timers due now fire in this round, in the order they fall due (and were set, for equal
    // times); a timer set by one of them waits for the next round.
    auto now = std::chrono::steady_clock::now();
    std::vector<std::uint32_t> due;
    while (!m_timerQueue.empty() && m_timerQueue.top().due <= now) {
        Timer timer = m_timerQueue.top();
        m_timerQueue.pop();
        auto it = m_timers.find(timer.id);
        if (it == m_timers.end())
            continue;
        due.push_back(timer.id);
        if (it->second.repeat) {
            auto delay = std::chrono::milliseconds(std::max<std::uint32_t>(it->second.delayMs, 1));
            m_timerQueue.push(Timer{now + delay, m_timerSequence++, timer.id});
        } else {
            m_timers.erase(it);
        }
    }
    std::uint64_t serial = m_serial;
    for (std::uint32_t id : due) {
        if (!m_script || serial != m_serial)
            break;
        m_script->FireTimer(id);
    }
    ArmTimer();
}

// ---- requests ----

ScriptHost::HttpReply PageHost::SendSync(const HttpRequest& request)
{
    if (!RequestAllowed(request.url)) {
        HttpReply reply;
        reply.error = "request refused";
        return reply;
    }
    auto parsed = Url::Parse(request.url);
    if (parsed && parsed->IsFile())
        return ReadFile(*parsed->LocalPath());
    if (!parsed || !parsed->IsHttp()) {
        HttpReply reply;
        reply.error = "unsupported URL " + request.url;
        return reply;
    }
    HttpRequest copy = request;
    if (!copy.timeoutMs)
        copy.timeoutMs = m_options.requestTimeoutMs;
    return HttpClient::Perform(copy, nullptr, RedirectCheckFor(m_url));
}

std::uint32_t PageHost::SendAsync(const HttpRequest& request)
{
    std::uint32_t id = m_nextRequest++;
    auto pending = std::make_shared<Pending>();
    std::uint64_t serial = m_serial;
    pending->done = [this, id, serial](const HttpReply& reply) {
        if (serial == m_serial && m_script)
            m_script->RequestDone(id, reply);
    };
    m_requests[id] = pending;
    if (!RequestAllowed(request.url)) {
        // Refused before anything is touched; the page still hears of it asynchronously.
        pending->reply.error = "request refused";
        PostMessageW(m_window, kRequestDoneMessage, 0, static_cast<LPARAM>(id));
        return id;
    }
    auto parsed = Url::Parse(request.url);
    if (!parsed || !parsed->IsHttp()) {
        // Local files and refused URLs still answer asynchronously, like a request would.
        pending->reply = parsed && parsed->IsFile() ? ReadFile(*parsed->LocalPath()) : HttpReply{};
        if (!parsed || !parsed->IsFile())
            pending->reply.error = "unsupported URL " + request.url;
        PostMessageW(m_window, kRequestDoneMessage, 0, static_cast<LPARAM>(id));
        return id;
    }
    HttpRequest copy = request;
    if (!copy.timeoutMs)
        copy.timeoutMs = m_options.requestTimeoutMs;
    HWND window = m_window;
    auto check = RedirectCheckFor(m_url);
    std::thread([pending, copy, window, id, check] {
        pending->reply = HttpClient::Perform(copy, &pending->cancel, check);
        PostMessageW(window, kRequestDoneMessage, 0, static_cast<LPARAM>(id));
    }).detach();
    return id;
}

void PageHost::CancelRequest(std::uint32_t id)
{
    auto it = m_requests.find(id);
    if (it == m_requests.end())
        return;
    it->second->cancel = true;
    m_requests.erase(it);
}

// ---- layout, paint, hit testing ----

void PageHost::SetViewSize(int width, int height)
{
    m_width = std::max(1, width);
    m_height = std::max(1, height);
}

void PageHost::LayoutIfNeeded()
{
    if (m_layout && m_layoutWidth == m_width && m_layoutVersion == m_document->Version())
        return;
    // A layout made at version 0 is stale as a whole (an image arrived, the document completed).
    if (m_layout && m_layoutWidth == m_width && m_layoutVersion != 0 && m_patchable && PatchText() && PatchSubtrees()) {
        m_layout->render(m_width);
        m_layoutVersion = m_document->Version();
        m_changedText.clear();
        m_changedSubtrees.clear();
        return;
    }
    Layout();
}

bool PageHost::BuildStyleSheets()
{
    // The document's own stylesheets in the order the layout met them: style elements and stylesheet
    // links. Media-dependent or sibling-dependent rules are beyond what a rebuilt part can follow.
    m_styles = std::make_unique<litehtml::css>();
    for (DomNode* element : m_document->Elements(m_document->Root())) {
        std::string text;
        std::string base;
        const std::string* media = element->GetAttribute("media");
        if (element->Tag() == "style") {
            text = element->TextContent();
        } else if (element->Tag() == "link") {
            const std::string* rel = element->GetAttribute("rel");
            const std::string* href = element->GetAttribute("href");
            if (!rel || *rel != "stylesheet" || !href || href->empty())
                continue;
            m_container->import_css(text, *href, base);
        } else {
            continue;
        }
        if ((media && !media->empty()) || text.find("@media") != std::string::npos ||
            text.find_first_of("+~") != std::string::npos) {
            m_styles.reset();
            return false;
        }
        if (!text.empty())
            m_styles->parse_stylesheet(text.c_str(), base.c_str(), m_layout, nullptr);
    }
    m_styles->sort_selectors();
    return true;
}

litehtml::element::ptr PageHost::BuildLayout(const DomNode& node)
{
    litehtml::string_map attributes;
    for (const auto& [name, value] : node.GetAttributes())
        attributes[name] = value;
    attributes[HtmlWriter::kNodeIdAttribute] = std::to_string(node.Id());
    litehtml::element::ptr element = m_layout->create_element(node.Tag().c_str(), attributes);
    for (const DomNode* child : node.Children()) {
        if (child->IsElement()) {
            element->appendChild(BuildLayout(*child));
        } else if (child->GetKind() == DomNode::Kind::Text) {
            for (const auto& [word, space] : LayoutWords(child->Data())) {
                if (space)
                    element->appendChild(std::make_shared<litehtml::el_space>(word.c_str(), m_layout));
                else
                    element->appendChild(std::make_shared<litehtml::el_text>(word.c_str(), m_layout));
            }
        } else if (child->GetKind() == DomNode::Kind::Comment) {
            auto comment = std::make_shared<litehtml::el_comment>(m_layout);
            comment->set_data(child->Data().c_str());
            element->appendChild(comment);
        }
    }
    return element;
}

bool PageHost::PatchSubtrees()
{
    if (m_changedSubtrees.empty())
        return true;
    if (!m_styles && !BuildStyleSheets())
        return false;
    // Only the outermost changed elements are built again; what lies within them comes along.
    std::vector<DomNode*> changed;
    for (std::uint32_t id : m_changedSubtrees) {
        DomNode* node = m_document->Node(id);
        if (node && node->IsElement() && Attached(*m_document, node))
            changed.push_back(node);
    }
    std::vector<DomNode*> tops;
    for (DomNode* node : changed) {
        bool inner = false;
        for (DomNode* other : changed)
            inner = inner || (other != node && other->Contains(node));
        if (!inner && std::find(tops.begin(), tops.end(), node) == tops.end())
            tops.push_back(node);
    }
    for (DomNode* node : tops) {
        auto it = m_boxes.find(node->Id());
        if (it == m_boxes.end() || !RebuildableTree(*node))
            return false;
        litehtml::element::ptr old = it->second;
        litehtml::element::ptr parent = old->parent();
        if (!parent || InTableLayout(*old) || ArrangesChildren(parent->get_display()))
            return false;
        litehtml::element::ptr fresh = BuildLayout(*node);
        // Put the new part where the old one was among the parent's children.
        std::vector<litehtml::element::ptr> siblings;
        for (std::size_t i = 0; i < parent->get_children_count(); ++i)
            siblings.push_back(parent->get_child(static_cast<int>(i)));
        for (const auto& sibling : siblings)
            parent->removeChild(sibling);
        for (const auto& sibling : siblings)
            parent->appendChild(sibling == old ? fresh : sibling);
        // Styled as a fresh document styles its elements: the defaults, the attributes, the stylesheets.
        fresh->apply_stylesheet(m_context->master_css());
        fresh->parse_attributes();
        fresh->apply_stylesheet(*m_styles);
        fresh->parse_styles();
        if (InTableLayout(*fresh))
            return false;
        fresh->init();
        ForgetBoxes(old);
        NoteBoxes(fresh);
    }
    return true;
}

bool PageHost::PatchText()
{
    std::sort(m_changedText.begin(), m_changedText.end());
    m_changedText.erase(std::unique(m_changedText.begin(), m_changedText.end()), m_changedText.end());
    for (std::uint32_t id : m_changedText) {
        DomNode* node = m_document->Node(id);
        // An element out of the tree is not laid out; one that was laid out and left the tree since would
        // have been a change to the tree, not to text.
        if (!node || !node->IsElement() || !Attached(*m_document, node))
            continue;
        // An element within a part that is built again comes along with it.
        bool rebuilt = false;
        for (const DomNode* n = node; n && !rebuilt; n = n->Parent())
            rebuilt = std::find(m_changedSubtrees.begin(), m_changedSubtrees.end(), n->Id()) != m_changedSubtrees.end();
        if (rebuilt)
            continue;
        auto it = m_boxes.find(id);
        // The text of a style element is a stylesheet.
        if (it == m_boxes.end() || node->Tag() == "style")
            return false;
        std::string text;
        for (const DomNode* child : node->Children()) {
            if (child->GetKind() != DomNode::Kind::Text)
                return false;
            text += child->Data();
        }
        // Only words and spaces may be replaced: no element, no generated content among the old children.
        const litehtml::element::ptr& box = it->second;
        for (std::size_t i = 0; i < box->get_children_count(); ++i) {
            if (!dynamic_cast<litehtml::el_text*>(box->get_child(static_cast<int>(i)).get()))
                return false;
        }
        box->clearRecursive();
        for (const auto& [word, space] : LayoutWords(text)) {
            litehtml::element::ptr piece;
            if (space)
                piece = std::make_shared<litehtml::el_space>(word.c_str(), m_layout);
            else
                piece = std::make_shared<litehtml::el_text>(word.c_str(), m_layout);
            box->appendChild(piece);
            piece->parse_styles();
        }
    }
    return true;
}

void PageHost::Layout()
{
    std::string html = HtmlWriter::Outer(*m_document->Root(), HtmlWriter::Ids::Mark);
    m_container->SetViewSize(m_width, m_height);
    m_boxes.clear();
    m_patchable = true;
    m_changedText.clear();
    m_changedSubtrees.clear();
    m_styles.reset();
    ++m_fullLayouts;
    m_layout = litehtml::document::createFromUTF8(html.c_str(), m_container.get(), m_context.get());
    m_layoutVersion = m_document->Version();
    m_layoutWidth = m_width;
    if (!m_layout)
        return;
    m_layout->render(m_width);
    NoteBoxes(m_layout->root());
}

namespace {

// Calls `visit` with every laid-out element below and including `top` that stands for a node, and its node's id.
template <typename Visit>
void ForEachNodeBox(const std::shared_ptr<litehtml::element>& top, Visit visit)
{
    std::vector<litehtml::element::ptr> stack{top};
    while (!stack.empty()) {
        litehtml::element::ptr element = stack.back();
        stack.pop_back();
        if (!element)
            continue;
        if (const char* id = element->get_attr(HtmlWriter::kNodeIdAttribute))
            visit(static_cast<std::uint32_t>(std::strtoul(id, nullptr, 10)), element);
        for (std::size_t i = element->get_children_count(); i-- > 0;)
            stack.push_back(element->get_child(static_cast<int>(i)));
    }
}

} // namespace

void PageHost::NoteBoxes(const std::shared_ptr<litehtml::element>& top)
{
    // Map every laid-out element back to its node.
    ForEachNodeBox(top, [&](std::uint32_t id, const litehtml::element::ptr& element) { m_boxes[id] = element; });
}

void PageHost::ForgetBoxes(const std::shared_ptr<litehtml::element>& top)
{
    ForEachNodeBox(top, [&](std::uint32_t id, const litehtml::element::ptr& element) {
        auto it = m_boxes.find(id);
        if (it != m_boxes.end() && it->second == element)
            m_boxes.erase(it);
    });
}

int PageHost::DocumentHeight()
{
    LayoutIfNeeded();
    return m_layout ? std::max(m_layout->height(), m_height) : m_height;
}

void PageHost::Paint(std::uint32_t* pixels, int width, int height, int stride)
{
    if (!pixels || width <= 0 || height <= 0)
        return;
    LayoutIfNeeded();
    if (!m_layout)
        return;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels),
                                                                   CAIRO_FORMAT_ARGB32, width, height, stride);
    cairo_t* cr = cairo_create(surface);
    litehtml::position clip(0, 0, width, height);
    m_layout->draw(reinterpret_cast<litehtml::uint_ptr>(cr), 0, 0, &clip);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}

DomNode* PageHost::NodeOf(const std::shared_ptr<litehtml::element>& element) const
{
    for (litehtml::element::ptr e = element; e; e = e->parent()) {
        if (const char* id = e->get_attr(HtmlWriter::kNodeIdAttribute)) {
            DomNode* node = m_document->Node(static_cast<std::uint32_t>(std::strtoul(id, nullptr, 10)));
            if (node && Attached(*m_document, node))
                return node;
        }
    }
    return nullptr;
}

ScriptHost::Box PageHost::BoxOf(DomNode& element)
{
    LayoutIfNeeded();
    auto it = m_boxes.find(element.Id());
    if (it == m_boxes.end())
        return {};
    const litehtml::element::ptr& box = it->second;
    litehtml::position content = box->get_placement();
    Box result;
    result.x = content.x - box->padding_left() - box->border_left();
    result.y = content.y - box->padding_top() - box->border_top();
    result.width = content.width + box->padding_left() + box->padding_right() + box->border_left() + box->border_right();
    result.height = content.height + box->padding_top() + box->padding_bottom() + box->border_top() + box->border_bottom();
    return result;
}

DomNode* PageHost::ElementAt(int x, int y)
{
    LayoutIfNeeded();
    if (!m_layout || x < 0 || y < 0 || x >= m_width)
        return nullptr;
    litehtml::element::ptr hit = m_layout->root()->get_element_by_point(x, y, x, y);
    DomNode* node = NodeOf(hit);
    if (!node && y < DocumentHeight())
        node = m_document->Body();
    return node;
}

std::vector<PageHost::HitElement> PageHost::ElementFromPoint(int x, int y)
{
    std::vector<HitElement> chain;
    for (DomNode* node = ElementAt(x, y); node && node->IsElement(); node = node->Parent()) {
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

// ---- input ----

bool PageHost::FireMouse(const char* type, DomNode* target, int x, int y, MouseButton button, bool bubbles)
{
    if (!m_script || !target)
        return false;
    int b = static_cast<int>(button);
    char init[200];
    std::snprintf(init, sizeof init,
                  "{\"clientX\":%d,\"clientY\":%d,\"pageX\":%d,\"pageY\":%d,\"x\":%d,\"y\":%d,\"button\":%d,\"which\":%d}",
                  x, y, x, y, x, y, b, b + 1);
    return m_script->Dispatch(target->Id(), type, init, bubbles);
}

bool PageHost::MouseDown(int x, int y, MouseButton button)
{
    DomNode* target = ElementAt(x, y);
    m_pressed = target;
    m_pressX = x;
    m_pressY = y;
    m_dragging = false;
    m_dragCancelled = false;
    if (target && button == MouseButton::Left) {
        const std::string& tag = target->Tag();
        if (tag == "input" || tag == "textarea" || tag == "select" || tag == "button" || target->GetAttribute("tabindex"))
            m_focus = target;
    }
    return FireMouse("mousedown", target, x, y, button);
}

bool PageHost::MouseMove(int x, int y)
{
    DomNode* target = ElementAt(x, y);
    bool prevented = FireMouse("mousemove", target, x, y, MouseButton::Left);
    if (m_pressed && !m_dragging && (std::abs(x - m_pressX) > 4 || std::abs(y - m_pressY) > 4)) {
        // Links, images and elements marked draggable start a drag; script may cancel it.
        for (DomNode* node = m_pressed.Get(); node && node->IsElement(); node = node->Parent()) {
            const std::string* draggable = node->GetAttribute("draggable");
            bool starts = node->Tag() == "img" || (node->Tag() == "a" && node->GetAttribute("href")) ||
                          (draggable && *draggable == "true");
            if (draggable && *draggable == "false")
                break;
            if (starts) {
                m_dragging = true;
                m_dragCancelled = FireMouse("dragstart", node, x, y, MouseButton::Left);
                if (!m_dragCancelled) {
                    const std::string* id = node->GetAttribute("id");
                    m_dragCancelled = !m_events.DragStart(node->Tag(), id ? *id : std::string());
                }
                break;
            }
        }
    }
    return prevented;
}

bool PageHost::MouseUp(int x, int y, MouseButton button)
{
    NodeHold target(ElementAt(x, y));
    bool prevented = FireMouse("mouseup", target.Get(), x, y, button);
    NodeHold pressed(m_pressed.Get());
    bool dragged = m_dragging;
    m_pressed = nullptr;
    m_dragging = false;
    if (!target || dragged)
        return prevented;
    if (button == MouseButton::Right)
        return FireMouse("contextmenu", target.Get(), x, y, button) || prevented;
    if (button != MouseButton::Left || !pressed)
        return prevented;
    // The click goes to the nearest element that holds both the press and the release.
    DomNode* nearest = target.Get();
    while (nearest && !nearest->Contains(pressed.Get()))
        nearest = nearest->Parent();
    if (!nearest || !nearest->IsElement())
        return prevented;
    NodeHold clicked(nearest);
    std::uint64_t serial = m_serial;
    bool clickPrevented = FireMouse("click", clicked.Get(), x, y, button);
    if (!clickPrevented && serial == m_serial && Attached(*m_document, clicked.Get()))
        DefaultClickAction(*clicked.Get());
    return prevented || clickPrevented;
}

bool PageHost::DoubleClick(int x, int y)
{
    return FireMouse("dblclick", ElementAt(x, y), x, y, MouseButton::Left);
}

void PageHost::DefaultClickAction(DomNode& element)
{
    for (DomNode* node = &element; node && node->IsElement(); node = node->Parent()) {
        if (node->Tag() == "a" && node->GetAttribute("href")) {
            const std::string& href = *node->GetAttribute("href");
            if (href.rfind("javascript:", 0) == 0) {
                os::ui::Variant ignored;
                (void)ExecScript(Url::PercentDecode(href.substr(11)), &ignored);
                return;
            }
            if (href.empty() || href[0] == '#')
                return;
            std::string url = ResolveUrl(href);
            if (!RequestAllowed(url, true))
                return;
            if (FAILED(Navigate(url, {}, m_url)))
                m_events.ScriptError("link to '" + url + "' not followed: only file and http(s) URLs load");
            return;
        }
        if (node->Tag() == "input") {
            const std::string* type = node->GetAttribute("type");
            std::string kind = type ? *type : "";
            for (char& c : kind)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (node->GetAttribute("disabled"))
                return;
            if (kind == "checkbox") {
                if (!node->RemoveAttribute("checked"))
                    node->SetAttribute("checked", "");
                SubtreeChanged(*node);
                if (m_script)
                    m_script->Dispatch(node->Id(), "change", "{}", true);
            } else if (kind == "radio") {
                const std::string* name = node->GetAttribute("name");
                for (DomNode* other : m_document->Elements(m_document->Root())) {
                    const std::string* otherName = other->GetAttribute("name");
                    if (other != node && other->Tag() == "input" && name && otherName && *otherName == *name &&
                        other->RemoveAttribute("checked"))
                        SubtreeChanged(*other);
                }
                node->SetAttribute("checked", "");
                SubtreeChanged(*node);
                if (m_script)
                    m_script->Dispatch(node->Id(), "change", "{}", true);
            }
            return;
        }
    }
}

bool PageHost::KeyDown(int keyCode, char32_t character)
{
    if (!m_script)
        return false;
    NodeHold target(m_focus && Attached(*m_document, m_focus.Get()) ? m_focus.Get() : m_document->Body());
    if (!target)
        return false;
    char init[160];
    std::snprintf(init, sizeof init, "{\"keyCode\":%d,\"which\":%d,\"charCode\":%u}", keyCode, keyCode,
                  static_cast<unsigned>(character));
    bool prevented = m_script->Dispatch(target->Id(), "keydown", init, true);
    if (prevented || !Attached(*m_document, target.Get()))
        return prevented;
    // Typing into a text field: printable characters append, backspace removes the last one.
    bool textField = target->Tag() == "textarea" ||
                     (target->Tag() == "input" && (!target->GetAttribute("type") || *target->GetAttribute("type") == "text" ||
                                                   *target->GetAttribute("type") == "password"));
    if (!textField)
        return false;
    std::string value = target->Tag() == "textarea" ? target->TextContent()
                                                    : (target->GetAttribute("value") ? *target->GetAttribute("value") : "");
    if (keyCode == 8) {
        while (!value.empty() && (static_cast<unsigned char>(value.back()) & 0xC0) == 0x80)
            value.pop_back();
        if (!value.empty())
            value.pop_back();
    } else if (character >= 0x20 && character != 0x7F) {
        char buffer[4];
        int n = 0;
        char32_t c = character;
        if (c < 0x80) {
            buffer[n++] = static_cast<char>(c);
        } else if (c < 0x800) {
            buffer[n++] = static_cast<char>(0xC0 | (c >> 6));
            buffer[n++] = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            buffer[n++] = static_cast<char>(0xE0 | (c >> 12));
            buffer[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            buffer[n++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            buffer[n++] = static_cast<char>(0xF0 | (c >> 18));
            buffer[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            buffer[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            buffer[n++] = static_cast<char>(0x80 | (c & 0x3F));
        }
        value.append(buffer, n);
    } else {
        return false;
    }
    bool textOnly = false;
    if (target->Tag() == "textarea") {
        std::vector<DomNode*> old = target->Children();
        textOnly = std::all_of(old.begin(), old.end(), [](const DomNode* n) { return n->GetKind() == DomNode::Kind::Text; });
        target->RemoveAllChildren();
        target->InsertBefore(m_document->CreateText(value), nullptr);
        for (DomNode* child : old)
            m_script->Moved(*child);
    } else {
        target->SetAttribute("value", value);
    }
    if (textOnly)
        TextChanged(*target.Get());
    else
        SubtreeChanged(*target.Get());
    m_script->Dispatch(target->Id(), "input", "{}", true);
    return false;
}

bool PageHost::KeyUp(int keyCode)
{
    if (!m_script)
        return false;
    DomNode* target = m_focus && Attached(*m_document, m_focus.Get()) ? m_focus.Get() : m_document->Body();
    if (!target)
        return false;
    char init[96];
    std::snprintf(init, sizeof init, "{\"keyCode\":%d,\"which\":%d}", keyCode, keyCode);
    return m_script->Dispatch(target->Id(), "keyup", init, true);
}

DomNode* PageHost::Focused() const
{
    return m_focus && Attached(*m_document, m_focus.Get()) ? m_focus.Get() : nullptr;
}

bool PageHost::ScriptBusy() const
{
    return m_script && m_script->Active();
}

} // namespace os::browser
