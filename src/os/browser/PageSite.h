// PageSite: what a page asks of the page host that shows it: the window its timers and requests report to,
// the host's options and policies, the view, and navigation.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "os/HResult.h"
#include "os/Win32Types.h"
#include "os/user/UserConstants.h"

inline constexpr HRESULT E_PENDING = static_cast<HRESULT>(0x8000000Au);

namespace os::ui {
class DispatchTable;
}

namespace os::browser {

class PageHostEvents;

// Messages and timers of the host's message-only window.
inline constexpr UINT kPageTaskMessage = WM_APP + 0x101;
inline constexpr UINT kRequestDoneMessage = WM_APP + 0x102; // lParam: the request id
// Sent by a request's worker before it follows a redirect; lParam points to a RedirectHop.
inline constexpr UINT kRedirectCheckMessage = WM_APP + 0x103;
inline constexpr UINT_PTR kScriptTimer = 1;
inline constexpr UINT_PTR kRetryTimer = 2;

struct PageOptions {
    std::chrono::milliseconds scriptTime{5000};
    std::size_t scriptHeapBytes = 256u << 20;
    std::uint32_t requestTimeoutMs = 30000;
};

// Implemented by the page host for its current page, on the host's UI thread.
class PageSite {
public:
    virtual PageHostEvents& Events() = 0;
    // The message-only window that timers fire on and request completions are posted to.
    virtual HWND MessageWindow() const = 0;
    // The window that shows the page (null when none does); its close requests stop the page's script.
    virtual HWND HostWindow() const = 0;
    virtual const PageOptions& Settings() const = 0;
    virtual int ViewWidth() const = 0;
    virtual int ViewHeight() const = 0;
    // Whether the document at `documentUrl` may load or navigate to `url` (the window's request filter).
    virtual bool RequestAllowed(const std::string& documentUrl, const std::string& url) const = 0;
    // What a request of the document at `documentUrl` asks before it follows a redirect, from its worker:
    // the same filter, asked on this thread through the message window (a refusal is reported on the
    // console). Empty without a filter.
    virtual std::function<bool(const std::string& url)> RedirectCheckFor(const std::string& documentUrl) const = 0;
    // The page's `window.external` (null: none), and whether a document at `documentUrl` is offered it.
    virtual const os::ui::DispatchTable* External() const = 0;
    virtual bool ExternalOffered(const std::string& documentUrl) const = 0;
    // The host's navigation serial: it changes the moment a navigation starts.
    virtual std::uint64_t Serial() const = 0;
    // Starts a navigation of the host (E_INVALIDARG for a URL that is neither file nor http(s)).
    virtual HRESULT NavigateFromPage(const std::string& url) = 0;
    // An id for a request, unique among every page this host shows.
    virtual std::uint32_t NextRequestId() = 0;
    // Runs `task` from the thread's message loop, unless the page that posted it has been replaced by then.
    virtual void Post(std::function<void()> task) = 0;
    // The host's compiled script prelude, kept across the pages of the thread.
    virtual std::string* PreludeCache() = 0;
    // The file that keeps the `localStorage` of a document at `documentUrl`; empty: the document's store is
    // its own, in memory.
    virtual std::filesystem::path StorageFile(const std::string& documentUrl) const = 0;

protected:
    ~PageSite() = default;
};

} // namespace os::browser
