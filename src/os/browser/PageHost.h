// PageHost: the browser control of a window: loads a page from a file or http(s) URL, runs its script,
// lays it out at the view's width, paints it into a 32-bit premultiplied ARGB buffer, finds the element
// at a point and feeds it mouse and key input.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/HResult.h"
#include "os/Win32Types.h"
#include "os/browser/PageHostEvents.h"
#include "os/browser/PageInput.h"
#include "os/browser/PageSite.h"
#include "os/ui/Variant.h"

namespace litehtml {
class context;
}

namespace os::ui {
class DispatchTable;
}

namespace os::browser {

class Page;

// Created, used and destroyed on one UI thread, which must run a message loop of os/user (GetMessageW,
// a modal loop ...): loads, timers and request completions arrive there as messages to the host's own
// message-only window. Worker threads run http(s) requests; they touch nothing but their own request and
// post its completion. Each page host has its own script heap and document, so hosts on different threads
// run in parallel and a page stuck in script holds up only its own thread until its time limit.
class PageHost final : private PageSite {
public:
    using Options = PageOptions;
    using MouseButton = os::browser::MouseButton;
    // What is under a point: the deepest element and, from it up to the root, each element's tag, id and
    // class attribute (what drag regions walk).
    struct HitElement {
        std::string tag;
        std::string id;
        std::string className;
    };

    explicit PageHost(PageHostEvents& events);
    PageHost(PageHostEvents& events, Options options);
    ~PageHost();
    PageHost(const PageHost&) = delete;
    PageHost& operator=(const PageHost&) = delete;

    // The page's `window.external`; the table must outlive the host (or be replaced first).
    void SetExternal(const os::ui::DispatchTable* table) { m_external = table; }
    // Which documents get `window.external`: only those whose URL the filter accepts (decided when a
    // document is built, and again for the current one when the filter changes); for the others it is
    // `undefined` and no call reaches the table. Without a filter every document gets it.
    void SetExternalFilter(std::function<bool(const std::string& documentUrl)> allowed);
    // Which requests page script may make: an XMLHttpRequest to a URL the filter refuses fails at once
    // without touching the network or a file (status 0; "request refused: <url>" on the console), and a
    // navigation started by script (location, a link) to such a URL does not happen. The document's own
    // scripts, stylesheets and images are asked for the same way. Each redirect of these (always asked on
    // this thread) must pass too, or the request fails as a network error. Without a filter everything is
    // allowed. The host's own Navigate is not filtered, but its document is the one at the end of its
    // redirects, with that URL.
    void SetRequestFilter(std::function<bool(const std::string& documentUrl, const std::string& requestUrl)> allowed);
    // Where documents keep `localStorage`: in the file `storeFor` names for the document's URL, shared by every
    // page of the process given the same file. A document it gives an empty path, like every document
    // without a policy, has a store of its own in memory that goes with the document.
    void SetStorage(std::function<std::filesystem::path(const std::string& documentUrl)> storeFor)
    {
        m_storage = std::move(storeFor);
    }
    // The window that shows the page: a close request for it (or a window above it) stops a page that holds
    // the thread. Without one only a close request for the thread itself counts.
    void SetWindow(HWND window) { m_hostWindow = window; }
    void SetScriptTimeLimit(std::chrono::milliseconds limit);
    void SetScriptHeapLimit(std::size_t bytes);

    // Starts a navigation and returns at once (S_OK), or E_INVALIDARG for a URL that is neither file nor
    // http(s). The events follow from the thread's message loop. `headers` are "Name: value" lines sent
    // with an http(s) request.
    HRESULT Navigate(const std::string& url, const std::vector<std::string>& headers = {});
    // Runs text in the page's global scope. E_PENDING while no document has been built yet.
    HRESULT ExecScript(const std::string& code, os::ui::Variant* result);

    void SetViewSize(int width, int height);
    // Lays the page out if it changed and draws it over what the buffer holds (the host fills it first).
    void Paint(std::uint32_t* pixels, int width, int height, int stride);
    // The laid-out height of the document (at least the view height).
    int DocumentHeight();
    // The element chain at a client point, deepest first; empty where nothing is.
    std::vector<HitElement> ElementFromPoint(int x, int y);

