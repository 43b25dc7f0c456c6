// PageHost: the browser control of a window: loads a page from a file or http(s) URL, runs its script,
// lays it out at the view's width, paints it into a 32-bit premultiplied ARGB buffer, finds the element
// at a point and feeds it mouse and key input.
#pragma once

#include <atomic>
#include <functional>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <queue>
#include <string>
#include <vector>

#include "os/HResult.h"
#include "os/Win32Types.h"
#include "os/user/UserTypes.h"
#include "os/browser/ImageCache.h"
#include "os/browser/NodeHold.h"
#include "os/browser/ParseArena.h"
#include "os/browser/PageHostEvents.h"
#include "os/browser/ScriptHost.h"
#include "os/ui/Variant.h"

inline constexpr HRESULT E_PENDING = static_cast<HRESULT>(0x8000000Au);

namespace litehtml {
class document;
class context;
class css;
class element;
}

namespace os::ui {
class DispatchTable;
}

namespace os::browser {

class DomDocument;
class PageContainer;
class PageScript;

// Created, used and destroyed on one UI thread, which must run a message loop of os/user (GetMessageW,
// a modal loop ...): loads, timers and request completions arrive there as messages to the host's own
// message-only window. Worker threads run http(s) requests; they touch nothing but their own request and
// post its completion. Each page host has its own script heap and document, so hosts on different threads
// run in parallel and a page stuck in script holds up only its own thread until its time limit.
class PageHost final : public ScriptHost {
public:
    struct Options {
        std::chrono::milliseconds scriptTime{5000};
        std::size_t scriptHeapBytes = 256u << 20;
        std::uint32_t requestTimeoutMs = 30000;
    };
    // What is under a point: the deepest element and, from it up to the root, each element's tag, id and
    // class attribute (what drag regions walk).
    struct HitElement {
        std::string tag;
        std::string id;
        std::string className;
    };
    enum class MouseButton { Left = 0, Middle = 1, Right = 2 };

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
    // Key codes are virtual-key codes; `character` is the typed character for keydown (0 for none).
    bool KeyDown(int keyCode, char32_t character = 0);
    bool KeyUp(int keyCode);
    // Whether the last mouse press started a drag whose dragstart script cancelled (false without a drag).
    bool LastDragCancelled() const { return m_dragCancelled; }

    const std::string& Url() const { return m_url; }
    std::string Title() const;
    const char* ReadyState() const override;
    bool Busy() const { return m_loading; }
    std::size_t ScriptHeapBytes() const;
    // Nodes of the current document alive now, in its tree or removed but still referred to.
    std::size_t NodeCount() const;
    // How many times the page was laid out from the start (a change to its text alone is patched in).
    std::size_t FullLayouts() const { return m_fullLayouts; }

    // The message-only window's procedure (internal).
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

private:
    struct Load;
    struct Pending;
    struct Timer {
        std::chrono::steady_clock::time_point due;
        std::uint64_t sequence;
        std::uint32_t id;
        bool operator>(const Timer& other) const
        {
            return due != other.due ? due > other.due : sequence > other.sequence;
        }
    };
    struct TimerState {
        std::uint32_t delayMs;
        bool repeat;
        std::uint64_t generation;
    };

    // ScriptHost.
    DomDocument& Document() override { return *m_document; }
    void DocumentChanged() override;
    void TextChanged(DomNode& element) override;
    void SubtreeChanged(DomNode& element) override;
    // Records a changed part for patching the layout, up to `limit` parts.
    void NoteChangedPart(std::vector<std::uint32_t>& parts, std::size_t limit, std::uint32_t id);
    Box BoxOf(DomNode& element) override;
    DomNode* ElementAt(int x, int y) override;
    std::string DocumentUrl() const override { return m_url; }
    std::string ResolveUrl(const std::string& reference) const override;
    void NavigateFromScript(const std::string& url) override;
    void Focus(DomNode* element) override { m_focus = element; }
    DomNode* Focused() const override;
    void DefaultClickAction(DomNode& element) override;
    std::uint32_t StartTimer(std::uint32_t delayMs, bool repeat) override;
    void StopTimer(std::uint32_t id) override;
    HttpReply SendSync(const HttpRequest& request) override;
    std::uint32_t SendAsync(const HttpRequest& request) override;
    void CancelRequest(std::uint32_t id) override;
    void Console(ConsoleLevel level, const std::string& text) override;
    void ScriptError(const std::string& text) override;
    void Alert(const std::string& text) override;
    bool Confirm(const std::string& text) override;
    const os::ui::DispatchTable* External() const override { return m_externalOffered ? m_external : nullptr; }
    bool ExternalOffered() const override { return m_externalOffered; }
    // Asks the request filter; a refusal is reported on the console.
    bool RequestAllowed(const std::string& url, bool navigation = false);
    // The same for a redirect of a request `document` made.
    bool RedirectAllowed(const std::string& document, const std::string& url);
    // What a request of `document` asks before it follows a redirect (from any thread); empty without a filter.
    std::function<bool(const std::string&)> RedirectCheckFor(const std::string& document) const;
    // `requester`, when not empty, is the document whose script or link started the navigation.
    HRESULT Navigate(const std::string& url, const std::vector<std::string>& headers, std::string requester);

