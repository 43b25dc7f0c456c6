/*
 * Hosts a page in a dialog window. OnInitDialog makes the page host once the window exists and
 * hands it the external table, filters and storage kept in members, so setters called before or
 * after that point both take effect. Size, mouse, wheel and key messages are forwarded to the
 * host, and the host's events come back through the PageHostEvents overrides to the dialog's
 * hooks. Painting renders the page into a pixel buffer, which is then swapped under a lock into
 * the published surface that SurfacePixel and SaveSurfacePng read. On WM_DESTROY an optional PNG
 * snapshot is written before the host is released.
 */
#include "os/ui/HtmlDialog.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "os/kernel/Text.h"

namespace os::ui {

namespace {

// Sign-extends the low 16 bits, so 0xFFFF reads as -1, as mouse positions left of or above the
// client area do while the mouse is captured.
int LowWord(LPARAM value)
{
    return static_cast<short>(value & 0xFFFF);
}

// The same for bits 16 to 31: 0x0005FFFF gives 5.
int HighWord(LPARAM value)
{
    return static_cast<short>((value >> 16) & 0xFFFF);
}

// A file name made of the characters of `text` that are safe in one.
std::string FileNamePart(const std::string& text)
{
    std::string name;
    for (char c : text) {
        // Only ASCII letters, digits, '-' and '_' pass; anything else, including each byte of a
        // multi-byte UTF-8 character, becomes '_'.
        bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        name += safe ? c : '_';
        if (name.size() >= 60)
            break;
    }
    // An empty text gives "page", so the file still has a name.
    return name.empty() ? std::string("page") : name;
}

} // namespace

HtmlDialog::HtmlDialog(DialogTemplate dialogTemplate) : Dialog(std::move(dialogTemplate)) {}

HtmlDialog::~HtmlDialog()
{
    // The page host's message window belongs to this thread; it goes with the host.
    m_browser.reset();
}

bool HtmlDialog::OnInitDialog()
{
    // The base result is ignored: this dialog always asks for the focus.
    Dialog::OnInitDialog();
    os::browser::PageHostEvents& events = *this;
    // The host is made here, not in the constructor, because it needs the window handle; settings
    // given earlier wait in the members and are passed on below.
    m_browser = std::make_unique<os::browser::PageHost>(events);
    m_browser->SetWindow(Handle());
    RECT client{};
    GetClientRect(Handle(), &client);
    // A client area of zero width or height still gives the host a 1-by-1 view.
    m_browser->SetViewSize(std::max<LONG>(client.right, 1), std::max<LONG>(client.bottom, 1));
    m_browser->SetExternal(m_external);
    if (m_externalFilter)
        m_browser->SetExternalFilter(m_externalFilter);
    if (m_requestFilter)
        m_browser->SetRequestFilter(m_requestFilter);
    if (m_storage)
        m_browser->SetStorage(m_storage);
    return true;
}

HRESULT HtmlDialog::Navigate(const std::wstring& url, DWORD flags, const std::vector<std::string>& headers)
{
    // Before OnInitDialog and after WM_DESTROY there is no host, so navigation fails with E_FAIL,
    // and ExecScript fails with E_PENDING.
    if (!m_browser)
        return E_FAIL;
    m_lastNavigateFlags = flags;
    return m_browser->Navigate(os::kernel::WideToUtf8(url), headers);
}

bool HtmlDialog::HasDocument() const
{
    // False with no host; otherwise any ready state but "loading" counts as having a document.
    return m_browser && m_browser->ReadyState() != std::string_view("loading");
}

HRESULT HtmlDialog::ExecScript(const std::wstring& code, Variant* result)
{
    if (!m_browser)
        return E_PENDING;
    return m_browser->ExecScript(os::kernel::WideToUtf8(code), result);
}

std::wstring HtmlDialog::LocationURL() const
{
    return m_browser ? os::kernel::Utf8ToWide(m_browser->Url()) : std::wstring();
}

void HtmlDialog::SetExternalDispatch(const DispatchTable* table)
{
    // Each setter keeps the value for a host made later and also hands it to the current host, if
    // there is one.
    m_external = table;
    if (m_browser)
        m_browser->SetExternal(table);
}

void HtmlDialog::SetExternalFilter(ExternalFilter filter)
{
    m_externalFilter = std::move(filter);
    if (m_browser)
        m_browser->SetExternalFilter(m_externalFilter);
}

void HtmlDialog::SetRequestFilter(RequestFilter filter)
{
    m_requestFilter = std::move(filter);
    if (m_browser)
        m_browser->SetRequestFilter(m_requestFilter);
}

void HtmlDialog::SetStorage(StoragePolicy policy)
{
    m_storage = std::move(policy);
    if (m_browser)
        m_browser->SetStorage(m_storage);
}

void HtmlDialog::AddElementEvent(const std::string& event, const std::string& id, ElementHandler handler)
{
    // These entries match by element id, and AddTagEvent's match by tag name; DragStart and
    // RunMouseDownEvents read both kinds from the same list.
    m_elementEvents.push_back(ElementEvent{event, id, false, std::move(handler)});
}

void HtmlDialog::AddTagEvent(const std::string& event, const std::string& tag, ElementHandler handler)
{
    m_elementEvents.push_back(ElementEvent{event, tag, true, std::move(handler)});
}

// ---- events of the page host ----

bool HtmlDialog::BeforeNavigate(const std::string& url)
{
    OnBeforeNavigate(os::kernel::Utf8ToWide(url));
    // Navigation is never refused here; OnBeforeNavigate can only observe it.
    return true;
}

void HtmlDialog::NavigateComplete(const std::string& url)
{
    OnNavigateComplete(os::kernel::Utf8ToWide(url));
}

void HtmlDialog::DocumentComplete(const std::string& url)
{
    // The finished document is repainted before the hook runs.
    InvalidateRect(Handle(), nullptr, TRUE);
    OnDocumentComplete(os::kernel::Utf8ToWide(url));
}

void HtmlDialog::NavigateError(const std::string& url, int status)
{
    bool cancel = false;
    OnNavigateError(os::kernel::Utf8ToWide(url), std::wstring(), static_cast<DWORD>(status), cancel);
    // The hook's choice is kept so that ShowErrorPage suppresses the error page when the hook
    // cancelled.
    m_lastErrorCancelled = cancel;
}

bool HtmlDialog::ShowErrorPage(const std::string&, int)
{
    return !m_lastErrorCancelled;
}

bool HtmlDialog::DragStart(const std::string& tag, const std::string& id)
{
    for (const ElementEvent& entry : m_elementEvents) {
        if (entry.event != "dragstart" || !entry.handler)
            continue;
        // A tag entry matches the element's tag, and an id entry matches only an element with a
        // non-empty id equal to its name. The first matching handler that returns S_FALSE cancels
        // the drag, and later handlers are not run.
        if ((entry.byTag && entry.name == tag) || (!entry.byTag && !id.empty() && entry.name == id)) {
            if (entry.handler() == S_FALSE)
                return false;
        }
    }
    return true;
}

void HtmlDialog::Console(ConsoleLevel level, const std::string& text)
{
    // Only the Error level is flagged; every other level reaches the same hook unflagged.
    OnPageConsole(text, level == ConsoleLevel::Error);
}

void HtmlDialog::ScriptError(const std::string& text)
{
    OnPageScriptError(text);
}

void HtmlDialog::Invalidate()
{
    // Without a window there is nothing to repaint.
    if (Handle())
        InvalidateRect(Handle(), nullptr, TRUE);
}

// ---- the window ----

LRESULT HtmlDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_SIZE:
        // Zero sizes are not passed on, so the view keeps its last positive size; the message then
        // goes on to Dialog's handling.
        if (m_browser && LowWord(lParam) > 0 && HighWord(lParam) > 0)
            m_browser->SetViewSize(LowWord(lParam), HighWord(lParam));
        InvalidateRect(Handle(), nullptr, TRUE);
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDBLCLK:
        OnMouse(message, lParam);
        return 0;
    case WM_MOUSEWHEEL:
        if (m_browser) {
            // The wheel comes at screen coordinates; a turn away from the user moves up the page.
            POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ScreenToClient(Handle(), &point);
            m_browser->Wheel(point.x, point.y, 0, -GET_WHEEL_DELTA_WPARAM(wParam));
        }
        return 0;
    case WM_KEYDOWN:
        if (m_browser) {
            char32_t character = 0;
            // Only digits, space and letters carry a character, letters in lower case: virtual key
            // 'A' (0x41) gives 'a'. Every other key is sent with character 0.
            if ((wParam >= '0' && wParam <= '9') || wParam == ' ')
                character = static_cast<char32_t>(wParam);
            else if (wParam >= 'A' && wParam <= 'Z')
                character = static_cast<char32_t>(wParam - 'A' + 'a');
            m_browser->KeyDown(static_cast<int>(wParam), character);
        }
        break;
    case WM_KEYUP:
        if (m_browser)
            m_browser->KeyUp(static_cast<int>(wParam));
        break;
    case WM_DESTROY: {
        // The snapshot is taken while the host still exists, because it reads the page URL from
        // it.
        WriteSnapshot();
        LRESULT result = Dialog::WindowProc(message, wParam, lParam);
        // The page goes with its window, on the window's thread (its message window, timers and requests
        // belong to this thread).
        m_browser.reset();
        return result;
    }
    default:
        break;
    }
    return Dialog::WindowProc(message, wParam, lParam);
}

