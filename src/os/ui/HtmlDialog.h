// HtmlDialog: the framework's HTML dialog: a dialog whose client area is a page host, with the browser
// control's navigation events, script execution, `window.external`, painting into the window's surface and
// an element event map (handlers for events of elements named by id or by tag).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os/browser/PageHost.h"
#include "os/browser/PageHostEvents.h"
#include "os/ui/Dialog.h"
#include "os/ui/DispatchTable.h"
#include "os/ui/Variant.h"

namespace os::ui {

// Navigation flags of the browser control. This engine keeps no history and no cache, so the flags are
// accepted and recorded only.
inline constexpr DWORD navNoHistory = 0x2;
inline constexpr DWORD navNoReadFromCache = 0x4;
inline constexpr DWORD navNoWriteToCache = 0x8;

// Host flags of the browser control's user interface (recorded; the page host has no scroll bars, no 3-D
// border and no text selection in any case).
inline constexpr DWORD DOCHOSTUIFLAG_DIALOG = 0x1;
inline constexpr DWORD DOCHOSTUIFLAG_NO3DBORDER = 0x4;
inline constexpr DWORD DOCHOSTUIFLAG_SCROLL_NO = 0x8;
inline constexpr DWORD DOCHOSTUIFLAG_THEME = 0x40000;

// The page host is made in the base OnInitDialog, on the dialog's thread, and lives until the window goes
// (WM_DESTROY); everything here runs on that thread. Events of the page host reach the virtual On... members.
//
// Painting: WM_PAINT sizes the window's surface (32-bit premultiplied ARGB, the client area), sends
// WM_ERASEBKGND with the paint's device context so the dialog can fill it (FillSurface), and paints the page
// over it. The surface is what the window shows; SurfacePixel and SaveSurfacePng read it. When the process
// environment names a folder in PANEHOST_WINDOW_SNAPSHOTS, each HTML dialog writes its last painted surface
// there as a PNG when its window goes (a person's way of seeing windows that no screen shows). A surface
// larger than kMaximumSurfaceSide on a side or kMaximumSurfacePixels in all, or one the memory cannot hold,
// is not made: OnSurfaceFailed hears of it and the window keeps showing its previous surface.
class HtmlDialog : public Dialog, private os::browser::PageHostEvents {
public:
    using ElementHandler = std::function<HRESULT()>;
    static constexpr int kMaximumSurfaceSide = 16384;
    static constexpr std::size_t kMaximumSurfacePixels = std::size_t{64} << 20; // 256 MiB


    explicit HtmlDialog(DialogTemplate dialogTemplate = {});
    ~HtmlDialog() override;

    // Starts a navigation (the events follow from the message loop). E_FAIL before the window exists,
    // E_INVALIDARG for a URL the page host cannot load.
    HRESULT Navigate(const std::wstring& url, DWORD flags = 0, const std::vector<std::string>& headers = {});
    // The current document exists (a page has been built, even one still loading).
    bool HasDocument() const;
    // Runs script in the page's global scope (the script window's execScript). E_PENDING without a document.
    HRESULT ExecScript(const std::wstring& code, Variant* result);
    std::wstring LocationURL() const;

    // The table the page sees as `window.external` (not owned; null removes it).
    void SetExternalDispatch(const DispatchTable* table);
    // Which documents see `window.external`, and which requests and script navigations a document may make
    // (the page host's filters; kept until the page host exists).
    using ExternalFilter = std::function<bool(const std::string& documentUrl)>;
    using RequestFilter = std::function<bool(const std::string& documentUrl, const std::string& requestUrl)>;
    void SetExternalFilter(ExternalFilter filter);
    void SetRequestFilter(RequestFilter filter);
    // Where a document keeps `localStorage` (the page host's storage policy; kept until the page host exists).
    using StoragePolicy = std::function<std::filesystem::path(const std::string& documentUrl)>;
    void SetStorage(StoragePolicy policy);
    void SetHostFlags(DWORD flags) { m_hostFlags = flags; }
    DWORD HostFlags() const { return m_hostFlags; }
    void SetRegisterAsDropTarget(bool registered) { m_registerAsDropTarget = registered; }
    bool RegisterAsDropTarget() const { return m_registerAsDropTarget; }
    DWORD LastNavigateFlags() const { return m_lastNavigateFlags; }

