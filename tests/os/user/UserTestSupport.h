// UserTestSupport: helpers of the window system's tests: a window procedure that records what it receives,
// and a thread running a message loop that a test can run code on.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "os/user/WinUser.h"

namespace usertest {

// Guard for every wait of a test: a fault fails the test instead of hanging it.
inline constexpr UINT kGuardMs = 10000;

struct Received {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD threadId;
};

// What a recording window received, in order. A handler may answer a message instead of DefWindowProcW.
class Recorder {
public:
    using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

    void SetHandler(Handler handler);
    std::vector<Received> All() const;
    // The messages among `interesting`, in order.
    std::vector<UINT> Sequence(const std::vector<UINT>& interesting) const;
    std::vector<Received> Of(UINT message) const;
    void Clear();

    std::optional<LRESULT> Record(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
    mutable std::mutex m_mutex;
    std::vector<Received> m_received;
    Handler m_handler;
};

// The class "UserTest.Recording": its procedure records into the Recorder passed as the creation
// parameter, then lets the handler or DefWindowProcW answer.
LPCWSTR RecordingClass();
HWND CreateRecordingWindow(Recorder& recorder, DWORD style, DWORD exStyle = 0, HWND parent = nullptr,
                           RECT rect = RECT{10, 20, 110, 220}, LPCWSTR title = L"");

// A thread that runs a message loop until it is destroyed; Invoke runs code on it (through a sent message,
// so the code runs while the thread waits in its loop).
class UiThread {
public:
    UiThread();
    ~UiThread();
    UiThread(const UiThread&) = delete;
    UiThread& operator=(const UiThread&) = delete;

    DWORD Id() const { return m_threadId; }
    // Runs `call` on the thread and waits for it (guarded); false when it did not complete in time.
    bool Invoke(const std::function<void()>& call);
    // Asks the loop to end (WM_QUIT) and joins the thread.
    void Stop();

private:
    std::thread m_thread;
    HWND m_invoker = nullptr;
    DWORD m_threadId = 0;
};

const char* MessageName(UINT message);

} // namespace usertest