    void Post(std::function<void()> task);
    void RunTasks();
    void StartNavigation(std::uint64_t serial, std::string url, std::vector<std::string> headers,
                         const std::string& requester);
    void DocumentArrived(std::uint64_t serial, const std::string& url, const std::string& text);
    void Fail(std::uint64_t serial, const std::string& url, int status);
    // Loads a resource: a file at once, http(s) on a worker; `done` runs on this thread either way.
    void Fetch(const std::string& url, std::function<void(const HttpReply&)> done);
    void ResourceDone(std::uint64_t serial);
    void FinishDocument(std::uint64_t serial);
    bool MayHaveUnseenImages() const;
    void ArmTimer();
    void FireDueTimers();
    void Layout();
    void LayoutIfNeeded();
    // Puts the new words of the elements whose text alone changed into the layout in place of the old
    // ones; false when that cannot be done and the page must be laid out from the start.
    bool PatchText();
    // Builds the changed parts of the tree again in the layout (each as the document build would, from the
    // element down); false when one cannot be rebuilt on its own (a table, a stylesheet ...).
    bool PatchSubtrees();
    bool BuildStyleSheets();
    std::shared_ptr<litehtml::element> BuildLayout(const DomNode& node);
    void NoteBoxes(const std::shared_ptr<litehtml::element>& top);
    void ForgetBoxes(const std::shared_ptr<litehtml::element>& top);
    DomNode* NodeOf(const std::shared_ptr<litehtml::element>& element) const;
    bool FireMouse(const char* type, DomNode* target, int x, int y, MouseButton button, bool bubbles = true);
    bool ScriptBusy() const;

    PageHostEvents& m_events;
    Options m_options;
    HWND m_window = nullptr;
    const os::ui::DispatchTable* m_external = nullptr;
    std::function<bool(const std::string&)> m_externalFilter;
    std::function<bool(const std::string&, const std::string&)> m_requestFilter;
    bool m_externalOffered = true;

    std::vector<std::function<void()>> m_tasks;
    bool m_taskPosted = false;

    std::uint64_t m_serial = 0;
    std::string m_url;
    bool m_loading = false;
    bool m_complete = false;
    std::unique_ptr<Load> m_load;

    std::unique_ptr<DomDocument> m_document;
    std::unique_ptr<PageScript> m_script;
    std::string m_preludeCache;
    ParseArena m_parseArena;
    ImageCache m_images;
    std::unique_ptr<PageContainer> m_container;
    std::unique_ptr<litehtml::context> m_context;
    std::shared_ptr<litehtml::document> m_layout;
    std::map<std::uint32_t, std::shared_ptr<litehtml::element>> m_boxes;
    std::uint64_t m_layoutVersion = 0;
    // Whether every change since the last layout was to the text of the elements listed, or within the
    // elements listed.
    bool m_patchable = true;
    std::vector<std::uint32_t> m_changedText;
    std::vector<std::uint32_t> m_changedSubtrees;
    // The document's stylesheets, for the parts built again (made when first needed after a layout).
    std::unique_ptr<litehtml::css> m_styles;
    std::size_t m_fullLayouts = 0;
    int m_layoutWidth = -1;
    int m_width = 800;
    int m_height = 600;

    std::priority_queue<Timer, std::vector<Timer>, std::greater<Timer>> m_timerQueue;
    std::map<std::uint32_t, TimerState> m_timers;
    std::uint32_t m_nextTimer = 1;
    std::uint64_t m_timerSequence = 0;

    std::map<std::uint32_t, std::shared_ptr<Pending>> m_requests;
    std::uint32_t m_nextRequest = 1;

    NodeHold m_focus;
    NodeHold m_pressed;
    int m_pressX = 0;
    int m_pressY = 0;
    bool m_dragging = false;
    bool m_dragCancelled = false;
};

} // namespace os::browser