    // Element event map: `handler` runs when `event` ("mousedown" or "dragstart") reaches an element with that
    // id (or one inside it), or an element with that tag. A dragstart handler returning S_FALSE cancels the
    // drag.
    void AddElementEvent(const std::string& event, const std::string& id, ElementHandler handler);
    void AddTagEvent(const std::string& event, const std::string& tag, ElementHandler handler);

    // Fills the surface being painted (from WM_ERASEBKGND during a paint).
    void FillSurface(COLORREF colour);
    // The pixel (0xAARRGGBB) at a client point of the last painted surface; 0 outside it. Any thread.
    std::uint32_t SurfacePixel(int x, int y) const;
    bool SaveSurfacePng(const std::string& path) const;
    // The page host; null before the window exists.
    os::browser::PageHost* Browser() { return m_browser.get(); }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Key messages for the dialog go to the page (after TranslateAccelerator), never to the dialog's own
    // Enter and Escape handling; everything else to the dialog's.
    bool PreTranslateMessage(MSG& msg) override;

protected:
    bool OnInitDialog() override;
    // The browser's accelerator hook: S_OK keeps a key message from the page.
    virtual HRESULT TranslateAccelerator(const MSG& msg) { return S_FALSE; }

    virtual void OnBeforeNavigate(const std::wstring& url) {}
    virtual void OnNavigateComplete(const std::wstring& url) {}
    virtual void OnDocumentComplete(const std::wstring& url) {}
    // `cancel` starts false: the browser goes on to its own error page unless the handler sets it.
    virtual void OnNavigateError(const std::wstring& url, const std::wstring& frame, DWORD status, bool& cancel) {}
    // The page's console output and script errors.
    virtual void OnPageConsole(const std::string& text, bool error) {}
    virtual void OnPageScriptError(const std::string& text) {}
    // A paint found no surface for the client area's size (see the class comment); told once for each size.
    virtual void OnSurfaceFailed(int width, int height) {}

private:
    // PageHostEvents.
    bool BeforeNavigate(const std::string& url) override;
    void NavigateComplete(const std::string& url) override;
    void DocumentComplete(const std::string& url) override;
    void NavigateError(const std::string& url, int status) override;
    bool ShowErrorPage(const std::string& url, int status) override;
    bool DragStart(const std::string& tag, const std::string& id) override;
    void Console(ConsoleLevel level, const std::string& text) override;
    void ScriptError(const std::string& text) override;
    void Invalidate() override;

    struct ElementEvent {
        std::string event;
        std::string name; // id or tag
        bool byTag = false;
        ElementHandler handler;
    };

    void OnPaint();
    // Sizes the paint buffer; false (the buffer as it was) when such a surface cannot be had.
    bool AllocatePaintBuffer(int width, int height);
    void OnMouse(UINT message, LPARAM lParam);
    void RunMouseDownEvents(int x, int y);
    void WriteSnapshot() const;

    std::unique_ptr<os::browser::PageHost> m_browser;
    const DispatchTable* m_external = nullptr;
    ExternalFilter m_externalFilter;
    RequestFilter m_requestFilter;
    StoragePolicy m_storage;
    DWORD m_hostFlags = 0;
    bool m_registerAsDropTarget = true;
    DWORD m_lastNavigateFlags = 0;
    bool m_lastErrorCancelled = false;
    std::vector<ElementEvent> m_elementEvents;
    // The surface being painted (the dialog's thread only), and the last one painted, which other threads may
    // read under m_surfaceLock.
    std::vector<std::uint32_t> m_paintBuffer;
    mutable std::mutex m_surfaceLock;
    std::vector<std::uint32_t> m_surface;
    int m_surfaceWidth = 0;
    int m_surfaceHeight = 0;
    // The last size no surface could be made for.
    int m_failedWidth = -1;
    int m_failedHeight = -1;
};

} // namespace os::ui