bool HtmlDialog::PreTranslateMessage(MSG& msg)
{
    // Key messages for the dialog window itself go to TranslateAccelerator, where S_OK means
    // handled, and so skip Dialog's Escape and Enter handling. Keys aimed at child windows still
    // get that handling.
    if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST && msg.hwnd == Handle())
        return TranslateAccelerator(msg) == S_OK;
    return Dialog::PreTranslateMessage(msg);
}

void HtmlDialog::OnMouse(UINT message, LPARAM lParam)
{
    if (!m_browser)
        return;
    const int x = LowWord(lParam);
    const int y = HighWord(lParam);
    using Button = os::browser::PageHost::MouseButton;
    switch (message) {
    case WM_LBUTTONDOWN:
        // Capture keeps the matching button-up and the moves coming to this window when the
        // pointer leaves it.
        SetCapture(Handle());
        m_browser->MouseDown(x, y, Button::Left);
        // Registered mousedown handlers run after the host has had the press.
        RunMouseDownEvents(x, y);
        break;
    case WM_LBUTTONUP:
        if (GetCapture() == Handle())
            ReleaseCapture();
        m_browser->MouseUp(x, y, Button::Left);
        break;
    case WM_RBUTTONDOWN:
        m_browser->MouseDown(x, y, Button::Right);
        break;
    case WM_RBUTTONUP:
        m_browser->MouseUp(x, y, Button::Right);
        break;
    case WM_MOUSEMOVE:
        m_browser->MouseMove(x, y);
        break;
    case WM_LBUTTONDBLCLK:
        m_browser->DoubleClick(x, y);
        break;
    default:
        break;
    }
}