    // Input in client coordinates. The result is true when script prevented the default action.
    bool MouseDown(int x, int y, MouseButton button);
    bool MouseUp(int x, int y, MouseButton button);
    bool MouseMove(int x, int y);
    bool DoubleClick(int x, int y);
    // The wheel at a client point, in wheel units (120 a notch; positive: right/down); it scrolls the box
    // under the point that can still move that way, or the page.
    bool Wheel(int x, int y, int deltaX, int deltaY);
    // Key codes are virtual-key codes; `character` is the typed character for keydown (0 for none).
    bool KeyDown(int keyCode, char32_t character = 0);
    bool KeyUp(int keyCode);
    // Whether the last mouse press started a drag whose dragstart script cancelled (false without a drag).
    bool LastDragCancelled() const;

    const std::string& Url() const { return m_url; }
    std::string Title() const;
    const char* ReadyState() const;
    // A navigation is under way: from its start until its document completes or fails.
    bool Busy() const;
    std::size_t ScriptHeapBytes() const;
    // Nodes of the current document alive now, in its tree or removed but still referred to.
    std::size_t NodeCount() const;
    // How many times the whole page was styled from the start (its stylesheets or its view changed); other
    // changes style again only what they touched.
    std::size_t FullLayouts() const;

    // The message-only window's procedure (internal).
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

private:
    // PageSite.
    PageHostEvents& Events() override { return m_events; }
    HWND MessageWindow() const override { return m_window; }
    HWND HostWindow() const override { return m_hostWindow; }
    const PageOptions& Settings() const override { return m_options; }
    int ViewWidth() const override { return m_width; }
    int ViewHeight() const override { return m_height; }
    bool RequestAllowed(const std::string& documentUrl, const std::string& url) const override;
    std::function<bool(const std::string& url)> RedirectCheckFor(const std::string& documentUrl) const override;
    bool RedirectAllowed(const std::string& documentUrl, const std::string& url);
    const os::ui::DispatchTable* External() const override { return m_external; }
    bool ExternalOffered(const std::string& documentUrl) const override;
    std::uint64_t Serial() const override { return m_serial; }
    HRESULT NavigateFromPage(const std::string& url) override;
    std::uint32_t NextRequestId() override { return m_nextRequest++; }
    void Post(std::function<void()> task) override;
    std::string* PreludeCache() override { return &m_preludeCache; }
    std::filesystem::path StorageFile(const std::string& documentUrl) const override
    {
        return m_storage ? m_storage(documentUrl) : std::filesystem::path();
    }

    void RunTasks();
    // `requester`, when not empty, is the document whose script or link started the navigation: its
    // redirects must pass the filter as that document's requests.
    HRESULT Navigate(const std::string& url, const std::vector<std::string>& headers, std::string requester);
    void StartNavigation(std::uint64_t serial, std::string url, std::vector<std::string> headers,
                         const std::string& requester);
    void DocumentArrived(std::uint64_t serial, const std::string& url, const std::string& text);
    void Fail(std::uint64_t serial, const std::string& url, int status);

    PageHostEvents& m_events;
    PageOptions m_options;
    HWND m_window = nullptr;
    HWND m_hostWindow = nullptr;
    const os::ui::DispatchTable* m_external = nullptr;
    std::function<bool(const std::string&)> m_externalFilter;
    std::function<bool(const std::string&, const std::string&)> m_requestFilter;
    std::function<std::filesystem::path(const std::string&)> m_storage;

    std::vector<std::function<void()>> m_tasks;
    bool m_taskPosted = false;

    std::uint64_t m_serial = 0;
    // When the recent navigations pages started began (to throttle a page that navigates in a loop).
    std::deque<std::chrono::steady_clock::time_point> m_pageNavigations;
    std::uint32_t m_nextRequest = 1;
    std::string m_url;
    bool m_loading = false;
    int m_width = 800;
    int m_height = 600;

    std::unique_ptr<litehtml::context> m_styles;
    std::string m_preludeCache;
    // The document shown; a navigation's own request lives here too until its page arrives.
    std::unique_ptr<Page> m_page;
    std::unique_ptr<class PageRequests> m_navigation;
};

} // namespace os::browser
