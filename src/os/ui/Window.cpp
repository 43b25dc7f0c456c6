/*
 * Binds framework Window objects to window handles and routes each message to the bound object's
 * virtual WindowProc. CreateEx registers one class whose procedure is StaticProc and passes the
 * object as the creation parameter. StaticProc binds the object at WM_NCCREATE, finds it by handle
 * in a process-wide map on later messages, and unbinds it at WM_NCDESTROY before PostNcDestroy.
 * Bind and Unbind also notify the calling thread's GuiThread when there is one.
 */
#include "os/ui/Window.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "os/kernel/LastError.h"
#include "os/ui/GuiThread.h"

namespace os::ui {

namespace {

constexpr const wchar_t* kClassName = L"os.ui.Window";

// Which object a handle is bound to. Process-wide like the handles themselves; a handle is never reused,
// so an entry cannot outlive its window and be found by another.
struct Bindings {
    std::mutex mutex;
    std::unordered_map<HWND, Window*> windows;
};

Bindings& TheBindings()
{
    // Allocated and never freed, so the map stays usable by windows destroyed while the process's
    // static objects are torn down.
    static Bindings* bindings = new Bindings;
    return *bindings;
}

bool RegisterFrameworkClass(WNDPROC proc)
{
    // Runs once per process, and the procedure passed on that first call is the one used. A class
    // that already exists counts as success; a failure is kept, so every later CreateEx fails too.
    static const bool registered = [proc] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = proc;
        wc.lpszClassName = kClassName;
        return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

} // namespace

Window::~Window()
{
    // If DestroyWindow fails, no WM_NCDESTROY will unbind the handle, so the binding is removed
    // here instead.
    if (HWND hwnd = Handle()) {
        // Destroying the window from here runs its last messages while the object is still whole enough
        // for this class's procedure; a derived part is gone already, which is why owners destroy their
        // windows before they go.
        if (!DestroyWindow(hwnd))
            Unbind();
    }
}

Window* Window::FromHandle(HWND hwnd)
{
    Bindings& bindings = TheBindings();
    std::lock_guard lock(bindings.mutex);
    auto it = bindings.windows.find(hwnd);
    return it == bindings.windows.end() ? nullptr : it->second;
}

void Window::Bind(HWND hwnd)
{
    {
        Bindings& bindings = TheBindings();
        std::lock_guard lock(bindings.mutex);
        bindings.windows[hwnd] = this;
    }
    m_hwnd.store(hwnd);
    if (GuiThread* thread = GuiThread::Current())
        thread->WindowBound(this);
}

void Window::Unbind()
{
    // Exchanging with null makes a repeated call a no-op, so the map entry and the thread notice
    // are removed once.
    HWND hwnd = m_hwnd.exchange(nullptr);
    if (!hwnd)
        return;
    {
        Bindings& bindings = TheBindings();
        std::lock_guard lock(bindings.mutex);
        bindings.windows.erase(hwnd);
    }
    if (GuiThread* thread = GuiThread::Current())
        thread->WindowUnbound(this);
}

LRESULT Window::StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* window = FromHandle(hwnd);
    // Messages sent before WM_NCCREATE find no binding and go to DefWindowProcW. WM_NCCREATE binds
    // the object CreateEx passed in, so that message and all later ones reach WindowProc.
    if (!window && message == WM_NCCREATE) {
        window = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        if (window)
            window->Bind(hwnd);
    }
    if (!window)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    if (message != WM_NCDESTROY)
        return window->WindowProc(message, wParam, lParam);
    LRESULT result = window->WindowProc(message, wParam, lParam);
    // Unbinding before PostNcDestroy lets that hook delete the object without leaving its handle
    // in the map.
    window->Unbind();
    window->PostNcDestroy();
    return result;
}

bool Window::CreateEx(DWORD exStyle, const std::wstring& title, DWORD style, const RECT& rect, HWND parent,
                      UINT_PTR childId)
{
    if (Handle()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!RegisterFrameworkClass(&Window::StaticProc))
        return false;
    // The object travels as the creation parameter that StaticProc reads at WM_NCCREATE.
    HWND hwnd = CreateWindowExW(exStyle, kClassName, title.c_str(), style, rect.left, rect.top,
                                rect.right - rect.left, rect.bottom - rect.top, parent,
                                reinterpret_cast<HMENU>(childId), nullptr, this);
    return hwnd != nullptr;
}

bool Window::Destroy()
{
    HWND hwnd = Handle();
    return hwnd && DestroyWindow(hwnd);
}

LRESULT Window::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return Default(message, wParam, lParam);
}

bool Window::PreTranslateMessage(MSG&)
{
    return false;
}

LRESULT Window::Default(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(Handle(), message, wParam, lParam);
}

bool Window::ModifyStyle(DWORD remove, DWORD add, UINT swpFlags)
{
    HWND hwnd = Handle();
    DWORD old = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    // Removal comes before addition, so a bit in both ends up set: old 0b1010, remove 0b0011, add
    // 0b0001 gives 0b1001. An unchanged style returns false without applying swpFlags.
    DWORD wanted = (old & ~remove) | add;
    if (wanted == old)
        return false;
    SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(wanted));
    // The fixed flags keep size, position, Z order and activation, so only the caller's flags take
    // effect.
    if (swpFlags)
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
    return true;
}

bool Window::ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags)
{
    HWND hwnd = Handle();
    DWORD old = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
    DWORD wanted = (old & ~remove) | add;
    if (wanted == old)
        return false;
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, static_cast<LONG_PTR>(wanted));
    if (swpFlags)
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
    return true;
}

void Window::CenterWindow(HWND alternate)
{
    HWND hwnd = Handle();
    const bool child = (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) != 0;
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT area = work;
    HWND center = alternate;
    if (!center)
        center = child ? GetParent(hwnd) : GetWindow(hwnd, GW_OWNER);
    if (child) {
        // A child is centred in the client rectangle of its parent (or alternate), whose 0,0
        // origin matches a child's coordinates. A top-level window uses its owner's screen
        // rectangle, or else keeps the work area.
        GetClientRect(center, &area);
    } else if (center && center != GetDesktopWindow() && IsWindowVisible(center) && !IsIconic(center)) {
        GetWindowRect(center, &area);
    }
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    // With a 0 to 1920 by 0 to 1040 work area and an 800 by 600 window: left 560, top 220. Over an
    // owner at left -500 and 600 wide, left would be -600 and is clamped to 0.
    int left = area.left + ((area.right - area.left) - width) / 2;
    int top = area.top + ((area.bottom - area.top) - height) / 2;
    if (!child) {
        left = std::max<int>(work.left, std::min<int>(left, work.right - width));
        top = std::max<int>(work.top, std::min<int>(top, work.bottom - height));
    }
    SetWindowPos(hwnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::wstring Window::Text() const
{
    HWND hwnd = Handle();
    int length = GetWindowTextLengthW(hwnd);
    // One extra character holds the terminator. The string is then cut to the count actually
    // copied, which is 0 on failure.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    int copied = GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return text;
}

} // namespace os::ui
