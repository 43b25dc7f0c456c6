/*
 * Registers two window classes on first use: a recording class whose procedure passes every
 * message to the Recorder given at creation, and an invoker class for a message-only window owned
 * by a UiThread. Recorder appends each message under its mutex, and its queries copy the whole
 * list through All before filtering, so windows may keep recording meanwhile. The UiThread
 * constructor blocks until its thread has created the invoker window and reported its thread id.
 * Invoke then sends that window a message carrying the caller's function, which runs inside the
 * thread's loop, and Stop ends the loop with WM_QUIT and joins.
 */
#include "UserTestSupport.h"

#include <future>
#include <mutex>

#include "os/kernel/Thread.h"
#include "os/user/ThreadQueue.h"

namespace usertest {

namespace {

// InvokerProc answers this message with 1, so Invoke can tell a call that ran from a send that
// failed or timed out.
constexpr UINT kInvoke = WM_APP + 0x3F0;

LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The recorder pointer lives in GWLP_USERDATA, set at WM_NCCREATE from the creation parameter;
    // a message arriving before WM_NCCREATE finds the initial zero and goes to DefWindowProcW
    // unrecorded.
    auto* recorder = reinterpret_cast<Recorder*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        recorder = static_cast<Recorder*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(recorder));
    }
    if (recorder) {
        if (auto answer = recorder->Record(hwnd, message, wParam, lParam))
            return *answer;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT InvokerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kInvoke) {
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return 1;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterOnce(LPCWSTR name, WNDPROC proc)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    RegisterClassExW(&wc); // a second registration fails harmlessly
}

} // namespace

void Recorder::SetHandler(Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

std::vector<Received> Recorder::All() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

// Results keep the order of receipt, not the order of `interesting`: receiving WM_NCCREATE,
// WM_GETMINMAXINFO, WM_CREATE with interesting {WM_CREATE, WM_NCCREATE} gives {WM_NCCREATE,
// WM_CREATE}.
std::vector<UINT> Recorder::Sequence(const std::vector<UINT>& interesting) const
{
    std::vector<UINT> sequence;
    for (const Received& received : All()) {
        for (UINT message : interesting) {
            if (received.message == message)
                sequence.push_back(message);
        }
    }
    return sequence;
}

std::vector<Received> Recorder::Of(UINT message) const
{
    std::vector<Received> matching;
    for (const Received& received : All()) {
        if (received.message == message)
            matching.push_back(received);
    }
    return matching;
}

void Recorder::Clear()
{
    std::lock_guard lock(m_mutex);
    m_received.clear();
}

std::optional<LRESULT> Recorder::Record(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        m_received.push_back(Received{hwnd, message, wParam, lParam, GetCurrentThreadId()});
        // The handler is copied under the lock and called after it is released, so a handler that
        // sends messages back into Record, or calls SetHandler, does not block on the
        // non-recursive mutex.
        handler = m_handler;
    }
    return handler ? handler(hwnd, message, wParam, lParam) : std::nullopt;
}

LPCWSTR RecordingClass()
{
    // call_once keeps recording windows created from several threads at once from racing on the
    // registration.
    static std::once_flag once;
    std::call_once(once, [] { RegisterOnce(L"UserTest.Recording", RecordingProc); });
    return L"UserTest.Recording";
}

HWND CreateRecordingWindow(Recorder& recorder, DWORD style, DWORD exStyle, HWND parent, RECT rect, LPCWSTR title)
{
    // The rect becomes position and size: the default {10, 20, 110, 220} gives a 100 by 200 window
    // at (10, 20). The recorder goes in as the creation parameter and must outlive the window.
    return CreateWindowExW(exStyle, RecordingClass(), title, style, rect.left, rect.top, rect.right - rect.left,
                           rect.bottom - rect.top, parent, nullptr, nullptr, &recorder);
}

UiThread::UiThread()
{
    static std::once_flag once;
    std::call_once(once, [] { RegisterOnce(L"UserTest.Invoker", InvokerProc); });
    // The promise carries the invoker handle and thread id back; get() below blocks until they are
    // set, so Invoke and Stop never see the zero defaults.
    std::promise<std::pair<HWND, DWORD>> ready;
    auto started = ready.get_future();
    m_thread = std::thread([ready = std::move(ready)]() mutable {
        // The window is created on the loop thread because sent messages run on the thread that
        // owns the window; HWND_MESSAGE keeps it out of the window tree.
        HWND invoker = CreateWindowExW(0, L"UserTest.Invoker", L"", WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                       nullptr, nullptr);
        ready.set_value({invoker, GetCurrentThreadId()});
        MSG msg;
        // GetMessageW returns 0 on WM_QUIT and -1 on error; both end the loop, and the invoker is
        // then destroyed on its own thread.
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        DestroyWindow(invoker);
    });
    auto [invoker, threadId] = started.get();
    m_invoker = invoker;
    m_threadId = threadId;
}

UiThread::~UiThread()
{
    Stop();
}

bool UiThread::Invoke(const std::function<void()>& call)
{
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(m_invoker, kInvoke, 0, reinterpret_cast<LPARAM>(&call), SMTO_NORMAL, kGuardMs,
                               &result) != 0 &&
           result == 1;
}

void UiThread::Stop()
{
    // After a join the thread is no longer joinable, so the destructor's Stop after an explicit
    // Stop returns here.
    if (!m_thread.joinable())
        return;
    PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
    m_thread.join();
}

// Names for test diagnostics; any message not listed yields "other".
const char* MessageName(UINT message)
{
    switch (message) {
    case WM_SHOWWINDOW: return "WM_SHOWWINDOW";
    case WM_WINDOWPOSCHANGING: return "WM_WINDOWPOSCHANGING";
    case WM_WINDOWPOSCHANGED: return "WM_WINDOWPOSCHANGED";
    case WM_MOVE: return "WM_MOVE";
    case WM_SIZE: return "WM_SIZE";
    case WM_ACTIVATE: return "WM_ACTIVATE";
    case WM_NCACTIVATE: return "WM_NCACTIVATE";
    case WM_SETFOCUS: return "WM_SETFOCUS";
    case WM_KILLFOCUS: return "WM_KILLFOCUS";
    case WM_GETMINMAXINFO: return "WM_GETMINMAXINFO";
    case WM_QUERYOPEN: return "WM_QUERYOPEN";
    case WM_DESTROY: return "WM_DESTROY";
    case WM_NCDESTROY: return "WM_NCDESTROY";
    case WM_ACTIVATEAPP: return "WM_ACTIVATEAPP";
    case WM_PAINT: return "WM_PAINT";
    case WM_NCLBUTTONDOWN: return "WM_NCLBUTTONDOWN";
    case WM_SYSCOMMAND: return "WM_SYSCOMMAND";
    case WM_ENTERSIZEMOVE: return "WM_ENTERSIZEMOVE";
    case WM_EXITSIZEMOVE: return "WM_EXITSIZEMOVE";
    case WM_MOVING: return "WM_MOVING";
    case WM_SIZING: return "WM_SIZING";
    case WM_CAPTURECHANGED: return "WM_CAPTURECHANGED";
    default: return "other";
    }
}

} // namespace usertest
