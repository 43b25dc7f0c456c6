// ScriptHost: what a page's script engine asks of the page host around it: the element tree, layout,
// timers, requests, dialogs, navigation and the debug output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "os/Win32Types.h"
#include "os/user/UserTypes.h"
#include "os/ui/Variant.h"

namespace os::ui {
class DispatchTable;
}

namespace os::browser {

class DomDocument;
class DomNode;
class StorageArea;

// Called on the page's UI thread only, from inside script.
class ScriptHost {
public:
    struct Box {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    struct HttpReply {
        int status = 0; // 0: the request failed before an answer came
        std::string statusText;
        std::string body;
        std::string headers; // "Name: value\r\n" lines
        std::string error;
        // Why a request that got no answer failed: 0, or one of the transport codes of HttpClient.
        int transport = 0;
        // The URL that gave the answer, after redirects (empty when the request was not made).
        std::string url;
    };
    enum class ConsoleLevel { Log, Info, Warn, Error };

    virtual DomDocument& Document() = 0;
    // Called after script changed the tree, an attribute or text (the layout hears of each change from the
    // tree itself; this is for what the window shows).
    virtual void DocumentChanged() = 0;
    // The border box of an element in client coordinates after a fresh layout (empty when not laid out).
    virtual Box BoxOf(DomNode& element) = 0;
    virtual DomNode* ElementAt(int x, int y) = 0;
    // Scrolling: an element's scroll position and sizes (scrollLeft, scrollTop, scrollWidth, scrollHeight,
    // clientWidth, clientHeight); null for the view over the document.
    struct Scroll {
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
        int clientWidth = 0;
        int clientHeight = 0;
    };
    virtual Scroll ScrollOf(DomNode* element) = 0;
    // Scrolls an element (null: the view) to a position, kept within its range; NaN counts as 0.
    virtual void ScrollTo(DomNode* element, double left, double top) = 0;
    // Scrolls the boxes around an element and the view so that its top left corner shows.
    virtual void ScrollIntoView(DomNode& element) = 0;
    virtual std::string DocumentUrl() const = 0;
    virtual std::string ResolveUrl(const std::string& reference) const = 0;
    virtual void NavigateFromScript(const std::string& url) = 0;
    // "loading", "interactive" or "complete".
    virtual const char* ReadyState() const = 0;
    // The element that receives key events (null: the body).
    virtual void Focus(DomNode* element) = 0;
    virtual DomNode* Focused() const = 0;
    // What element.click() does: fires click with the default actions around it (ticking a box, following
    // a link ...).
    virtual void Click(DomNode& element) = 0;
    // Form controls: a control's state changed by script shows (selectors and the window see it); a form's
    // submit event fires as a submit button fires it (nothing is sent); a form's reset event fires and, unless
    // cancelled, its controls go back to their defaults.
    virtual void FormControlChanged(DomNode& element) = 0;
    virtual void SubmitForm(DomNode& form) = 0;
    virtual void ResetForm(DomNode& form) = 0;

    // Timers: StartTimer returns an id > 0; the engine's FireTimer is called with it when due.
    virtual std::uint32_t StartTimer(std::uint32_t delayMs, bool repeat) = 0;
    virtual void StopTimer(std::uint32_t id) = 0;

    // A synchronous request blocks the thread until the reply or the time-out; an asynchronous one returns
    // an id > 0 at once and the engine's RequestDone is called with it later.
    struct HttpRequest {
        std::string method;
        std::string url;
        std::vector<std::string> headers; // "Name: value"
        std::string body;
        std::uint32_t timeoutMs = 0; // 0: the host's default
    };
    virtual HttpReply SendSync(const HttpRequest& request) = 0;
    virtual std::uint32_t SendAsync(const HttpRequest& request) = 0;
    virtual void CancelRequest(std::uint32_t id) = 0;

    virtual void Console(ConsoleLevel level, const std::string& text) = 0;
    virtual void ScriptError(const std::string& text) = 0;
    virtual void Alert(const std::string& text) = 0;
    virtual bool Confirm(const std::string& text) = 0;
    virtual const os::ui::DispatchTable* External() const = 0;
    // The window whose close requests stop the page's script (null: only the thread's own).
    virtual HWND HostWindow() const { return nullptr; }
    // Whether this document has `window.external` at all (false: the name is undefined for the page).
    virtual bool ExternalOffered() const { return true; }
    // The computed value of a CSS property (lower case, hyphenated) of an element after a fresh layout, as a
    // browser writes it; empty for an element out of the document, nothing for a property not computed here.
    virtual std::optional<std::string> ComputedStyleValue(DomNode& element, const std::string& property)
    {
        return std::nullopt;
    }
    // The document's `localStorage` (null: the document has none).
    virtual StorageArea* LocalStorage() { return nullptr; }
    // A task of script has run to its end, its microtasks included (what it changed may be saved now).
    virtual void TaskDone() {}

protected:
    ~ScriptHost() = default;
};

} // namespace os::browser
