/*
 * Runs a hidden message window on a thread of its own and reports what reaches it. The constructor
 * starts the thread and blocks until Run says, through a promise, whether the window, the reload
 * event and the session publication were all made. Run then loops, waiting on the reload event and
 * on posted messages together, until WM_QUIT arrives. The destructor posts WM_QUIT to the stored
 * thread id and joins. WindowProc reaches the reporter through a WindowContext on Run's stack,
 * which the window's user data points to.
 */
#include "LauncherWindow.h"

#include "os/kernel/Handle.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Synch.h"
#include "os/kernel/Thread.h"
#include "os/user/SessionWindows.h"
#include "os/user/WinUser.h"

namespace {

// The window procedure reaches its reporter through the window's user data.
struct WindowContext {
    // Zero means RegisterWindowMessageW failed; Run then makes no window.
    UINT launcherMessage = 0;
    std::function<void(const std::string&)>* report = nullptr;
};

LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Until Run stores the context, for example while CreateWindowExW is still sending its
    // creation messages, the user data is zero and every message goes to DefWindowProcW.
    auto* context = reinterpret_cast<WindowContext*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (context && message == context->launcherMessage) {
        (*context->report)("launcher event wParam=" + std::to_string(wParam) + " lParam=" + std::to_string(lParam));
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

LauncherWindow::LauncherWindow(std::function<void(const std::string&)> report) : m_report(std::move(report))
{
    std::promise<bool> ready;
    std::future<bool> started = ready.get_future();
    // Capturing `ready` by reference holds because the constructor does not return before Run has
    // set its value, and Run does not touch it afterwards.
    m_thread = std::thread([this, &ready] { Run(ready); });
    m_started = started.get();
}

LauncherWindow::~LauncherWindow()
{
    if (m_thread.joinable()) {
        // WM_QUIT ends Run's loop. When Run gave up at startup, the thread has already ended and
        // join returns at once.
        PostThreadMessageW(static_cast<DWORD>(m_threadId), WM_QUIT, 0, 0);
        m_thread.join();
    }
}

void LauncherWindow::Run(std::promise<bool>& ready)
{
    // Stored before the promise is set, so the destructor, which runs after started.get(), reads
    // the right id.
    m_threadId = GetCurrentThreadId();
    WindowContext context;
    context.report = &m_report;
    // The same name yields the same message number in every process, so messages posted by other
    // processes match launcherMessage.
    context.launcherMessage = RegisterWindowMessageW(kLauncherMessage);

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.lpszClassName = kClassName;
    HWND hwnd = nullptr;
    if (context.launcherMessage != 0 && RegisterClassExW(&windowClass) != 0)
        hwnd = CreateWindowExW(0, kClassName, L"dockKeeper", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // Auto-reset and named: if another process already made the event, this call opens it.
    HANDLE reload = CreateEventW(nullptr, FALSE, FALSE, kWatchdogReloadEvent);
    os::user::SessionWindows::Publication publication;
    if (hwnd) {
        // Set before publishing, so that any message arriving once other processes can find the
        // window already finds its context.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&context));
        publication = os::user::SessionWindows::Publish(hwnd);
    }
    if (!hwnd || !reload || !publication.Valid()) {
        m_report("launcher window failed error=" + std::to_string(GetLastError()));
        if (reload)
            CloseHandle(reload);
        if (hwnd)
            DestroyWindow(hwnd);
        ready.set_value(false);
        return;
    }
    ready.set_value(true);

    for (bool running = true; running;) {
        // WAIT_OBJECT_0 is the reload event and WAIT_OBJECT_0 + 1 is a posted message. Any other
        // result ends the loop.
        DWORD wait = MsgWaitForMultipleObjects(1, &reload, FALSE, INFINITE, QS_ALLPOSTMESSAGE);
        if (wait == WAIT_OBJECT_0) {
            m_report("watchdog reload");
            continue;
        }
        if (wait != WAIT_OBJECT_0 + 1)
            break;
        MSG message{};
        // The queue is drained completely, because the wait wakes only for messages that arrived
        // since the last check.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                running = false;
                break;
            }
            DispatchMessageW(&message);
        }
    }
    // The publication is withdrawn before the window is destroyed, and the window before `context`
    // goes out of scope.
    publication.Reset();
    DestroyWindow(hwnd);
    CloseHandle(reload);
}