void HtmlDialog::RunMouseDownEvents(int x, int y)
{
    // The hit test is skipped when no mousedown handler is registered.
    bool any = std::any_of(m_elementEvents.begin(), m_elementEvents.end(),
                           [](const ElementEvent& entry) { return entry.event == "mousedown"; });
    if (!any || !m_browser)
        return;
    // The event bubbles: each element from the deepest up runs the handlers that name it.
    std::vector<os::browser::PageHost::HitElement> chain = m_browser->ElementFromPoint(x, y);
    for (const auto& element : chain) {
        for (const ElementEvent& entry : m_elementEvents) {
            if (entry.event != "mousedown" || !entry.handler)
                continue;
            if ((entry.byTag && entry.name == element.tag) || (!entry.byTag && entry.name == element.id)) {
                entry.handler();
                // Only one handler runs: the earliest-registered match for the first element in
                // the chain that has one.
                return;
            }
        }
    }
}

void HtmlDialog::OnPaint()
{
    PAINTSTRUCT paint{};
    HDC hdc = BeginPaint(Handle(), &paint);
    RECT client{};
    GetClientRect(Handle(), &client);
    const int width = std::max<LONG>(client.right, 0);
    const int height = std::max<LONG>(client.bottom, 0);
    // An oversized or unallocatable surface ends the paint with nothing drawn. OnSurfaceFailed is
    // told once for each new failing size, not on every WM_PAINT.
    if (!AllocatePaintBuffer(width, height)) {
        EndPaint(Handle(), &paint);
        if (width != m_failedWidth || height != m_failedHeight) {
            m_failedWidth = width;
            m_failedHeight = height;
            OnSurfaceFailed(width, height);
        }
        return;
    }
    // The whole surface is drawn again: the background first, then the page over it.
    if (hdc)
        SendMessageW(Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
    // The row stride is width * 4 bytes, one 32-bit pixel per column. A zero-sized area leaves the
    // buffer empty and unpainted.
    if (m_browser && width > 0 && height > 0)
        m_browser->Paint(m_paintBuffer.data(), width, height, width * 4);
    {
        std::lock_guard<std::mutex> guard(m_surfaceLock);
        // Swapping publishes the new frame to other threads without copying. The old frame is left
        // in the paint buffer, which the next AllocatePaintBuffer overwrites.
        m_surface.swap(m_paintBuffer);
        m_surfaceWidth = width;
        m_surfaceHeight = height;
    }
    EndPaint(Handle(), &paint);
}

bool HtmlDialog::AllocatePaintBuffer(int width, int height)
{
    // The product is taken in size_t, so the pixel count cannot overflow int before the limits are
    // checked.
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (width > kMaximumSurfaceSide || height > kMaximumSurfaceSide || pixels > kMaximumSurfacePixels)
        return false;
    try {
        // assign zeroes every pixel, and a failed allocation is reported as false instead of
        // throwing. A zero width or height gives an empty buffer and true.
        m_paintBuffer.assign(pixels, 0u);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void HtmlDialog::FillSurface(COLORREF colour)
{
    // COLORREF keeps red in its low byte; the bytes are reordered into opaque 0xAARRGGBB, so
    // colour 0x00336699 becomes 0xFF996633.
    const std::uint32_t pixel = 0xFF000000u | ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
    // This fills the buffer being painted, not the published surface.
    std::fill(m_paintBuffer.begin(), m_paintBuffer.end(), pixel);
}

std::uint32_t HtmlDialog::SurfacePixel(int x, int y) const
{
    std::lock_guard<std::mutex> guard(m_surfaceLock);
    // Outside the last published frame, including before any paint, the answer is 0.
    if (x < 0 || y < 0 || x >= m_surfaceWidth || y >= m_surfaceHeight)
        return 0;
    // Rows are stored top to bottom, width pixels each: on a 100-wide surface, x 3 and y 2 is
    // index 203.
    return m_surface[static_cast<std::size_t>(y) * m_surfaceWidth + x];
}

bool HtmlDialog::SaveSurfacePng(const std::string& path) const
{
    std::vector<std::uint32_t> copy;
    int width = 0;
    int height = 0;
    {
        std::lock_guard<std::mutex> guard(m_surfaceLock);
        // The frame is copied under the lock, so PNG encoding runs without holding it.
        copy = m_surface;
        width = m_surfaceWidth;
        height = m_surfaceHeight;
    }
    // Nothing is written before a frame of positive size has been published.
    if (width <= 0 || height <= 0)
        return false;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(copy.data()),
                                                                   CAIRO_FORMAT_ARGB32, width, height, width * 4);
    cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    return status == CAIRO_STATUS_SUCCESS;
}

void HtmlDialog::WriteSnapshot() const
{
    const char* folder = std::getenv("PANEHOST_WINDOW_SNAPSHOTS");
    // Snapshots are written only when this environment variable names a folder and a host exists.
    if (!folder || !*folder || !m_browser)
        return;
    // The name comes from the URL's last path segment without its query.
    // ".../forms/login.html?x=1" gives "login_html", and with handle 0x1a2b the file is
    // "login_html-1a2b.png".
    std::string page = m_browser->Url();
    std::size_t slash = page.find_last_of('/');
    if (slash != std::string::npos)
        page = page.substr(slash + 1);
    page = page.substr(0, page.find('?'));
    // Named after the page and the window handle, which no other window of the process has at the same time.
    char number[32];
    std::snprintf(number, sizeof number, "%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(Handle())));
    std::filesystem::path path = std::filesystem::path(folder) / (FileNamePart(page) + "-" + number + ".png");
    (void)SaveSurfacePng(path.string());
}

} // namespace os::ui
